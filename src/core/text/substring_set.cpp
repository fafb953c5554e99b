#include "core/text/substring_set.h"

#include <cstddef>

namespace torvane {

std::uint32_t SubstringSet::child(std::uint32_t node, unsigned char byte) const {
    for (std::uint32_t c = nodes_[node].first_child; c != NONE; c = nodes_[c].next_sibling) {
        if (nodes_[c].byte == byte) {
            return c;
        }
    }
    return NONE;
}

SubstringSet::SubstringSet(const std::vector<std::string>& texts) : nodes_(1) {
    // The trie of the texts.
    for (const std::string& text : texts) {
        if (text.empty()) {
            continue;
        }
        std::uint32_t node = 0;
        for (char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            std::uint32_t next = child(node, byte);
            if (next == NONE) {
                next = static_cast<std::uint32_t>(nodes_.size());
                Node added;
                added.byte = byte;
                added.next_sibling = nodes_[node].first_child;
                nodes_.push_back(added);
                nodes_[node].first_child = next;
            }
            node = next;
        }
        nodes_[node].ends_text = true;
    }
    // Failure links in breadth-first order: the longest proper suffix of a node's path that is
    // also a path of the trie. A node ends a text when its failure node does.
    std::vector<std::uint32_t> queue;
    queue.reserve(nodes_.size());
    for (std::uint32_t c = nodes_[0].first_child; c != NONE; c = nodes_[c].next_sibling) {
        queue.push_back(c);
    }
    for (std::size_t at = 0; at < queue.size(); ++at) {
        const std::uint32_t node = queue[at];
        for (std::uint32_t c = nodes_[node].first_child; c != NONE; c = nodes_[c].next_sibling) {
            std::uint32_t fail = nodes_[node].fail;
            std::uint32_t target = child(fail, nodes_[c].byte);
            while (target == NONE && fail != 0) {
                fail = nodes_[fail].fail;
                target = child(fail, nodes_[c].byte);
            }
            nodes_[c].fail = target == NONE ? 0 : target;
            nodes_[c].ends_text = nodes_[c].ends_text || nodes_[nodes_[c].fail].ends_text;
            queue.push_back(c);
        }
    }
}

bool SubstringSet::found_in(std::string_view text) const {
    if (empty()) {
        return false;
    }
    std::uint32_t node = 0;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        std::uint32_t next = child(node, byte);
        while (next == NONE && node != 0) {
            node = nodes_[node].fail;
            next = child(node, byte);
        }
        node = next == NONE ? 0 : next;
        if (nodes_[node].ends_text) {
            return true;
        }
    }
    return false;
}

}  // namespace torvane
