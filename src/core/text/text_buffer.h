// A growable byte buffer for large texts. Unlike std::string it neither clears the room it
// reserves (untouched pages cost no memory) nor copies when it grows or shrinks: large blocks are
// resized in place by the allocator (realloc), which keeps a decoded statement at one copy.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace torvane {

class TextBuffer {
  public:
    TextBuffer() = default;
    TextBuffer(std::string_view text) { append(text); }  // NOLINT: texts convert freely
    TextBuffer(const TextBuffer& other) { append(other.view()); }
    TextBuffer(TextBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    TextBuffer& operator=(const TextBuffer& other) {
        if (this != &other) {
            TextBuffer copy(other);
            swap(copy);
        }
        return *this;
    }
    TextBuffer& operator=(TextBuffer&& other) noexcept {
        TextBuffer moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~TextBuffer() { std::free(data_); }

    void swap(TextBuffer& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

    char* data() { return data_; }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return std::string_view(data_, size_); }
    operator std::string_view() const { return view(); }  // NOLINT

    // Room for `capacity` bytes in all; the new room is left as it is.
    void reserve(std::size_t capacity) {
        if (capacity > capacity_) {
            reallocate(capacity);
        }
    }

    // Sets the size; bytes beyond the old size are left as they are (write them).
    void resize_uninitialized(std::size_t size) {
        reserve(size);
        size_ = size;
    }

    void append(std::string_view text) {
        if (text.empty()) {
            return;
        }
        if (size_ + text.size() > capacity_) {
            reallocate(std::max(size_ + text.size(), capacity_ + capacity_ / 2 + 64));
        }
        std::memcpy(data_ + size_, text.data(), text.size());
        size_ += text.size();
    }

    void shrink_to_fit() {
        if (capacity_ > size_) {
            reallocate(size_);
        }
    }

  private:
    void reallocate(std::size_t capacity) {
        if (capacity == 0) {
            std::free(data_);
            data_ = nullptr;
            capacity_ = 0;
            return;
        }
        void* grown = std::realloc(data_, capacity);
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        data_ = static_cast<char*>(grown);
        capacity_ = capacity;
    }

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace torvane
