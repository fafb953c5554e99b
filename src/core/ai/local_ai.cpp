#include "core/ai/local_ai.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <stdexcept>

#include "core/text/files.h"
#include "core/text/unicode.h"

namespace torvane {

namespace {

constexpr std::string_view URL_PREFIX = "LOCAL_AI_URL=";
constexpr std::string_view MODEL_PREFIX = "LOCAL_AI_MODEL=";
constexpr std::string_view KEY_PREFIX = "LOCAL_AI_KEY=";

void apply_line(std::string_view raw, LocalAiSettings& settings) {
    std::string_view line = trim_view(raw);
    if (starts_with(line, URL_PREFIX)) {
        settings.url = trim(line.substr(URL_PREFIX.size()));
    } else if (starts_with(line, MODEL_PREFIX)) {
        settings.model = trim(line.substr(MODEL_PREFIX.size()));
    } else if (starts_with(line, KEY_PREFIX)) {
        settings.key = trim(line.substr(KEY_PREFIX.size()));
    }
}

bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

// Four decimal numbers 0..255 joined by dots, nothing else: no octal, hex or short forms, and no
// leading zero, which libcurl reads as octal ("010" is 8).
std::optional<std::array<int, 4>> dotted_quad(std::string_view host) {
    std::array<int, 4> parts{};
    std::size_t part = 0;
    std::size_t digits = 0;
    int value = 0;
    for (char c : host) {
        if (c == '.') {
            if (digits == 0 || part == 3) {
                return std::nullopt;
            }
            parts[part++] = value;
            digits = 0;
            value = 0;
        } else if (c >= '0' && c <= '9') {
            if (++digits > 3 || (digits == 2 && value == 0)) {
                return std::nullopt;
            }
            value = value * 10 + (c - '0');
            if (value > 255) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || part != 3) {
        return std::nullopt;
    }
    parts[3] = value;
    return parts;
}

bool is_private_ipv4(const std::array<int, 4>& a) {
    return a[0] == 127 || a[0] == 10 || (a[0] == 172 && a[1] >= 16 && a[1] <= 31) ||
           (a[0] == 192 && a[1] == 168);
}

bool is_private_ipv6(std::string_view literal) {
    in6_addr address{};
    const std::string text(literal);
    if (::inet_pton(AF_INET6, text.c_str(), &address) != 1) {
        return false;
    }
    static constexpr unsigned char LOOPBACK[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    bool loopback = true;
    for (int i = 0; i < 16; ++i) {
        loopback = loopback && address.s6_addr[i] == LOOPBACK[i];
    }
    return loopback || (address.s6_addr[0] & 0xFE) == 0xFC;
}

bool is_localhost(std::string_view host) {
    return host.size() == 9 && starts_with_ascii_nocase(host, "localhost");
}

}  // namespace

void apply_local_ai_text(std::string_view bytes, const std::string& source,
                         LocalAiSettings& settings) {
    const std::vector<std::string> lines = split_lines(bytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!is_valid_utf8(lines[i])) {
            throw std::runtime_error("'utf-8' codec can't decode line " + std::to_string(i + 1) +
                                     " of '" + source + "': invalid byte sequence");
        }
        apply_line(lines[i], settings);
    }
}

LocalAiFileResult load_local_ai_file(const std::filesystem::path& base) {
    LocalAiFileResult result;
    const std::filesystem::path path = base / std::string(LOCAL_AI_FILE_NAME);
    if (file_is_absent(path)) {
        return result;
    }
    try {
        apply_local_ai_text(read_file_bytes(path, DEFINITION_FILE_SIZE_LIMIT), path_text(path),
                            result.settings);
    } catch (const std::exception& e) {
        result.settings = {};
        result.error = std::string("ai.txtの読み込みに失敗: ") + e.what();
    }
    return result;
}

namespace {

// The host of a URL's authority, brackets dropped; `bracketed` tells whether it had them.
// nullopt when a "[" has no "]".
std::optional<std::string_view> authority_host(std::string_view rest, bool& bracketed) {
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // A user part ("name@") comes before the host; the host is what follows its last "@".
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    bracketed = !authority.empty() && authority.front() == '[';
    if (bracketed) {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        return authority.substr(1, close - 1);
    }
    return authority.substr(0, authority.find(':'));
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Whether libcurl's host is the host the rule checked: the same name or IPv4 address, or the same
// IPv6 address however it is written.
bool same_host(std::string_view used, std::string_view checked, bool bracketed) {
    if (!bracketed) {
        return used.size() == checked.size() && starts_with_ascii_nocase(used, checked);
    }
    in6_addr a{};
    in6_addr b{};
    return ::inet_pton(AF_INET6, std::string(used).c_str(), &a) == 1 &&
           ::inet_pton(AF_INET6, std::string(checked).c_str(), &b) == 1 &&
           std::equal(std::begin(a.s6_addr), std::end(a.s6_addr), std::begin(b.s6_addr));
}

}  // namespace

bool holds_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // C0 and DEL, and C1 (U+0080..U+009F), which UTF-8 writes as C2 80..C2 9F.
        if (c < 0x20 || c == 0x7F ||
            (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
             static_cast<unsigned char>(text[i + 1]) <= 0x9F)) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> curl_url_host(std::string_view url) {
    if (url.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed) {
        return std::nullopt;
    }
    const std::string text(url);
    if (curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    char* host = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr) {
        return std::nullopt;
    }
    std::string result(host);
    curl_free(host);
    if (result.size() >= 2 && result.front() == '[' && result.back() == ']') {
        result = result.substr(1, result.size() - 2);
    }
    return result;
}

std::optional<std::string> local_ai_url_error(std::string_view url) {
    // libcurl stops reading at a NUL, and a line break or other control character has no place in
    // an address: the text checked must be the text used.
    if (holds_control_character(url)) {
        return "LOCAL_AI_URLに制御文字が含まれています";
    }
    bool plain = false;
    std::string_view rest;
    if (starts_with_ascii_nocase(url, "https://")) {
        rest = url.substr(8);
    } else if (starts_with_ascii_nocase(url, "http://")) {
        plain = true;
        rest = url.substr(7);
    } else {
        return "LOCAL_AI_URLはhttp://またはhttps://で始めてください";
    }
    // The request goes to the base with "/chat/completions" added, which after a query or a
    // fragment would not be the path at all.
    if (url.find_first_of("?#") != std::string_view::npos) {
        return "LOCAL_AI_URLに?や#は使えません";
    }
    bool bracketed = false;
    std::optional<std::string_view> host = authority_host(rest, bracketed);
    if (!host) {
        return "LOCAL_AI_URLのホストが正しくありません";
    }
    if (host->empty()) {
        return "LOCAL_AI_URLにホストがありません";
    }
    // What counts is the host libcurl connects to: it must read the URL, and for plain http:// read
    // the very host checked below.
    const std::optional<std::string> used = curl_url_host(url);
    if (!used || used->empty()) {
        return "LOCAL_AI_URLを読み取れません";
    }
    if (!plain) {
        return std::nullopt;
    }
    const bool private_host =
        bracketed
            ? is_private_ipv6(*host)
            : is_localhost(*host) || (dotted_quad(*host) && is_private_ipv4(*dotted_quad(*host)));
    if (!private_host) {
        return "http://"
               "はこのマシンかプライベートネットワークのアドレスにだけ使えます。それ以外はhttps://"
               "にしてください: " +
               std::string(*host);
    }
    if (!same_host(*used, *host, bracketed)) {
        return "LOCAL_AI_URLのホストが正しくありません";
    }
    return std::nullopt;
}

std::optional<std::string> local_ai_settings_error(const LocalAiSettings& settings) {
    if (std::optional<std::string> error = local_ai_url_error(settings.url)) {
        return error;
    }
    // The key goes into a request header, where a line break would start a header of its own.
    if (holds_control_character(settings.key)) {
        return "LOCAL_AI_KEYに制御文字が含まれています";
    }
    return std::nullopt;
}

std::string url_host(std::string_view url) {
    return curl_url_host(url).value_or("");
}

std::string local_model_entry(const LocalAiSettings& settings) {
    return std::string(LOCAL_MODEL_ENTRY_PREFIX) + settings.model;
}

std::string local_chat_completions_url(std::string_view url) {
    while (!url.empty() && url.back() == '/') {
        url.remove_suffix(1);
    }
    return std::string(url) + "/chat/completions";
}

}  // namespace torvane
