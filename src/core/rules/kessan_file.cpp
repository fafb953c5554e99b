#include "core/rules/kessan_file.h"

#include <algorithm>
#include <unordered_set>

#include "core/text/files.h"
#include "core/text/number.h"
#include "core/text/unicode.h"

namespace torvane {

namespace {

// ① to ⑳ are U+2460 to U+2473, ㉑ to ㉟ U+3251 to U+325F.
std::string circled(int n) {
    std::string out;
    append_utf8(out, n <= 20 ? static_cast<char32_t>(0x2460 + n - 1)
                             : static_cast<char32_t>(0x3251 + n - 21));
    return out;
}

using Kind = FormLine::Kind;

// 青色申告決算書(一般用), 損益計算書: ① 売上(収入)金額, the expenses ⑧ to ㉛ with the blank
// lines ㉕ to ㉚, and their total ㉜ 計.
std::vector<FormLine> aoiro_lines() {
    std::vector<FormLine> lines;
    lines.push_back({circled(1), KESSAN_INCOME_LINE, Kind::Income});
    const char* const expenses[] = {
        "租税公課",   "荷造運賃",   "水道光熱費", "旅費交通費", "通信費",     "広告宣伝費",
        "接待交際費", "損害保険料", "修繕費",     "消耗品費",   "減価償却費", "福利厚生費",
        "給料賃金",   "外注工賃",   "利子割引料", "地代家賃",   "貸倒金"};
    int number = 8;
    for (const char* name : expenses) {
        lines.push_back({circled(number++), name, Kind::Expense});
    }
    while (number <= 30) {
        lines.push_back({circled(number++), "", Kind::Blank});
    }
    lines.push_back({circled(number++), "雑費", Kind::Expense});
    FormLine total{circled(number), "計", Kind::Subtotal};
    for (std::size_t i = 1; i < lines.size(); ++i) {
        total.adds.push_back(i);
    }
    lines.push_back(std::move(total));
    return lines;
}

// 収支内訳書(一般用): ① 売上(収入)金額, the expenses ⑪ to ⑯, the other expenses イ to カ with
// the blank lines ヲ and ワ, their subtotal ⑰ and the expense total ⑱ 経費計.
std::vector<FormLine> shushi_lines() {
    std::vector<FormLine> lines;
    lines.push_back({circled(1), KESSAN_INCOME_LINE, Kind::Income});
    const char* const main_expenses[] = {"給料賃金", "外注工賃", "減価償却費",
                                         "貸倒金",   "地代家賃", "利子割引料"};
    int number = 11;
    for (const char* name : main_expenses) {
        lines.push_back({circled(number++), name, Kind::Expense});
    }
    const std::size_t other_start = lines.size();
    const std::pair<const char*, const char*> others[] = {
        {"イ", "租税公課"}, {"ロ", "荷造運賃"},   {"ハ", "水道光熱費"}, {"ニ", "旅費交通費"},
        {"ホ", "通信費"},   {"ヘ", "広告宣伝費"}, {"ト", "接待交際費"}, {"チ", "損害保険料"},
        {"リ", "修繕費"},   {"ヌ", "消耗品費"},   {"ル", "福利厚生費"}, {"ヲ", ""},
        {"ワ", ""},         {"カ", "雑費"}};
    for (const auto& [mark, name] : others) {
        lines.push_back({mark, name, *name == '\0' ? Kind::Blank : Kind::Expense});
    }
    FormLine subtotal{circled(number++), "小計", Kind::Subtotal};
    for (std::size_t i = other_start; i < lines.size(); ++i) {
        subtotal.adds.push_back(i);
    }
    FormLine total{circled(number), "経費計", Kind::Subtotal};
    for (std::size_t i = 1; i < lines.size(); ++i) {
        total.adds.push_back(i);
    }
    lines.push_back(std::move(subtotal));
    lines.push_back(std::move(total));
    return lines;
}

std::string numbered(std::size_t line_number, std::string_view text) {
    return std::to_string(line_number) + "行目: " + std::string(text);
}

// The number of a share as it is written on a form: digits (ASCII or full-width), then at most
// two decimals after a point, with a minus sign allowed so that a negative share is reported as
// out of range. Its value, or nullopt for anything else (an exponent, a third decimal, "+").
std::optional<double> plain_share_number(std::string_view text) {
    std::string ascii;
    bool negative = false;
    if (starts_with(text, "-")) {
        negative = true;
        text.remove_prefix(1);
    }
    std::size_t digits = 0;
    std::size_t decimals = 0;
    bool point = false;
    while (!text.empty()) {
        char c = 0;
        if (text.front() >= '0' && text.front() <= '9') {
            c = text.front();
            text.remove_prefix(1);
        } else if (starts_with(text, "０") || starts_with(text, "１") || starts_with(text, "２") ||
                   starts_with(text, "３") || starts_with(text, "４") || starts_with(text, "５") ||
                   starts_with(text, "６") || starts_with(text, "７") || starts_with(text, "８") ||
                   starts_with(text, "９")) {
            // U+FF10 to U+FF19: EF BC 90 to EF BC 99.
            c = static_cast<char>('0' + (static_cast<unsigned char>(text[2]) - 0x90));
            text.remove_prefix(3);
        } else if (!point && digits > 0 && (starts_with(text, ".") || starts_with(text, "．"))) {
            point = true;
            ascii += '.';
            text.remove_prefix(text.front() == '.' ? 1 : std::string_view("．").size());
            continue;
        } else {
            return std::nullopt;
        }
        ascii += c;
        (point ? decimals : digits) += 1;
    }
    if (digits == 0 || (point && decimals == 0) || decimals > 2) {
        return std::nullopt;
    }
    std::optional<double> value = parse_decimal(ascii);
    if (!value) {
        return std::nullopt;
    }
    // -0 is 0: a share is never printed "-0%".
    return negative && *value != 0.0 ? -*value : *value;
}

// The share text of "50%" or "50％" (what stands before the percent sign), or nullopt without a
// percent sign.
std::optional<std::string_view> share_number_text(std::string_view text) {
    for (std::string_view percent : {std::string_view("%"), std::string_view("％")}) {
        if (ends_with(text, percent)) {
            return trim_view(text.substr(0, text.size() - percent.size()));
        }
    }
    return std::nullopt;
}

// Splits at the last ASCII or full-width colon: (before, after), or nullopt without one.
std::optional<std::pair<std::string_view, std::string_view>> split_last_colon(
    std::string_view text) {
    const std::size_t ascii = text.rfind(':');
    const std::size_t wide = text.rfind("：");
    std::size_t at = std::string_view::npos;
    std::size_t width = 0;
    if (ascii != std::string_view::npos && (wide == std::string_view::npos || ascii > wide)) {
        at = ascii;
        width = 1;
    } else if (wide != std::string_view::npos) {
        at = wide;
        width = std::string_view("：").size();
    }
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    return std::pair{text.substr(0, at), text.substr(at + width)};
}

// A line of one's own is written in brackets, ASCII or full-width: (新聞図書費).
std::optional<std::string_view> own_line_name(std::string_view line) {
    for (const auto& [open, close] : {std::pair<std::string_view, std::string_view>{"(", ")"},
                                      std::pair<std::string_view, std::string_view>{"（", "）"}}) {
        if (starts_with(line, open) && ends_with(line, close) &&
            line.size() >= open.size() + close.size()) {
            return trim_view(line.substr(open.size(), line.size() - open.size() - close.size()));
        }
    }
    return std::nullopt;
}

}  // namespace

const std::vector<FormLine>& form_lines(KessanForm form) {
    static const std::vector<FormLine> AOIRO = aoiro_lines();
    static const std::vector<FormLine> SHUSHI = shushi_lines();
    return form == KessanForm::Aoiro ? AOIRO : SHUSHI;
}

bool is_printed_line(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    for (KessanForm form : {KessanForm::Aoiro, KessanForm::Shushi}) {
        for (const FormLine& line : form_lines(form)) {
            if ((line.kind == Kind::Expense || line.kind == Kind::Income) && line.name == name) {
                return true;
            }
        }
    }
    return false;
}

KessanFile parse_kessan_text(std::string_view text) {
    KessanFile file;
    std::unordered_set<std::string> accounts;
    std::size_t line_number = 0;
    for_each_line(text, [&](std::string_view raw) {
        ++line_number;
        std::string_view line = trim_view(raw);
        if (line.empty() || line.front() == '#') {
            return;
        }
        // Brackets around the mapping, or none.
        const bool opens = starts_with(line, "[");
        const bool closes = ends_with(line, "]");
        if (opens && closes && line.size() >= 2) {
            line = line.substr(1, line.size() - 2);
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || opens != closes) {
            file.problems.push_back(
                {line_number, numbered(line_number, "読めない行です: " + std::string(line))});
            return;
        }
        KessanMapping mapping;
        mapping.line_number = line_number;
        mapping.account = trim(line.substr(0, equals));
        std::string_view target = trim_view(line.substr(equals + 1));
        if (auto parts = split_last_colon(target)) {
            const std::string_view written = trim_view(parts->second);
            const std::optional<std::string_view> number = share_number_text(written);
            const std::optional<double> share = number ? plain_share_number(*number) : std::nullopt;
            if (!share) {
                // A number the decimal syntax reads (1e-320, 33.333, +50) but a form does not
                // take: said so, rather than computed with a share nobody meant.
                const bool number_like = number && parse_decimal(*number).has_value();
                file.problems.push_back(
                    {line_number,
                     numbered(line_number,
                              std::string(number_like ? "按分は小数第2位までの数で書いてください: "
                                                      : "按分が読めません: ") +
                                  std::string(written))});
                return;
            }
            if (!(*share >= 0.0 && *share <= 100.0)) {
                file.problems.push_back(
                    {line_number,
                     numbered(line_number,
                              "按分が0〜100%の外です: " + std::string(trim_view(parts->second)))});
                return;
            }
            mapping.share = *share;
            target = trim_view(parts->first);
        }
        if (mapping.account.empty() || target.empty()) {
            file.problems.push_back(
                {line_number, numbered(line_number, "読めない行です: " + std::string(line))});
            return;
        }
        if (std::optional<std::string_view> own = own_line_name(target)) {
            if (own->empty()) {
                file.problems.push_back(
                    {line_number, numbered(line_number, "読めない行です: " + std::string(line))});
                return;
            }
            mapping.line = std::string(*own);
            mapping.own_line = true;
        } else {
            mapping.line = std::string(target);
            // The income line is found also with full-width brackets.
            if (mapping.line == "売上（収入）金額") {
                mapping.line = KESSAN_INCOME_LINE;
            }
            if (mapping.line != KESSAN_LEFT_OUT && !is_printed_line(mapping.line)) {
                file.problems.push_back(
                    {line_number, numbered(line_number, "決算書にない項目です: " + mapping.line)});
                return;
            }
        }
        if (!accounts.insert(mapping.account).second) {
            file.problems.push_back(
                {line_number,
                 numbered(line_number, "科目「" + mapping.account + "」は先の行で指定済みです")});
            return;
        }
        file.mappings.push_back(std::move(mapping));
    });
    return file;
}

std::optional<KessanFile> load_kessan_file(const std::filesystem::path& base) {
    const std::filesystem::path path = base / KESSAN_FILE_NAME;
    if (file_is_absent(path)) {
        return std::nullopt;
    }
    return parse_kessan_text(read_utf8_file(path));
}

std::vector<LintFinding> lint_kessan_file(const std::filesystem::path& base, const Rules& rules) {
    std::vector<LintFinding> out;
    std::optional<KessanFile> file;
    try {
        file = load_kessan_file(base);
    } catch (const std::exception& e) {
        out.push_back({LintKind::KessanMapping,
                       std::string(KESSAN_FILE_NAME) + ": 読み込めません: " + e.what()});
        return out;
    }
    if (!file) {
        return out;
    }
    std::vector<KessanProblem> problems = file->problems;
    for (const KessanMapping& mapping : file->mappings) {
        if (mapping.account != UNCLASSIFIED && !rules.kamoku_data.contains(mapping.account) &&
            !rules.symbols.contains(mapping.account) && !rules.types.contains(mapping.account)) {
            problems.push_back(
                {mapping.line_number,
                 numbered(mapping.line_number, "知らない科目です: " + mapping.account)});
        }
    }
    std::stable_sort(problems.begin(), problems.end(),
                     [](const KessanProblem& a, const KessanProblem& b) {
                         return a.line_number < b.line_number;
                     });
    for (const KessanProblem& problem : problems) {
        out.push_back(
            {LintKind::KessanMapping, std::string(KESSAN_FILE_NAME) + ": " + problem.text});
    }
    return out;
}

}  // namespace torvane
