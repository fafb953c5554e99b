#include "core/ai/key_file.h"

#include <exception>
#include <string_view>

#include "core/text/files.h"
#include "core/text/unicode.h"

namespace torvane {

namespace {

constexpr std::string_view OPENAI_PREFIX = "OPENAI_API_KEY=";
constexpr std::string_view GEMINI_PREFIX = "GEMINI_API_KEY=";

// Applies one decoded line to the keys.
void apply_key_line(std::string_view raw, ApiKeys& keys) {
    std::string_view line = trim_view(raw);
    if (starts_with(line, OPENAI_PREFIX)) {
        keys.openai = trim(line.substr(OPENAI_PREFIX.size()));
    } else if (starts_with(line, GEMINI_PREFIX)) {
        keys.gemini = trim(line.substr(GEMINI_PREFIX.size()));
    }
}

}  // namespace

void apply_key_text(std::string_view bytes, const std::string& source, ApiKeys& keys) {
    // Line ends are single ASCII bytes, which never occur inside a UTF-8 sequence, so the bytes
    // can be cut first and each line decoded on its own.
    const std::vector<std::string> lines = split_lines(bytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!is_valid_utf8(lines[i])) {
            throw std::runtime_error("'utf-8' codec can't decode line " + std::to_string(i + 1) +
                                     " of '" + source + "': invalid byte sequence");
        }
        apply_key_line(lines[i], keys);
    }
}

KeyFileResult load_key_file(const std::filesystem::path& base, ApiKeys current) {
    KeyFileResult result{std::move(current), {}, std::nullopt};
    const std::filesystem::path path = base / "key.txt";
    if (file_is_absent(path)) {
        result.status = {"key.txtが見つかりません", Tone::Error};
        return result;
    }
    try {
        apply_key_text(read_file_bytes(path, DEFINITION_FILE_SIZE_LIMIT), path_text(path),
                       result.keys);
    } catch (const std::exception& e) {
        const std::string error = e.what();
        result.error_box = "key.txtの読み込みに失敗: " + error;
        result.status = {"key.txtの読み込みエラー: " + error, Tone::Error};
        return result;
    }
    if (!result.keys.openai.empty() || !result.keys.gemini.empty()) {
        result.status = {"APIキーを読み込みました", Tone::Success};
    } else {
        result.status = {"key.txtに有効なAPIキーが見つかりませんでした", Tone::Notice};
    }
    return result;
}

}  // namespace torvane
