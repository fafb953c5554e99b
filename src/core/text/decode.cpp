#include "core/text/decode.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "core/text/unicode.h"

namespace torvane {

namespace {

class Iconv {
  public:
    explicit Iconv(const char* from) : cd_(iconv_open("UTF-8", from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("iconv cannot convert from ") + from);
        }
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Appends the conversion of a complete, stateless-at-the-end chunk; false on any invalid or
    // incomplete sequence.
    bool convert(std::string_view in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
        std::size_t old_size = out.size();
        out.resize(old_size + in.size() + in.size() / 2 + 16);
        char* src = const_cast<char*>(in.data());
        std::size_t src_left = in.size();
        char* dst = out.data() + old_size;
        std::size_t dst_left = out.size() - old_size;
        while (src_left > 0) {
            if (iconv(cd_, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1)) {
                if (errno == E2BIG) {
                    std::size_t used = static_cast<std::size_t>(dst - out.data());
                    out.resize(out.size() * 2);
                    dst = out.data() + used;
                    dst_left = out.size() - used;
                    continue;
                }
                return false;
            }
        }
        if (iconv(cd_, nullptr, nullptr, &dst, &dst_left) == static_cast<std::size_t>(-1)) {
            return false;
        }
        out.resize(static_cast<std::size_t>(dst - out.data()));
        return true;
    }

  private:
    iconv_t cd_;
};

constexpr char32_t INVALID = 0xFFFFFFFF;

static_assert(std::endian::native == std::endian::little, "packed UTF-8 is stored little-endian");

// The mapping of a Shift_JIS-family encoding as two lookup tables, read once from iconv itself so
// that decoding is a plain table walk: single[b] for one-byte characters, pair[lead][trail] for
// two-byte ones; single[b] == LEAD marks a lead byte.
struct ShiftJisTable {
    static constexpr char32_t LEAD = 0xFFFFFFFE;
    std::vector<char32_t> single = std::vector<char32_t>(256, INVALID);
    std::vector<char32_t> pair = std::vector<char32_t>(256 * 256, INVALID);
    // The same two-byte characters as their UTF-8 bytes (low three bytes) and length (top byte),
    // written with one store; 0 for what is not a character.
    std::vector<std::uint32_t> pair_utf8 = std::vector<std::uint32_t>(256 * 256, 0);
    bool ascii_unchanged = false;  // every byte below 0x80 is its own character; see finish()

    // To be called after any change to `single`.
    void finish() {
        ascii_unchanged = true;
        for (char32_t b = 0; b < 0x80; ++b) {
            ascii_unchanged = ascii_unchanged && single[b] == b;
        }
    }

    explicit ShiftJisTable(const char* iconv_name) {
        Iconv converter(iconv_name);
        auto one_code_point = [&](std::string_view in) -> char32_t {
            std::string out;
            if (!converter.convert(in, out) || out.empty() || !is_valid_utf8(out)) {
                return INVALID;
            }
            std::size_t pos = 0;
            char32_t cp = next_code_point(out, pos);
            return pos == out.size() ? cp : INVALID;
        };
        for (std::size_t b = 0; b < 256; ++b) {
            char byte = static_cast<char>(b);
            single[b] = one_code_point(std::string_view(&byte, 1));
            bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
            if (!lead) {
                continue;
            }
            single[b] = LEAD;
            for (std::size_t t = 0x40; t <= 0xFC; ++t) {
                char two[2] = {byte, static_cast<char>(t)};
                char32_t cp = one_code_point(std::string_view(two, 2));
                pair[b * 256 + t] = cp;
                if (cp != INVALID && cp <= 0xFFFF) {
                    char utf8[4] = {};
                    std::size_t length = encode_utf8(cp, utf8);
                    std::uint32_t packed = static_cast<std::uint32_t>(length) << 24;
                    for (std::size_t k = 0; k < length; ++k) {
                        packed |= std::uint32_t{static_cast<unsigned char>(utf8[k])} << (8 * k);
                    }
                    pair_utf8[b * 256 + t] = packed;
                }
            }
        }
    }
};

std::optional<TextBuffer> decode_with_table(std::string_view bytes, const ShiftJisTable& table) {
    // Two-byte characters take three UTF-8 bytes; only half-width katakana (one byte to three)
    // can outgrow this first guess. The room is not cleared, so what is never written costs
    // nothing.
    TextBuffer out;
    out.resize_uninitialized(bytes.size() + bytes.size() / 2 + 16);
    char* base = out.data();
    std::size_t used = 0;
    std::size_t limit = out.size() - 4;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        if (used >= limit) {
            out.resize_uninitialized(out.size() * 2);
            base = out.data();
            limit = out.size() - 4;
        }
        // Runs of ASCII (dates, amounts, separators) go eight bytes at a time.
        if (table.ascii_unchanged && end - p >= 8 && used + 8 <= limit) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                std::memcpy(base + used, &word, 8);
                used += 8;
                p += 8;
                continue;
            }
        }
        char32_t cp = table.single[*p];
        if (cp == *p && cp < 0x80) {
            base[used++] = static_cast<char>(*p++);  // plain ASCII
            continue;
        }
        if (cp == ShiftJisTable::LEAD) {
            if (end - p < 2) {
                return std::nullopt;
            }
            // Little-endian store of the packed bytes; the room kept past `limit` takes the
            // spare top byte, which the next character overwrites.
            std::uint32_t packed = table.pair_utf8[std::size_t{p[0]} * 256 + p[1]];
            if (packed != 0) {
                std::memcpy(base + used, &packed, 4);
                used += packed >> 24;
                p += 2;
                continue;
            }
            cp = table.pair[std::size_t{p[0]} * 256 + p[1]];
            p += 2;
        } else {
            ++p;
        }
        if (cp == INVALID) {
            return std::nullopt;
        }
        used += encode_utf8(cp, base + used);
    }
    out.resize_uninitialized(used);
    out.shrink_to_fit();
    return out;
}

const ShiftJisTable& shift_jis_table() {
    static const ShiftJisTable table = [] {
        ShiftJisTable t("SJIS");
        // glibc reads 0x5C and 0x7E as YEN SIGN and OVERLINE; in Shift_JIS they are ASCII.
        t.single[0x5C] = U'\\';
        t.single[0x7E] = U'~';
        t.finish();
        return t;
    }();
    return table;
}

const ShiftJisTable& cp932_table() {
    static const ShiftJisTable table = [] {
        ShiftJisTable t("CP932");
        // glibc refuses five single bytes that Microsoft's table maps.
        t.single[0x80] = U'\u0080';
        t.single[0xA0] = U'\uF8F0';
        t.single[0xFD] = U'\uF8F1';
        t.single[0xFE] = U'\uF8F2';
        t.single[0xFF] = U'\uF8F3';
        t.finish();
        return t;
    }();
    return table;
}

// Decodes chunk by chunk, with the bytes that need a fix-up handled between the chunks.
// `step` gives, at a character's first byte, the character's length in bytes and, for a character
// that needs a fix-up, its code point (nullopt: iconv decodes it); a length of 0 refuses the input.
template <typename Step>
std::optional<std::string> decode_with_fixups(std::string_view bytes, const char* iconv_name,
                                              Step step) {
    Iconv converter(iconv_name);
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    std::size_t chunk = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto [length, replacement] = step(bytes, i);
        if (length == 0) {
            return std::nullopt;
        }
        if (replacement) {
            if (!converter.convert(bytes.substr(chunk, i - chunk), out)) {
                return std::nullopt;
            }
            append_utf8(out, *replacement);
            chunk = i + length;
        }
        i += length;
    }
    if (!converter.convert(bytes.substr(chunk), out)) {
        return std::nullopt;
    }
    return out;
}

struct Step {
    std::size_t length;
    std::optional<char32_t> replacement;
};

std::optional<std::string> decode_euc_jp(std::string_view bytes) {
    return decode_with_fixups(bytes, "EUC-JP", [](std::string_view b, std::size_t i) -> Step {
        auto c = static_cast<unsigned char>(b[i]);
        std::size_t left = b.size() - i;
        if (c < 0x80) {
            return {1, std::nullopt};
        }
        if (c == 0x8E || (c >= 0xA1 && c <= 0xFE)) {
            return {std::min<std::size_t>(2, left), std::nullopt};
        }
        if (c == 0x8F) {
            // JIS X 0212 0x2237 is TILDE; glibc gives FULLWIDTH TILDE.
            if (left >= 3 && b[i + 1] == '\xA2' && b[i + 2] == '\xB7') {
                return {3, U'~'};
            }
            return {std::min<std::size_t>(3, left), std::nullopt};
        }
        return {0, std::nullopt};  // lone C1 bytes and 0xA0, 0xFF are not EUC-JP
    });
}

std::optional<std::string> decode_iso_2022_jp(std::string_view bytes) {
    std::string normalised;
    normalised.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\x1B') {
            normalised += bytes[i];
            continue;
        }
        std::string_view rest = bytes.substr(i + 1);
        if (starts_with(rest, "(B") || starts_with(rest, "(J") || starts_with(rest, "$@") ||
            starts_with(rest, "$B")) {
            normalised.append(bytes.substr(i, 3));
            i += 2;
        } else if (starts_with(rest, "$(B")) {
            normalised.append("\x1B$B");  // JIS X 0208 by its long designation
            i += 3;
        } else {
            return std::nullopt;
        }
    }
    std::string out;
    if (!Iconv("ISO-2022-JP").convert(normalised, out)) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

std::optional<TextBuffer> decode_strict_buffer(std::string_view bytes, std::string_view encoding) {
    auto buffer = [](std::optional<std::string> text) -> std::optional<TextBuffer> {
        if (!text) {
            return std::nullopt;
        }
        return TextBuffer(*text);
    };
    if (encoding == "utf-8-sig" || encoding == "utf-8") {
        if (encoding == "utf-8-sig" && starts_with(bytes, "\xEF\xBB\xBF")) {
            bytes.remove_prefix(3);
        }
        if (!is_valid_utf8(bytes)) {
            return std::nullopt;
        }
        return TextBuffer(bytes);
    }
    if (encoding == "shift-jis") {
        return decode_with_table(bytes, shift_jis_table());
    }
    if (encoding == "cp932") {
        return decode_with_table(bytes, cp932_table());
    }
    if (encoding == "euc-jp") {
        return buffer(decode_euc_jp(bytes));
    }
    if (encoding == "iso-2022-jp") {
        return buffer(decode_iso_2022_jp(bytes));
    }
    throw std::invalid_argument("unknown encoding: " + std::string(encoding));
}

std::optional<std::string> decode_strict(std::string_view bytes, std::string_view encoding) {
    std::optional<TextBuffer> text = decode_strict_buffer(bytes, encoding);
    if (!text) {
        return std::nullopt;
    }
    return std::string(text->view());
}

}  // namespace torvane
