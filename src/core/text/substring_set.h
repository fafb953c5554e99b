// A set of texts that can tell, in one pass over another text, whether any of them occurs in it
// (an Aho-Corasick automaton over bytes). A header row of thousands of cells checked against a
// keyword file of thousands of lines costs the length of the cells plus the length of the
// keywords, not their product. Matching bytes of UTF-8 text finds exactly the substrings that a
// search by code points finds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torvane {

class SubstringSet {
  public:
    // Empty texts are left out: they would be found in everything.
    explicit SubstringSet(const std::vector<std::string>& texts);

    // Whether one of the texts occurs in `text`.
    bool found_in(std::string_view text) const;

    bool empty() const { return nodes_.size() == 1; }

  private:
    static constexpr std::uint32_t NONE = 0xFFFFFFFF;
    struct Node {
        std::uint32_t first_child = NONE;
        std::uint32_t next_sibling = NONE;
        std::uint32_t fail = 0;
        unsigned char byte = 0;
        bool ends_text = false;  // a text, or a suffix of this node's path that is one, ends here
    };

    std::uint32_t child(std::uint32_t node, unsigned char byte) const;
    std::vector<Node> nodes_;
};

}  // namespace torvane
