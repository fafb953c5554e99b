#include "core/ai/kamoku_append.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <vector>

#include "core/report.h"
#include "core/rules/kamoku_file.h"
#include "core/rules/kamoku_lock.h"
#include "core/text/files.h"
#include "core/text/safe_write.h"
#include "core/text/unicode.h"

namespace torvane {

namespace {

constexpr std::string_view HEADER_LINE = "# Torvane 科目定義ファイル";

bool has_line_break(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// A control character other than the tab, which the reader keeps inside a pattern and the
// matching leaves out: C0 (NUL included), DEL and C1 (U+0080 to U+009F, "\xC2\x80" to "\xC2\x9F").
bool has_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t') || c == 0x7F) {
            return true;
        }
        if (c == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                return true;
            }
        }
    }
    return false;
}

// The form the coverage test compares: ASCII spaces and "{" removed, nothing else.
std::string coverage_form(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != ' ' && c != '{') {
            out += c;
        }
    }
    return out;
}

bool is_covered(std::string_view shop, const std::vector<std::string>* patterns) {
    if (patterns == nullptr) {
        return false;
    }
    const std::string s = coverage_form(shop);
    if (s.empty()) {
        return false;
    }
    for (const auto& pattern : *patterns) {
        const std::string p = coverage_form(pattern);
        if (!p.empty() && (s.find(p) != std::string::npos || p.find(s) != std::string::npos)) {
            return true;
        }
    }
    return false;
}

std::string join_shops(const std::vector<std::string>& shops) {
    std::string out;
    for (std::size_t i = 0; i < shops.size(); ++i) {
        out += (i > 0 ? ":" : "") + shops[i];
    }
    return out;
}

}  // namespace

std::optional<std::string> pair_refusal_reason(std::string_view shop,
                                               const nlohmann::ordered_json& value) {
    if (!value.is_string()) {
        return "科目名が文字列ではないため追加できません";
    }
    const std::string& account = value.get_ref<const std::string&>();
    if (has_line_break(shop) || has_line_break(account)) {
        return "改行を含むため追加できません";
    }
    if (has_control_character(shop) || has_control_character(account)) {
        return "制御文字を含むため追加できません";
    }
    // The rule line is "[{account}={shop}:{shop}...]": the reader splits the patterns at ":",
    // trims them and takes the line's closing brackets off the last one, and cuts the account at
    // the first "=" and takes brackets off its ends (the tidied form writes it inside brackets).
    if (shop.find(':') != std::string_view::npos) {
        return "店名に「:」を含むため追加できません";
    }
    if (trim(shop).empty()) {
        return "店名が空のため追加できません";
    }
    if (ends_with(trim_view(shop), "]")) {
        return "店名が「]」で終わるため追加できません";
    }
    for (const char* refused : {"=", "[", "]", ":"}) {
        if (account.find(refused) != std::string::npos) {
            return std::string("科目名に「") + refused + "」を含むため追加できません";
        }
    }
    if (trim(account).empty()) {
        return "科目名が空のため追加できません";
    }
    return std::nullopt;
}

std::string format_ai_timestamp(const std::tm& local) {
    char buffer[32];
    std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", &local);
    return std::string(buffer, n);
}

std::string format_ai_timestamp(TimePoint when) {
    return format_ai_timestamp(local_tm(when));
}

void add_shops_to_kamoku_file(const std::filesystem::path& base, const Classifications& approved,
                              const KamokuData& kamoku_data, const Clock& clock, std::ostream& out,
                              RuleFileChange* change) {
    const std::filesystem::path path = base / KAMOKU_FILE_NAME;
    const std::filesystem::path backup = base / KAMOKU_BACKUP_FILE_NAME;

    // Held until the rewritten file is in place: a second program appending at the same moment
    // reads the file only after this one has written it.
    std::optional<KamokuFileLock> lock;
    try {
        lock.emplace(base);
    } catch (const std::exception& e) {
        throw CommandError(e.what());
    }
    std::string kept;
    bool backup_written = false;
    if (!file_is_absent(path)) {
        try {
            kept = read_utf8_file(path);
        } catch (const std::exception& e) {
            throw CommandError(e.what());
        }
        if (change != nullptr) {
            change->before = kept;
            change->after = kept;
        }
        try {
            write_file_safely(backup, kept, out, path);
            backup_written = true;
        } catch (const std::exception& e) {
            out << "警告: バックアップファイルの作成に失敗: " << e.what() << "\n";
        }
    } else {
        const std::string header = std::string(HEADER_LINE) + "\n";
        try {
            write_file_safely(path, header, out);
        } catch (const std::exception& e) {
            throw CommandError(e.what());
        }
        if (change != nullptr) {
            change->after = header;
        }
        kept = header + "\n";
    }

    // Account -> shops still to write. An account takes its place at its first approved pair,
    // whether or not that shop is then dropped; accounts left without shops go afterwards.
    OrderedMap<std::string, std::vector<std::string>> all_groups;
    for (const auto& [shop, value] : approved) {
        std::vector<std::string>* group =
            value.is_string() ? &all_groups[value.get_ref<const std::string&>()] : nullptr;
        if (auto reason = pair_refusal_reason(shop, value)) {
            out << "警告: 追加できない項目をスキップしました: " << *reason << "\n";
            continue;
        }
        const std::string& account = value.get_ref<const std::string&>();
        if (!is_covered(shop, kamoku_data.find(account))) {
            group->push_back(shop);
        }
    }
    OrderedMap<std::string, std::vector<std::string>> groups;
    for (auto& [account, shops] : all_groups) {
        if (!shops.empty()) {
            groups.set(account, std::move(shops));
        }
    }
    if (groups.empty()) {
        out << "kamoku."
               "txtへの新規追加はありません（既存のルールでカバー済み、または承認されませんで"
               "した）\n";
        return;
    }

    // An existing last line without its line feed gets one, so exactly one empty line stands
    // before the comment line (a lone CR at the end would otherwise join the block's first LF).
    if (!kept.empty() && kept.back() != '\n') {
        kept += '\n';
    }
    kept += "\n# --- AIによる自動追加 (" + format_ai_timestamp(clock()) + ") ---\n";
    for (const auto& [account, shops] : groups) {
        kept += "[" + account + "=" + join_shops(shops) + "]\n";
    }
    try {
        write_file_safely(path, kept, out);
    } catch (const std::exception& e) {
        throw CommandError(e.what());
    }
    if (change != nullptr) {
        change->after = std::move(kept);
    }
    out << "✓ kamoku.txtを更新しました（バックアップ: "
        << (backup_written ? path_text(backup) : std::string("なし")) << "）\n";
}

}  // namespace torvane
