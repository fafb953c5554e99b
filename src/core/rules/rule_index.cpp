#include "core/rules/rule_index.h"

#include <algorithm>
#include <bit>

namespace torvane {

namespace {

constexpr std::uint32_t MALFORMED = 0x110000;  // + the byte, for a byte that starts no code point
constexpr std::size_t BLOCK = 32;              // suffixes per block of the range minimum

bool continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The code point of well-formed UTF-8 at p (no overlongs, surrogates or values past U+10FFFF),
// else MALFORMED + the byte; `length` gets the bytes read. Reading on after one byte of a
// malformed sequence finds every well-formed sequence that follows, so a well-formed text is
// inside another by bytes exactly when its code points are inside the other's.
std::uint32_t read_code(const unsigned char* p, std::size_t left, std::size_t& length) {
    const std::uint32_t c = p[0];
    if (c < 0x80) {
        length = 1;
        return c;
    }
    if (c >= 0xC2 && c <= 0xDF && left >= 2 && continuation(p[1])) {
        length = 2;
        return (c & 0x1F) << 6 | (p[1] & 0x3F);
    }
    if (c >= 0xE0 && c <= 0xEF && left >= 3 && continuation(p[1]) && continuation(p[2])) {
        std::uint32_t cp = (c & 0x0F) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3F);
        if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
            length = 3;
            return cp;
        }
    }
    if (c >= 0xF0 && c <= 0xF4 && left >= 4 && continuation(p[1]) && continuation(p[2]) &&
        continuation(p[3])) {
        std::uint32_t cp =
            (c & 0x07) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3F);
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            length = 4;
            return cp;
        }
    }
    length = 1;
    return MALFORMED + c;
}

bool well_formed(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t at = 0, length = 0; at < text.size(); at += length) {
        if (read_code(p + at, text.size() - at, length) >= MALFORMED) {
            return false;
        }
    }
    return true;
}

// Calls visit(code) for each code of the text: bytes, or code points as read_code gives them.
template <typename Visit>
void for_each_code(std::string_view text, bool by_bytes, Visit&& visit) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    if (by_bytes) {
        for (std::size_t at = 0; at < text.size(); ++at) {
            visit(std::uint32_t{p[at]});
        }
        return;
    }
    for (std::size_t at = 0, length = 0; at < text.size(); at += length) {
        visit(read_code(p + at, text.size() - at, length));
    }
}

// Sorts the keys with their positions, least significant byte first, skipping the bytes
// in which all keys agree.
void radix_sort(std::vector<std::uint64_t>& keys, std::vector<std::uint32_t>& positions) {
    if (keys.empty()) {
        return;
    }
    std::uint64_t differing = 0;
    for (std::uint64_t key : keys) {
        differing |= key ^ keys[0];
    }
    std::vector<std::uint64_t> key_buffer(keys.size());
    std::vector<std::uint32_t> position_buffer(keys.size());
    for (int shift = 0; shift < 64; shift += 8) {
        if (((differing >> shift) & 0xFF) == 0) {
            continue;
        }
        std::size_t start[257] = {};
        for (std::uint64_t key : keys) {
            ++start[((key >> shift) & 0xFF) + 1];
        }
        for (int b = 0; b < 256; ++b) {
            start[b + 1] += start[b];
        }
        for (std::size_t i = 0; i < keys.size(); ++i) {
            std::size_t to = start[(keys[i] >> shift) & 0xFF]++;
            key_buffer[to] = keys[i];
            position_buffer[to] = positions[i];
        }
        keys.swap(key_buffer);
        positions.swap(position_buffer);
    }
}

}  // namespace

std::uint32_t RuleIndex::symbol(std::uint32_t code) const {
    if (code < small_codes_.size()) {
        return small_codes_[code];
    }
    auto found = large_codes_.find(code);
    return found == large_codes_.end() ? 0 : found->second;
}

std::uint32_t RuleIndex::add_symbol(std::uint32_t code) {
    std::uint32_t& slot = code < small_codes_.size() ? small_codes_[code] : large_codes_[code];
    if (slot == 0) {
        slot = static_cast<std::uint32_t>(root_children_.size());
        root_children_.push_back(0);
    }
    return slot;
}

std::uint32_t RuleIndex::child(std::uint32_t node, std::uint32_t symbol) const {
    if (node == 0) {
        return root_children_[symbol];
    }
    if (nodes_[node].row != NONE) {
        return rows_[nodes_[node].row + symbol];
    }
    const std::uint32_t* first = labels_.data() + nodes_[node].first_child;
    const std::uint32_t* last = labels_.data() + nodes_[node + 1].first_child;
    if (last - first > 8) {
        first = std::lower_bound(first, last, symbol);
    } else {
        while (first != last && *first < symbol) {
            ++first;
        }
    }
    return first != last && *first == symbol ? static_cast<std::uint32_t>(first - labels_.data())
                                             : 0;
}

std::uint32_t RuleIndex::step(std::uint32_t node, std::uint32_t symbol) const {
    if (symbol == 0) {
        return 0;
    }
    for (;;) {
        if (std::uint32_t next = child(node, symbol)) {
            return next;
        }
        if (node == 0) {
            return 0;
        }
        node = nodes_[node].fail;
    }
}

RuleIndex::RuleIndex(const std::vector<std::string>& forms) {
    std::string bytes;
    std::vector<std::uint32_t> ends;
    ends.reserve(forms.size());
    for (const auto& form : forms) {
        bytes += form;
        ends.push_back(static_cast<std::uint32_t>(bytes.size()));
    }
    *this = RuleIndex(std::move(bytes), std::move(ends));
}

RuleIndex::RuleIndex(std::string bytes, std::vector<std::uint32_t> ends)
    : bytes_(std::move(bytes)), byte_ends_(std::move(ends)) {
    for (std::uint32_t id = 0, begin = 0; id < byte_ends_.size() && !by_bytes_;
         begin = byte_ends_[id++]) {
        by_bytes_ = !well_formed(std::string_view(bytes_).substr(begin, byte_ends_[id] - begin));
    }
    // Every code point begins with a byte that is not a continuation byte.
    std::size_t codes = bytes_.size();
    if (!by_bytes_) {
        codes = static_cast<std::size_t>(std::count_if(bytes_.begin(), bytes_.end(), [](char c) {
            return !continuation(static_cast<unsigned char>(c));
        }));
    }
    small_codes_.assign(by_bytes_ ? 256 : 0x10000, 0);
    root_children_.assign(1, 0);  // symbol 0 leads nowhere

    // The patterns' symbols, each pattern closed by a 0.
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> lengths;
    text_.reserve(codes + byte_ends_.size());
    for (std::uint32_t id = 0, begin = 0; id < byte_ends_.size(); begin = byte_ends_[id++]) {
        const std::string_view form(bytes_.data() + begin, byte_ends_[id] - begin);
        if (form.empty()) {
            continue;
        }
        starts.push_back(static_cast<std::uint32_t>(text_.size()));
        for_each_code(form, by_bytes_,
                      [&](std::uint32_t code) { text_.push_back(add_symbol(code)); });
        lengths.push_back(static_cast<std::uint32_t>(text_.size()) - starts.back());
        text_.push_back(0);
        numbers_.push_back(id);
        longest_ = std::max(longest_, lengths.back());
    }
    build_trie(starts, lengths);
}

void RuleIndex::build_trie(const std::vector<std::uint32_t>& starts,
                           const std::vector<std::uint32_t>& lengths) {
    // The trie one depth at a time: the patterns still going on are sorted by their node and
    // next symbol, and each distinct pair makes a child, so that nodes come out breadth-first
    // and a node's children consecutive and in symbol order.
    constexpr std::uint32_t UNSET = NONE;
    nodes_.reserve(text_.size() + 2);
    labels_.reserve(text_.size() + 2);
    std::vector<std::uint32_t> parents;
    parents.reserve(text_.size() + 2);
    nodes_.push_back(Node{UNSET, 0, NONE, NONE});
    labels_.push_back(0);
    parents.push_back(0);
    const std::size_t count = starts.size();
    std::vector<std::uint32_t> at(count, 0);  // each pattern's node so far
    std::vector<std::uint32_t> going_on(count);
    for (std::uint32_t k = 0; k < count; ++k) {
        going_on[k] = k;
    }
    std::vector<std::uint64_t> keys;
    for (std::uint32_t depth = 0; !going_on.empty(); ++depth) {
        keys.clear();
        for (std::uint32_t k : going_on) {
            keys.push_back(std::uint64_t{at[k]} << 32 | text_[starts[k] + depth]);
        }
        radix_sort(keys, going_on);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const auto parent = static_cast<std::uint32_t>(keys[i] >> 32);
            const auto label = static_cast<std::uint32_t>(keys[i]);
            if (i == 0 || keys[i] != keys[i - 1]) {
                const auto node = static_cast<std::uint32_t>(nodes_.size());
                nodes_.push_back(Node{UNSET, 0, NONE, NONE});
                labels_.push_back(label);
                parents.push_back(parent);
                if (nodes_[parent].first_child == UNSET) {
                    nodes_[parent].first_child = node;
                }
                if (parent == 0) {
                    root_children_[label] = node;
                }
            }
            const auto node = static_cast<std::uint32_t>(nodes_.size() - 1);
            const std::uint32_t k = going_on[i];
            at[k] = node;
            if (lengths[k] == depth + 1) {
                nodes_[node].ending = std::min(nodes_[node].ending, numbers_[k]);
            } else {
                going_on[kept++] = k;
            }
        }
        going_on.resize(kept);
    }
    // A node without children starts, and so ends, its empty list where the next node's starts.
    const auto nodes = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back(Node{nodes, 0, NONE, NONE});
    for (std::uint32_t v = nodes; v-- > 0;) {
        if (nodes_[v].first_child == UNSET) {
            nodes_[v].first_child = nodes_[v + 1].first_child;
        }
    }
    // Rows cost at most four entries per child they hold.
    const auto symbols = static_cast<std::uint32_t>(root_children_.size());
    for (std::uint32_t v = 1; v < nodes; ++v) {
        const std::uint32_t first = nodes_[v].first_child;
        const std::uint32_t children = nodes_[v + 1].first_child - first;
        if (children > 8 && 4 * std::size_t{children} >= symbols) {
            nodes_[v].row = static_cast<std::uint32_t>(rows_.size());
            rows_.resize(rows_.size() + symbols, 0);
            for (std::uint32_t c = first; c < first + children; ++c) {
                rows_[nodes_[v].row + labels_[c]] = c;
            }
        }
    }

    // Failure links in breadth-first order, so a parent's is known before its children's; each
    // node inherits the first pattern that ends at its longest proper suffix in the trie.
    for (std::uint32_t v = 1; v < nodes; ++v) {
        const std::uint32_t parent = parents[v];
        if (parent != 0) {
            nodes_[v].fail = step(nodes_[parent].fail, labels_[v]);
            nodes_[v].ending = std::min(nodes_[v].ending, nodes_[nodes_[v].fail].ending);
        }
    }
}

RuleIndex::Suffixes RuleIndex::build_suffixes() const {
    Suffixes out;
    const std::uint32_t symbols = static_cast<std::uint32_t>(root_children_.size());
    // A key holds the first few symbols of a suffix, the first in the high bits, 0 past its end.
    const int bits = static_cast<int>(std::bit_width(symbols));
    const int per_key = 64 / bits;
    std::vector<std::uint64_t> keys;
    keys.reserve(text_.size());
    out.order.reserve(text_.size());
    for (std::uint32_t at = 0; at < text_.size(); ++at) {
        if (text_[at] == 0) {
            continue;
        }
        std::uint64_t key = 0;
        bool ended = false;
        for (int k = 0; k < per_key; ++k) {
            ended = ended || text_[at + static_cast<std::uint32_t>(k)] == 0;
            std::uint64_t s = ended ? 0 : text_[at + static_cast<std::uint32_t>(k)];
            key |= s << (64 - bits * (k + 1));
        }
        keys.push_back(key);
        out.order.push_back(at);
    }
    radix_sort(keys, out.order);
    // Suffixes that agree in their first per_key symbols and go on are ordered by the rest.
    const std::uint64_t last_slot = ((std::uint64_t{1} << bits) - 1) << (64 - bits * per_key);
    for (std::size_t i = 0; i < keys.size();) {
        std::size_t j = i + 1;
        while (j < keys.size() && keys[j] == keys[i]) {
            ++j;
        }
        if (j - i > 1 && (keys[i] & last_slot) != 0) {
            std::sort(out.order.begin() + static_cast<std::ptrdiff_t>(i),
                      out.order.begin() + static_cast<std::ptrdiff_t>(j),
                      [&](std::uint32_t a, std::uint32_t b) {
                          const std::uint32_t* x = text_.data() + a + per_key;
                          const std::uint32_t* y = text_.data() + b + per_key;
                          while (*x == *y && *x != 0) {
                              ++x;
                              ++y;
                          }
                          return *x < *y;
                      });
        }
        i = j;
    }

    out.first_with.assign(symbols + 1, 0);
    for (std::uint32_t at : out.order) {
        ++out.first_with[text_[at] + 1];
    }
    for (std::size_t s = 1; s < out.first_with.size(); ++s) {
        out.first_with[s] += out.first_with[s - 1];
    }

    // The owning pattern of each suffix, by its place in the sorted order.
    std::vector<std::uint32_t> owner_at(text_.size());
    for (std::uint32_t at = 0, ordinal = 0; at < text_.size(); ++at) {
        owner_at[at] = numbers_[ordinal];
        ordinal += text_[at] == 0;
    }
    out.owner.resize(out.order.size());
    for (std::size_t r = 0; r < out.order.size(); ++r) {
        out.owner[r] = owner_at[out.order[r]];
    }
    std::vector<std::uint32_t> level((out.owner.size() + BLOCK - 1) / BLOCK, NONE);
    for (std::size_t r = 0; r < out.owner.size(); ++r) {
        level[r / BLOCK] = std::min(level[r / BLOCK], out.owner[r]);
    }
    out.block_min.push_back(std::move(level));
    const std::size_t blocks = out.block_min[0].size();
    for (std::size_t width = 1; 2 * width <= blocks; width *= 2) {
        const std::vector<std::uint32_t>& below = out.block_min.back();
        std::vector<std::uint32_t> next(below.size() - width);
        for (std::size_t b = 0; b < next.size(); ++b) {
            next[b] = std::min(below[b], below[b + width]);
        }
        out.block_min.push_back(std::move(next));
    }
    return out;
}

std::uint32_t RuleIndex::Suffixes::first_owner(std::size_t from, std::size_t to) const {
    std::uint32_t best = NONE;
    const std::size_t first_block = (from + BLOCK - 1) / BLOCK;
    const std::size_t end_block = to / BLOCK;
    if (first_block >= end_block) {
        for (std::size_t r = from; r < to; ++r) {
            best = std::min(best, owner[r]);
        }
        return best;
    }
    for (std::size_t r = from; r < first_block * BLOCK; ++r) {
        best = std::min(best, owner[r]);
    }
    for (std::size_t r = end_block * BLOCK; r < to; ++r) {
        best = std::min(best, owner[r]);
    }
    const int k = static_cast<int>(std::bit_width(end_block - first_block)) - 1;
    const std::vector<std::uint32_t>& level = block_min[static_cast<std::size_t>(k)];
    return std::min({best, level[first_block], level[end_block - (std::size_t{1} << k)]});
}

const RuleIndex::Suffixes& RuleIndex::suffixes() const {
    std::call_once(lazy_->built, [this] { lazy_->suffixes = build_suffixes(); });
    return lazy_->suffixes;
}

void RuleIndex::complete() const {
    suffixes();
}

std::uint32_t RuleIndex::holding(const std::uint32_t* symbols, std::size_t count) const {
    const Suffixes& sorted = suffixes();
    // Compares the suffix at `at` with the text, by the symbols after the first: below, -1;
    // starting with the text, 0; above, 1. A pattern's closing 0 is below every symbol.
    auto compare = [&](std::uint32_t at) {
        for (std::size_t k = 1; k < count; ++k) {
            const std::uint32_t s = text_[at + k];
            if (s != symbols[k]) {
                return s < symbols[k] ? -1 : 1;
            }
        }
        return 0;
    };
    std::size_t from = sorted.first_with[symbols[0]];
    std::size_t to = sorted.first_with[symbols[0] + 1];
    std::size_t low = from;
    std::size_t high = to;
    while (low < high) {
        std::size_t mid = low + (high - low) / 2;
        if (compare(sorted.order[mid]) < 0) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    from = low;
    high = to;
    while (low < high) {
        std::size_t mid = low + (high - low) / 2;
        if (compare(sorted.order[mid]) <= 0) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return from < low ? sorted.first_owner(from, low) : NONE;
}

std::uint32_t RuleIndex::holding_by_bytes(std::string_view text) const {
    for (std::uint32_t id = 0, begin = 0; id < byte_ends_.size(); begin = byte_ends_[id++]) {
        std::string_view form(bytes_.data() + begin, byte_ends_[id] - begin);
        if (!form.empty() && form.find(text) != std::string_view::npos) {
            return id;
        }
    }
    return NONE;
}

RuleIndex::Hit RuleIndex::find(std::string_view text) const {
    Hit hit;
    if (text.empty()) {
        return hit;
    }
    // The text's symbols are kept while it could still be inside a pattern.
    constexpr std::size_t KEPT = 64;
    std::uint32_t kept[KEPT];
    std::vector<std::uint32_t> more;
    std::size_t count = 0;
    bool known = true;
    bool malformed = false;
    std::uint32_t node = 0;
    for_each_code(text, by_bytes_, [&](std::uint32_t code) {
        malformed = malformed || code >= MALFORMED;
        const std::uint32_t s = symbol(code);
        node = step(node, s);
        hit.inside_text = std::min(hit.inside_text, nodes_[node].ending);
        known = known && s != 0;
        if (known && count < longest_) {
            if (count < KEPT) {
                kept[count] = s;
            } else {
                if (count == KEPT) {
                    more.assign(kept, kept + KEPT);
                }
                more.push_back(s);
            }
        }
        ++count;
    });
    if (malformed) {
        // A piece of a pattern's UTF-8 may be inside it by bytes.
        hit.containing_text = holding_by_bytes(text);
    } else if (known && count <= longest_) {
        hit.containing_text = holding(count > KEPT ? more.data() : kept, count);
    }
    return hit;
}

std::size_t RuleIndex::memory_bytes() const {
    std::size_t bytes =
        bytes_.capacity() + nodes_.capacity() * sizeof(Node) + large_codes_.size() * 32;
    for (const auto* v :
         {&small_codes_, &text_, &byte_ends_, &numbers_, &root_children_, &labels_, &rows_}) {
        bytes += v->capacity() * sizeof(std::uint32_t);
    }
    const Suffixes& sorted = lazy_->suffixes;
    bytes += (sorted.order.capacity() + sorted.first_with.capacity() + sorted.owner.capacity()) *
             sizeof(std::uint32_t);
    for (const auto& level : sorted.block_min) {
        bytes += level.capacity() * sizeof(std::uint32_t);
    }
    return bytes;
}

}  // namespace torvane
