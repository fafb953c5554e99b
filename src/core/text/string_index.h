// Numbers for distinct texts: each new text gets the next number (0, 1, 2, ...). A statement's
// million rows look up their shop names here, so the table is kept small enough for the
// processor's caches: open addressing over 8-byte slots (part of the hash and the number), the
// texts copied back to back into one arena.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torvane {

class StringIndex {
  public:
    static std::uint64_t hash(std::string_view text) { return std::hash<std::string_view>{}(text); }

    // Starts loading the slot where a text of this hash is looked for, ahead of insert().
    void prefetch(std::uint64_t hash) const {
        if (!slots_.empty()) {
            __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
        }
    }

    // The text's number and whether it was new.
    std::pair<std::uint32_t, bool> insert(std::string_view text) {
        return insert(text, hash(text));
    }

    // The same with the text's hash given.
    std::pair<std::uint32_t, bool> insert(std::string_view text, std::uint64_t hash) {
        if ((count_ + 1) * 2 > slots_.size()) {
            grow();
        }
        const std::uint32_t tag = static_cast<std::uint32_t>(hash >> 32) | 1;  // 0: free slot
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (slot.tag == 0) {
                auto number = static_cast<std::uint32_t>(count_++);
                slot = Slot{tag, number};
                hashes_.push_back(hash);
                starts_.push_back(arena_.size());
                arena_.append(text);
                return {number, true};
            }
            if (slot.tag == tag && this->text(slot.number) == text) {
                return {slot.number, false};
            }
        }
    }

    std::string_view text(std::uint32_t number) const {
        std::size_t start = starts_[number];
        std::size_t end = number + 1 < starts_.size() ? starts_[number + 1] : arena_.size();
        return std::string_view(arena_).substr(start, end - start);
    }

    std::size_t size() const { return count_; }

  private:
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t number = 0;
    };

    void grow() {
        slots_.assign(slots_.empty() ? 1024 : slots_.size() * 2, Slot{});
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t number = 0; number < count_; ++number) {
            std::uint64_t hash = hashes_[number];
            std::size_t at = hash & mask;
            while (slots_[at].tag != 0) {
                at = (at + 1) & mask;
            }
            slots_[at] = Slot{static_cast<std::uint32_t>(hash >> 32) | 1,
                              static_cast<std::uint32_t>(number)};
        }
    }

    std::vector<Slot> slots_;
    std::vector<std::uint64_t> hashes_;  // per number, to place the texts again when growing
    std::vector<std::size_t> starts_;    // per number, where its text starts in arena_
    std::string arena_;
    std::size_t count_ = 0;
};

}  // namespace torvane
