// An index over many pattern texts that answers, for one text, which patterns it contains and
// which patterns contain it, in time that depends on the text's length and not on the number of
// patterns.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torvane {

class RuleIndex {
  public:
    static constexpr std::uint32_t NONE = UINT32_MAX;

    // Pattern i is forms[i]; a smaller number means an earlier pattern. Empty forms are never
    // found.
    explicit RuleIndex(const std::vector<std::string>& forms);

    struct Hit {
        std::uint32_t inside_text = NONE;      // the first pattern that is a substring of the text
        std::uint32_t containing_text = NONE;  // the first pattern the text is a substring of
    };
    // Containment is by bytes, as std::string::find tests it. An empty text finds nothing.
    Hit find(std::string_view text) const;

    // Bytes held by the index, for the benchmarks.
    std::size_t memory_bytes() const;

  private:
    // Byte-labelled transitions of an automaton, frozen after construction: the root (state 0)
    // has a table of all 256 bytes since nearly every walk passes through it; every other state
    // has a short run of (byte, target) pairs.
    struct Transitions {
        std::array<std::uint32_t, 256> root{};
        std::vector<std::uint32_t> first;  // state s owns edges first[s] .. first[s + 1]
        std::vector<unsigned char> bytes;
        std::vector<std::uint32_t> targets;

        std::uint32_t next(std::uint32_t state, unsigned char byte) const;
        std::size_t memory_bytes() const;
    };

    // Aho-Corasick automaton over the patterns: which patterns end inside the text.
    Transitions trie_;
    std::vector<std::uint32_t> fail_;
    std::vector<std::uint32_t> ending_;  // first pattern that is a suffix of the node's text

    // Suffix automaton over all patterns: which patterns hold a given text.
    Transitions suffixes_;
    std::vector<std::uint32_t> holding_;  // first pattern holding the state's texts
};

}  // namespace torvane
