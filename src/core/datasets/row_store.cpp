/*
 * Keeps a dataset's rows as one shared text plus 32-bit offset lists, with edited rows held apart
 * as string vectors and the visible order as an index list over stored rows. Rows are added
 * through start_row, add_cell and end_row in that order, while from_parts adopts lists built
 * elsewhere. operator[] returns a RowView into either the shared text or an edited row, so any
 * later change can leave earlier views dangling. Edits and reorders rewrite only order_ entries or
 * edited_ rows, never the shared text.
 */
#include "core/datasets/row_store.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace torvane {

namespace {

// Offsets and cell indices are stored as uint32_t, so none may pass this; 4 GiB - 1 bytes of text
// plus a 2-byte cell is rejected before anything is appended.
constexpr std::size_t MAX_OFFSET = std::numeric_limits<std::uint32_t>::max();

void check_offset(std::size_t value) {
    if (value > MAX_OFFSET) {
        throw std::length_error("table too large: over 4 GiB of cell text or 4 billion cells");
    }
}

}  // namespace

Row RowView::to_row() const {
    Row row;
    row.reserve(size_);
    for (std::size_t k = 0; k < size_; ++k) {
        row.emplace_back((*this)[k]);
    }
    return row;
}

bool operator==(const RowView& a, const RowView& b) {
    if (a.size_ != b.size_) {
        return false;
    }
    for (std::size_t k = 0; k < a.size_; ++k) {
        if (a[k] != b[k]) {
            return false;
        }
    }
    return true;
}

RowStore::RowStore(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        push_back(row);
    }
}

RowStore::RowStore(std::initializer_list<Row> rows) {
    for (const Row& row : rows) {
        push_back(row);
    }
}

RowStore RowStore::from_parts(TextBuffer text, std::vector<std::uint32_t> cell_bounds,
                              std::vector<std::uint32_t> row_first_cells) {
    // Only the ends of the lists are checked: bounds {0,3,5,9} with row starts {0,1,3} pass, since
    // the last start 3 plus one equals the four bounds; inner entries are not checked for order.
    bool consistent = cell_bounds.empty()
                          ? row_first_cells.empty()
                          : !row_first_cells.empty() && cell_bounds.front() == 0 &&
                                cell_bounds.back() <= text.size() && row_first_cells.front() == 0 &&
                                row_first_cells.back() + 1 == cell_bounds.size();
    if (!consistent) {
        throw std::invalid_argument("inconsistent row store parts");
    }
    // row_first_cells holds one entry more than there are rows, so this caps the list at EDITED
    // entries.
    if (row_first_cells.size() > EDITED) {
        throw std::length_error("table too large: over 2 billion rows");
    }
    RowStore store;
    store.text_ = std::move(text);
    store.bounds_ = std::move(cell_bounds);
    store.first_cell_ = std::move(row_first_cells);
    // The initial order is the identity 0 .. rows - 1, so the rows read back in stored order.
    std::size_t rows = store.first_cell_.empty() ? 0 : store.first_cell_.size() - 1;
    store.order_.resize(rows);
    std::iota(store.order_.begin(), store.order_.end(), std::uint32_t{0});
    return store;
}

RowView RowStore::operator[](std::size_t i) const {
    RowView view;
    // With the EDITED bit set, the rest of the value indexes edited_; otherwise it is a stored row
    // whose cells run from first_cell_[stored] to first_cell_[stored + 1].
    std::uint32_t stored = order_[i];
    if (stored & EDITED) {
        const Row& row = edited_[stored & ~EDITED];
        view.cells_ = row.data();
        view.size_ = row.size();
        return view;
    }
    std::uint32_t first = first_cell_[stored];
    view.text_ = text_.data();
    view.bounds_ = bounds_.data() + first;
    view.size_ = first_cell_[stored + 1] - first;
    return view;
}

void RowStore::start_row() {
    // The first row seeds both lists with their leading 0, so each later cell and row only appends
    // its end.
    if (first_cell_.empty()) {
        first_cell_.push_back(0);
        bounds_.push_back(0);
    }
    // Row numbers keep their top bit free to mark edited rows.
    if (first_cell_.size() >= EDITED) {
        throw std::length_error("table too large: over 2 billion rows");
    }
}

void RowStore::add_cell(std::string_view cell) {
    check_offset(text_.size() + cell.size());
    // bounds_.size() is the index the new bound will take.
    check_offset(bounds_.size());
    text_.append(cell);
    bounds_.push_back(static_cast<std::uint32_t>(text_.size()));
}

void RowStore::end_row() {
    // On an empty store, start_row gives first_cell_ {0} and bounds_ {0}; two cells make bounds_
    // {0,3,5}; this pushes order_ 0 and first_cell_ becomes {0,2}.
    order_.push_back(static_cast<std::uint32_t>(first_cell_.size() - 1));
    first_cell_.push_back(static_cast<std::uint32_t>(bounds_.size() - 1));
}

void RowStore::push_back(const Row& row) {
    start_row();
    for (const std::string& cell : row) {
        add_cell(cell);
    }
    end_row();
}

bool RowStore::holds(std::string_view cell) const {
    const char* begin = text_.data();
    // The test spans the whole allocation, not just the used size; no buffer yet means no cell can
    // lie in it.
    return begin != nullptr && cell.data() >= begin && cell.data() < begin + text_.capacity();
}

void RowStore::push_back(const RowView& row) {
    std::vector<std::string_view> cells(row.begin(), row.end());
    append(cells);
}

void RowStore::append(std::span<const std::string_view> cells) {
    // Cells of this very store would move when the text grows: copy them first.
    if (std::any_of(cells.begin(), cells.end(), [this](std::string_view c) { return holds(c); })) {
        // Owned copies go through push_back(Row), whose cells cannot alias the text being grown.
        Row copy(cells.begin(), cells.end());
        push_back(copy);
        return;
    }
    start_row();
    for (std::string_view cell : cells) {
        add_cell(cell);
    }
    end_row();
}

void RowStore::set_cell(std::size_t row, std::size_t column, std::string text) {
    std::uint32_t& stored = order_.at(row);
    // The first edit copies the stored row into edited_ and retags order_; its old text stays in
    // text_ but is no longer reached.
    if (!(stored & EDITED)) {
        if (edited_.size() >= EDITED) {
            throw std::length_error("table too large: over 2 billion edited rows");
        }
        edited_.push_back((*this)[row].to_row());
        stored = static_cast<std::uint32_t>(edited_.size() - 1) | EDITED;
    }
    Row& cells = edited_[stored & ~EDITED];
    if (cells.size() <= column) {
        cells.resize(column + 1);
    }
    cells[column] = std::move(text);
}

void RowStore::set_row(std::size_t row, Row cells) {
    std::uint32_t& stored = order_.at(row);
    // No copy is made here, since the whole row is replaced.
    if (!(stored & EDITED)) {
        if (edited_.size() >= EDITED) {
            throw std::length_error("table too large: over 2 billion edited rows");
        }
        edited_.push_back(std::move(cells));
        stored = static_cast<std::uint32_t>(edited_.size() - 1) | EDITED;
        return;
    }
    edited_[stored & ~EDITED] = std::move(cells);
}

void RowStore::reorder(std::span<const std::uint32_t> order) {
    if (order.size() != order_.size()) {
        throw std::invalid_argument("reorder: the order does not list every row");
    }
    // seen rejects repeats; each old order_ entry moves whole, so edited tags travel with their
    // rows. Order {2,0,1} makes new row 0 the old row 2.
    std::vector<bool> seen(order.size(), false);
    std::vector<std::uint32_t> reordered(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        std::uint32_t old = order[i];
        if (old >= order.size() || seen[old]) {
            throw std::invalid_argument("reorder: the order is not a permutation");
        }
        seen[old] = true;
        reordered[i] = order_[old];
    }
    order_ = std::move(reordered);
}

void RowStore::reserve(std::size_t rows, std::size_t cells, std::size_t text_bytes) {
    // Each count adds to the current size; the extra one covers the leading 0 of a still-empty
    // store.
    order_.reserve(order_.size() + rows);
    first_cell_.reserve(first_cell_.size() + rows + 1);
    bounds_.reserve(bounds_.size() + cells + 1);
    text_.reserve(text_.size() + text_bytes);
}

std::size_t RowStore::held_bytes() const {
    // Capacities are counted, so reserved but unused room is included.
    std::size_t bytes =
        text_.capacity() +
        (bounds_.capacity() + first_cell_.capacity() + order_.capacity()) * sizeof(std::uint32_t) +
        edited_.capacity() * sizeof(Row);
    for (const Row& row : edited_) {
        bytes += row.capacity() * sizeof(std::string);
        for (const std::string& cell : row) {
            bytes += cell.capacity();
        }
    }
    return bytes;
}

std::vector<Row> RowStore::to_rows() const {
    std::vector<Row> rows;
    rows.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) {
        rows.push_back((*this)[i].to_row());
    }
    return rows;
}

// Rows are compared in the current order through views, so an edited row equals a stored row with
// the same cells.
bool operator==(const RowStore& a, const RowStore& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace torvane
