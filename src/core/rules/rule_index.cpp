#include "core/rules/rule_index.h"

#include <algorithm>

namespace torvane {

namespace {

constexpr std::uint32_t NIL = UINT32_MAX;

// States with more edges than this get a table of all 256 bytes, in the builder and in the
// frozen form: UTF-8 lead bytes make a few states very wide (every katakana starts with E3 82 or
// E3 83), and walking long lists there would cost more than the rest of the work.
constexpr std::uint32_t WIDE = 8;

// Transitions while an automaton grows: a list of edges per state, so that a state's edges can
// be copied (the suffix automaton clones states) and redirected, with a table for wide states.
// Target 0 means "no edge": no edge ever leads back to the root.
class Builder {
  public:
    explicit Builder(std::size_t states) {
        head_.reserve(states);
        degree_.reserve(states);
        table_.reserve(states);
        edges_.reserve(states);
        add_state();  // the root
        widen(0);
    }

    std::uint32_t add_state() {
        head_.push_back(NIL);
        degree_.push_back(0);
        table_.push_back(NIL);
        return static_cast<std::uint32_t>(head_.size() - 1);
    }

    std::uint32_t get(std::uint32_t state, unsigned char byte) const {
        std::uint32_t e = edge(state, byte);
        return e == NIL ? 0 : edges_[e].target;
    }

    // Adds an edge the state does not have yet.
    void add(std::uint32_t state, unsigned char byte, std::uint32_t target) {
        edges_.push_back({target, head_[state], byte});
        head_[state] = static_cast<std::uint32_t>(edges_.size() - 1);
        if (table_[state] != NIL) {
            wide_[table_[state]][byte] = head_[state];
        } else if (++degree_[state] > WIDE) {
            widen(state);
        }
    }

    // Points an existing edge elsewhere.
    void redirect(std::uint32_t state, unsigned char byte, std::uint32_t target) {
        edges_[edge(state, byte)].target = target;
    }

    // Gives `to` (a new state without edges) the edges of `from`.
    void copy_edges(std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t e = head_[from]; e != NIL; e = edges_[e].next) {
            add(to, edges_[e].byte, edges_[e].target);
        }
    }

    template <typename Frozen>
    void freeze(Frozen& out) const;

  private:
    std::uint32_t edge(std::uint32_t state, unsigned char byte) const {
        if (table_[state] != NIL) {
            return wide_[table_[state]][byte];
        }
        for (std::uint32_t e = head_[state]; e != NIL; e = edges_[e].next) {
            if (edges_[e].byte == byte) {
                return e;
            }
        }
        return NIL;
    }

    void widen(std::uint32_t state) {
        table_[state] = static_cast<std::uint32_t>(wide_.size());
        wide_.emplace_back();
        wide_.back().fill(NIL);
        for (std::uint32_t e = head_[state]; e != NIL; e = edges_[e].next) {
            wide_.back()[edges_[e].byte] = e;
        }
    }

    struct Edge {
        std::uint32_t target;
        std::uint32_t next;
        unsigned char byte;
    };
    std::vector<std::uint32_t> head_;
    std::vector<std::uint32_t> degree_;
    std::vector<std::uint32_t> table_;  // index into wide_, or NIL
    std::vector<std::array<std::uint32_t, 256>> wide_;
    std::vector<Edge> edges_;
};

template <typename Frozen>
void Builder::freeze(Frozen& out) const {
    out.first.assign(head_.size() + 1, 0);
    out.table.assign(head_.size(), NIL);
    out.wide.clear();
    for (std::size_t s = 0; s < head_.size(); ++s) {
        std::uint32_t count = 0;
        if (table_[s] != NIL) {
            out.table[s] = static_cast<std::uint32_t>(out.wide.size());
            out.wide.emplace_back();
            out.wide.back().fill(0);
            for (std::uint32_t e = head_[s]; e != NIL; e = edges_[e].next) {
                out.wide.back()[edges_[e].byte] = edges_[e].target;
            }
        } else {
            for (std::uint32_t e = head_[s]; e != NIL; e = edges_[e].next) {
                ++count;
            }
        }
        out.first[s + 1] = out.first[s] + count;
    }
    out.bytes.resize(out.first.back());
    out.targets.resize(out.first.back());
    for (std::size_t s = 0; s < head_.size(); ++s) {
        if (table_[s] != NIL) {
            continue;
        }
        std::uint32_t at = out.first[s];
        for (std::uint32_t e = head_[s]; e != NIL; e = edges_[e].next, ++at) {
            out.bytes[at] = edges_[e].byte;
            out.targets[at] = edges_[e].target;
        }
    }
}

}  // namespace

std::uint32_t RuleIndex::Transitions::next(std::uint32_t state, unsigned char byte) const {
    if (table[state] != NIL) {
        return wide[table[state]][byte];
    }
    for (std::uint32_t i = first[state], end = first[state + 1]; i < end; ++i) {
        if (bytes[i] == byte) {
            return targets[i];
        }
    }
    return 0;
}

std::size_t RuleIndex::Transitions::memory_bytes() const {
    return (first.capacity() + table.capacity() + targets.capacity()) * sizeof(std::uint32_t) +
           bytes.capacity() + wide.capacity() * sizeof(wide[0]);
}

RuleIndex::RuleIndex(const std::vector<std::string>& forms) {
    std::size_t total = 0;
    for (const auto& form : forms) {
        total += form.size();
    }

    // The trie of the patterns, then its failure links in breadth-first order, each node
    // inheriting the first pattern that ends at its longest proper suffix in the trie.
    {
        Builder trie(total + 1);
        ending_.assign(1, NONE);
        for (std::uint32_t id = 0; id < forms.size(); ++id) {
            const std::string& form = forms[id];
            if (form.empty()) {
                continue;
            }
            std::uint32_t node = 0;
            for (char ch : form) {
                auto byte = static_cast<unsigned char>(ch);
                std::uint32_t child = trie.get(node, byte);
                if (child == 0) {
                    child = trie.add_state();
                    trie.add(node, byte, child);
                    ending_.push_back(NONE);
                }
                node = child;
            }
            ending_[node] = std::min(ending_[node], id);
        }
        trie.freeze(trie_);
    }
    fail_.assign(ending_.size(), 0);
    std::vector<std::uint32_t> queue;
    queue.reserve(ending_.size());
    for (std::uint32_t child : trie_.wide[trie_.table[0]]) {
        if (child != 0) {
            queue.push_back(child);
        }
    }
    for (std::size_t at = 0; at < queue.size(); ++at) {
        std::uint32_t node = queue[at];
        trie_.for_each_edge(node, [&](unsigned char byte, std::uint32_t child) {
            std::uint32_t f = fail_[node];
            std::uint32_t target = trie_.next(f, byte);
            while (target == 0 && f != 0) {
                f = fail_[f];
                target = trie_.next(f, byte);
            }
            fail_[child] = target;
            ending_[child] = std::min(ending_[child], ending_[target]);
            queue.push_back(child);
        });
    }

    // The suffix automaton of all patterns together. Each state stands for a set of substrings
    // with the same end positions; the state reached by a prefix of pattern k, and every state
    // on its suffix-link path, holds substrings of k.
    std::vector<std::uint32_t> length;
    std::vector<std::uint32_t> link;
    {
        Builder sam(2 * total + 1);
        length.reserve(2 * total + 1);
        link.reserve(2 * total + 1);
        holding_.reserve(2 * total + 1);
        length.push_back(0);
        link.push_back(NIL);
        holding_.push_back(NONE);
        auto new_state = [&](std::uint32_t len, std::uint32_t suffix_link) {
            std::uint32_t s = sam.add_state();
            length.push_back(len);
            link.push_back(suffix_link);
            holding_.push_back(NONE);
            return s;
        };
        // The state for `last` followed by `byte`, splitting a state when the texts it stands
        // for stop sharing their end positions.
        auto split = [&](std::uint32_t p, unsigned char byte, std::uint32_t q) {
            std::uint32_t clone = new_state(length[p] + 1, link[q]);
            sam.copy_edges(q, clone);
            while (p != NIL && sam.get(p, byte) == q) {
                sam.redirect(p, byte, clone);
                p = link[p];
            }
            link[q] = clone;
            return clone;
        };
        for (std::uint32_t id = 0; id < forms.size(); ++id) {
            const std::string& form = forms[id];
            if (form.empty()) {
                continue;
            }
            std::uint32_t last = 0;
            for (char ch : form) {
                auto byte = static_cast<unsigned char>(ch);
                std::uint32_t q = sam.get(last, byte);
                if (q != 0) {
                    // Seen before, as part of an earlier pattern.
                    last = length[last] + 1 == length[q] ? q : split(last, byte, q);
                } else {
                    std::uint32_t cur = new_state(length[last] + 1, 0);
                    std::uint32_t p = last;
                    while (p != NIL && sam.get(p, byte) == 0) {
                        sam.add(p, byte, cur);
                        p = link[p];
                    }
                    if (p != NIL) {
                        q = sam.get(p, byte);
                        link[cur] = length[p] + 1 == length[q] ? q : split(p, byte, q);
                    }
                    last = cur;
                }
                holding_[last] = std::min(holding_[last], id);
            }
        }
        sam.freeze(suffixes_);
    }
    // Hand each state's first pattern up its suffix link, longest texts first.
    std::uint32_t longest = 0;
    for (std::uint32_t len : length) {
        longest = std::max(longest, len);
    }
    std::vector<std::uint32_t> start(longest + 2, 0);
    for (std::uint32_t len : length) {
        ++start[len + 1];
    }
    for (std::size_t i = 1; i < start.size(); ++i) {
        start[i] += start[i - 1];
    }
    std::vector<std::uint32_t> by_length(length.size());
    for (std::uint32_t s = 0; s < length.size(); ++s) {
        by_length[start[length[s]]++] = s;
    }
    for (auto it = by_length.rbegin(); it != by_length.rend(); ++it) {
        if (link[*it] != NIL) {
            holding_[link[*it]] = std::min(holding_[link[*it]], holding_[*it]);
        }
    }
}

RuleIndex::Hit RuleIndex::find(std::string_view text) const {
    Hit hit;
    if (text.empty()) {
        return hit;
    }
    std::uint32_t node = 0;
    for (char ch : text) {
        auto byte = static_cast<unsigned char>(ch);
        std::uint32_t target = trie_.next(node, byte);
        while (target == 0 && node != 0) {
            node = fail_[node];
            target = trie_.next(node, byte);
        }
        node = target;
        hit.inside_text = std::min(hit.inside_text, ending_[node]);
    }
    std::uint32_t state = 0;
    for (char ch : text) {
        state = suffixes_.next(state, static_cast<unsigned char>(ch));
        if (state == 0) {
            return hit;
        }
    }
    hit.containing_text = holding_[state];
    return hit;
}

std::size_t RuleIndex::memory_bytes() const {
    return trie_.memory_bytes() + suffixes_.memory_bytes() +
           (fail_.capacity() + ending_.capacity() + holding_.capacity()) * sizeof(std::uint32_t);
}

}  // namespace torvane
