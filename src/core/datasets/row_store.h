// The rows of a dataset without a string per cell: the cell texts lie back to back in one text,
// each cell found by its offset; a row edited after the import keeps its cells apart; the order
// of the rows is a list of indices over the stored rows, so reordering moves no cell.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/text_buffer.h"

namespace torvane {

using Row = std::vector<std::string>;

// One row's cells, read-only. Valid until the store it came from changes.
class RowView {
  public:
    class iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        iterator() = default;
        iterator(const RowView& row, std::size_t index)
            : text_(row.text_), bounds_(row.bounds_), cells_(row.cells_), index_(index) {}
        std::string_view operator*() const { return at(index_); }
        std::string_view operator[](difference_type n) const {
            return at(index_ + static_cast<std::size_t>(n));
        }
        iterator& operator++() {
            ++index_;
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++index_;
            return old;
        }
        iterator& operator--() {
            --index_;
            return *this;
        }
        iterator operator--(int) {
            iterator old = *this;
            --index_;
            return old;
        }
        // Unsigned arithmetic wraps, so adding a negative step moves back as it should.
        iterator& operator+=(difference_type n) {
            index_ += static_cast<std::size_t>(n);
            return *this;
        }
        iterator& operator-=(difference_type n) {
            index_ -= static_cast<std::size_t>(n);
            return *this;
        }
        friend iterator operator+(iterator it, difference_type n) { return it += n; }
        friend iterator operator+(difference_type n, iterator it) { return it += n; }
        friend iterator operator-(iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const iterator& a, const iterator& b) {
            return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
        }
        friend bool operator==(const iterator& a, const iterator& b) {
            return a.index_ == b.index_;
        }
        friend auto operator<=>(const iterator& a, const iterator& b) {
            return a.index_ <=> b.index_;
        }

      private:
        std::string_view at(std::size_t k) const {
            return cells_ != nullptr
                       ? std::string_view(cells_[k])
                       : std::string_view(text_ + bounds_[k], bounds_[k + 1] - bounds_[k]);
        }
        const char* text_ = nullptr;
        const std::uint32_t* bounds_ = nullptr;
        const std::string* cells_ = nullptr;
        std::size_t index_ = 0;
    };

    RowView() = default;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view operator[](std::size_t k) const {
        if (cells_ != nullptr) {
            return cells_[k];
        }
        return std::string_view(text_ + bounds_[k], bounds_[k + 1] - bounds_[k]);
    }
    iterator begin() const { return iterator(*this, 0); }
    iterator end() const { return iterator(*this, size_); }

    Row to_row() const;

    friend bool operator==(const RowView& a, const RowView& b);
    // The same cells as a row built by hand.
    friend bool operator==(const RowView& a, const Row& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

  private:
    friend class RowStore;
    const char* text_ = nullptr;
    const std::uint32_t* bounds_ = nullptr;  // size_ + 1 offsets into text_
    const std::string* cells_ = nullptr;     // an edited row's own cells, when set
    std::size_t size_ = 0;
};

class RowStore {
  public:
    class iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = RowView;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = RowView;

        iterator() = default;
        iterator(const RowStore* store, std::size_t index) : store_(store), index_(index) {}
        RowView operator*() const { return (*store_)[index_]; }
        iterator& operator++() {
            ++index_;
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++index_;
            return old;
        }
        friend bool operator==(const iterator& a, const iterator& b) {
            return a.index_ == b.index_;
        }

      private:
        const RowStore* store_ = nullptr;
        std::size_t index_ = 0;
    };

    RowStore() = default;
    RowStore(const std::vector<Row>& rows);  // NOLINT: datasets are written as lists of rows
    RowStore(std::initializer_list<Row> rows);

    // Takes rows built in place over a text: stored row p has the cells
    // [row_first_cells[p], row_first_cells[p + 1]), and cell c spans
    // text[cell_bounds[c], cell_bounds[c + 1]). Both lists are empty or start at 0; the rows are
    // in stored order.
    static RowStore from_parts(TextBuffer text, std::vector<std::uint32_t> cell_bounds,
                               std::vector<std::uint32_t> row_first_cells);

    std::size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    // Row i in the current order.
    RowView operator[](std::size_t i) const;
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, size()); }

    // Adds a row at the end; the cells may be this store's own.
    void push_back(const Row& row);
    void push_back(const RowView& row);
    void append(std::span<const std::string_view> cells);

    // Sets cell `column` of row i, adding empty cells first when the row is shorter.
    void set_cell(std::size_t row, std::size_t column, std::string text);

    // Replaces row i's cells by `cells` (any number of them), as they were or are to be.
    void set_row(std::size_t row, Row cells);

    // New row i is old row order[i]; `order` must be a permutation of 0 .. size() - 1.
    void reorder(std::span<const std::uint32_t> order);

    // Room for this many more rows, cells and bytes of cell text.
    void reserve(std::size_t rows, std::size_t cells = 0, std::size_t text_bytes = 0);

    // Bytes of cell text held, edited rows left out.
    std::size_t text_size() const { return text_.size(); }
    // Bytes of memory the store holds: its text, its cell and row lists, its edited rows.
    std::size_t held_bytes() const;

    std::vector<Row> to_rows() const;

    friend bool operator==(const RowStore& a, const RowStore& b);

  private:
    static constexpr std::uint32_t EDITED = 0x80000000u;
    bool holds(std::string_view cell) const;
    void start_row();
    void add_cell(std::string_view cell);
    void end_row();

    TextBuffer text_;
    std::vector<std::uint32_t> bounds_;      // cell c spans text_[bounds_[c], bounds_[c + 1])
    std::vector<std::uint32_t> first_cell_;  // stored row p: cells [first_cell_[p], ...[p + 1])
    std::vector<Row> edited_;                // rows changed by set_cell, cells as their own strings
    std::vector<std::uint32_t> order_;       // row i is stored row order_[i], or edited row
                                             // order_[i] & ~EDITED when EDITED is set
};

}  // namespace torvane
