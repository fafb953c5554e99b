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
    // Byte-labelled transitions of an automaton, frozen after construction: a few wide states
    // (the root among them) have a table of all 256 bytes, every other state a short run of
    // (byte, target) pairs. Target 0 means "no edge".
    struct Transitions {
        std::vector<std::uint32_t> table;  // per state: its index into `wide`, or UINT32_MAX
        std::vector<std::array<std::uint32_t, 256>> wide;
        std::vector<std::uint32_t> first;  // a narrow state s owns edges first[s] .. first[s + 1]
        std::vector<unsigned char> bytes;
        std::vector<std::uint32_t> targets;

        std::uint32_t next(std::uint32_t state, unsigned char byte) const;
        template <typename Visit>
        void for_each_edge(std::uint32_t state, Visit&& visit) const {
            if (table[state] != UINT32_MAX) {
                for (unsigned byte = 0; byte < 256; ++byte) {
                    if (wide[table[state]][byte] != 0) {
                        visit(static_cast<unsigned char>(byte), wide[table[state]][byte]);
                    }
                }
                return;
            }
            for (std::uint32_t i = first[state]; i < first[state + 1]; ++i) {
                visit(bytes[i], targets[i]);
            }
        }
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
