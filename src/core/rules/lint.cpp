#include "core/rules/lint.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "core/rules/classify.h"
#include "core/rules/kamoku_file.h"
#include "core/rules/kamoku_symbols.h"
#include "core/rules/keyword_files.h"
#include "core/rules/rule_index.h"
#include "core/text/files.h"
#include "core/text/quoting.h"
#include "core/text/unicode.h"

namespace torvane {

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

std::string named(std::string_view account, std::string_view pattern) {
    return "科目" + bracketed(account) + "のパターン" + bracketed(pattern);
}

// A 64-bit set of the characters a text holds (hashed): a text can only contain another when it
// holds every bit of the other's signature.
std::uint64_t signature_of(std::string_view form) {
    std::uint64_t signature = 0;
    std::size_t pos = 0;
    while (pos < form.size()) {
        char32_t cp = next_code_point(form, pos);
        signature |= std::uint64_t{1} << ((static_cast<std::uint32_t>(cp) * 2654435761u) >> 26);
    }
    return signature;
}

// One pattern of the rule map, with its account's position in map order.
struct Entry {
    std::size_t account;
    const std::string* account_name;
    const std::string* text;
    std::string form;    // matching form
    bool first_of_text;  // no earlier pattern, in any account, has the same text
};

std::vector<Entry> entries_of(const KamokuData& kamoku_data) {
    std::vector<Entry> entries;
    std::unordered_set<std::string_view> seen;
    std::size_t account = 0;
    for (const auto& [name, patterns] : kamoku_data) {
        for (const auto& pattern : patterns) {
            entries.push_back(
                {account, &name, &pattern, matching_form(pattern), seen.insert(pattern).second});
        }
        ++account;
    }
    return entries;
}

void find_duplicates(const std::vector<Entry>& entries, std::vector<LintFinding>& out) {
    // Text -> the account of its first occurrence; (account, text) pairs already reported.
    std::unordered_map<std::string_view, std::size_t> first;
    std::unordered_set<std::string> reported;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        auto [it, inserted] = first.emplace(*e.text, i);
        if (inserted) {
            continue;
        }
        const Entry& earlier = entries[it->second];
        std::string pair_key = std::to_string(e.account) + '\n' + *e.text;
        if (!reported.insert(pair_key).second) {
            continue;
        }
        if (earlier.account == e.account) {
            out.push_back({LintKind::DuplicatePattern,
                           named(*e.account_name, *e.text) + ": 同じ科目に重ねて書かれています"});
        } else {
            out.push_back({LintKind::DuplicatePattern,
                           named(*e.account_name, *e.text) + ": 先の科目" +
                               bracketed(*earlier.account_name) +
                               "に同じパターンがあり、こちらは決め手になりません"});
        }
    }
}

// Containment between patterns of different accounts, through an index of all matching forms:
// linear in the length of the forms. Entries stand in map order, so the first form the index
// finds for a pattern is from an earlier account whenever any such form qualifies.
void find_containment(const std::vector<Entry>& entries, std::vector<LintFinding>& out) {
    std::vector<std::size_t> live;  // first occurrences with a non-empty form, in map order
    // Entry i is pattern i of the index; an entry that is not live has no form there.
    std::string forms;
    std::vector<std::uint32_t> ends;
    ends.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].first_of_text && !entries[i].form.empty()) {
            live.push_back(i);
            forms += entries[i].form;
        }
        ends.push_back(static_cast<std::uint32_t>(forms.size()));
    }
    const RuleIndex index(std::move(forms), std::move(ends));

    // P contains an earlier account's Q (equal forms included): the earliest such Q.
    for (std::size_t p : live) {
        const Entry& pe = entries[p];
        const std::uint32_t q = index.find(pe.form).inside_text;
        if (q != RuleIndex::NONE && entries[q].account < pe.account) {
            const Entry& qe = entries[q];
            out.push_back({LintKind::ContainsEarlier,
                           named(*pe.account_name, *pe.text) + ": 先の" +
                               named(*qe.account_name, *qe.text) + "を含むため、これを含む店名は" +
                               bracketed(*qe.account_name) + "に分類されます"});
        }
    }

    // P is a proper part of an earlier account's Q: the earliest such Q.
    std::vector<std::size_t> contained_in(entries.size(), entries.size());
    for (std::size_t p : live) {
        const std::uint32_t q = index.first_holding_longer(entries[p].form);
        if (q != RuleIndex::NONE && entries[q].account < entries[p].account) {
            contained_in[p] = q;
        }
    }
    for (std::size_t p : live) {
        if (contained_in[p] == entries.size()) {
            continue;
        }
        const Entry& pe = entries[p];
        const Entry& q = entries[contained_in[p]];
        out.push_back({LintKind::ContainedInEarlier, named(*pe.account_name, *pe.text) + ": 先の" +
                                                         named(*q.account_name, *q.text) +
                                                         "に含まれるため、これに含まれる店名は" +
                                                         bracketed(*q.account_name) +
                                                         "に分類されます"});
    }
}

}  // namespace

std::string_view lint_heading(LintKind kind) {
    switch (kind) {
        case LintKind::DuplicatePattern:
            return "重複したパターン";
        case LintKind::ContainsEarlier:
            return "先の科目のパターンを含むパターン";
        case LintKind::ContainedInEarlier:
            return "先の科目のパターンに含まれるパターン";
        case LintKind::ShortPattern:
            return "短いパターン（1〜2文字）";
        case LintKind::EmptyMatchingForm:
            return "空白と「{」を除くと空になるパターン";
        case LintKind::EmptyAccountName:
            return "名前が空の科目";
        case LintKind::ByteOrderMark:
            return "BOM（バイト順マーク）で始まる定義ファイル";
        case LintKind::UnmatchedPattern:
            return "明細のどの店名にも一致しないパターン";
        case LintKind::AmbiguousShop:
            return "複数の科目に一致する店名";
        case LintKind::KessanMapping:
            return "決算書の対応（kessan.txt）の問題";
        case LintKind::LayoutFile:
            return "明細形式の表（layouts.txt）の問題";
        case LintKind::StatementReading:
            return "明細の読み方";
    }
    return {};
}

std::vector<LintFinding> lint_rules(const KamokuData& kamoku_data) {
    std::vector<LintFinding> out;
    const std::vector<Entry> entries = entries_of(kamoku_data);
    find_duplicates(entries, out);
    find_containment(entries, out);
    for (const Entry& e : entries) {
        if (!e.first_of_text) {
            continue;
        }
        if (e.form.empty()) {
            out.push_back({LintKind::EmptyMatchingForm,
                           named(*e.account_name, *e.text) +
                               ": 空白と「{」を除くと空になり、どの店名にも一致しません"});
            continue;
        }
        std::size_t length = count_code_points(e.form);
        if (length <= 2) {
            out.push_back({LintKind::ShortPattern,
                           named(*e.account_name, *e.text) + ": " + std::to_string(length) +
                               "文字だけのため、これを含む多くの店名が一致します"});
        }
    }
    for (const auto& [name, patterns] : kamoku_data) {
        if (name.empty()) {
            out.push_back({LintKind::EmptyAccountName, "科目「」: 科目名が空です（パターン " +
                                                           std::to_string(patterns.size()) +
                                                           " 個）"});
        }
    }
    return out;
}

std::vector<LintFinding> lint_byte_order_marks(const std::filesystem::path& base) {
    struct File {
        std::string_view name;
        std::string_view first_line_as;
    };
    const File files[] = {{KAMOKU_FILE_NAME, "規則"},
                          {KAMOKU_SET_FILE_NAME, "グループ"},
                          {SHOP_KEYWORDS_FILE_NAME, "キーワード"},
                          {TOTALLING_FILE_NAME, "セクション"}};
    std::vector<LintFinding> out;
    for (const File& file : files) {
        std::string bytes;
        try {
            bytes = read_file_bytes(base / file.name, DEFINITION_FILE_SIZE_LIMIT);
        } catch (const std::exception&) {
            continue;
        }
        if (!starts_with(bytes, BYTE_ORDER_MARK)) {
            continue;
        }
        std::string_view rest = std::string_view(bytes).substr(BYTE_ORDER_MARK.size());
        std::string_view line = trim_view(rest.substr(0, rest.find_first_of("\r\n")));
        std::string shown = is_valid_utf8(line) ? bracketed(line) : std::string();
        out.push_back({LintKind::ByteOrderMark,
                       std::string(file.name) + ": 先頭に BOM があるため、1行目" + shown + "は" +
                           std::string(file.first_line_as) + "として読まれません"});
    }
    return out;
}

std::vector<LintFinding> lint_shop_names(const KamokuData& kamoku_data,
                                         const std::vector<std::string>& shop_names) {
    const std::vector<Entry> entries = entries_of(kamoku_data);
    std::vector<std::uint64_t> signatures(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        signatures[i] = signature_of(entries[i].form);
    }
    std::vector<bool> matched(entries.size(), false);
    std::vector<LintFinding> out;
    std::unordered_set<std::string_view> seen;
    for (const auto& shop : shop_names) {
        if (shop.empty() || !seen.insert(shop).second) {
            continue;
        }
        const std::string form = matching_form(shop);
        if (form.empty()) {
            continue;
        }
        const std::uint64_t signature = signature_of(form);
        std::vector<const std::string*> accounts;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            if (e.form.empty()) {
                continue;
            }
            bool found =
                e.form.size() <= form.size()
                    ? (signatures[i] & ~signature) == 0 && form.find(e.form) != std::string::npos
                    : (signature & ~signatures[i]) == 0 && e.form.find(form) != std::string::npos;
            if (!found) {
                continue;
            }
            matched[i] = true;
            if (accounts.empty() || accounts.back() != e.account_name) {
                accounts.push_back(e.account_name);
            }
        }
        if (accounts.size() > 1) {
            std::string text = "店名" + bracketed(shop) + ": ";
            for (std::size_t i = 0; i < accounts.size(); ++i) {
                text += (i > 0 ? "、" : "") + bracketed(*accounts[i]);
            }
            text += "に一致（採用: " + bracketed(*accounts.front()) + "）";
            out.push_back({LintKind::AmbiguousShop, std::move(text)});
        }
    }
    std::vector<LintFinding> unmatched;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (e.first_of_text && !e.form.empty() && !matched[i]) {
            unmatched.push_back({LintKind::UnmatchedPattern,
                                 named(*e.account_name, *e.text) + ": どの店名にも一致しません"});
        }
    }
    unmatched.insert(unmatched.end(), std::make_move_iterator(out.begin()),
                     std::make_move_iterator(out.end()));
    return unmatched;
}

std::vector<LintFinding> lint_layout_file(const LayoutTable& layouts) {
    std::vector<LintFinding> out;
    for (const LayoutProblem& problem : layouts.problems) {
        out.push_back(
            {LintKind::LayoutFile, std::to_string(problem.line) + "行目: " + problem.text});
    }
    return out;
}

std::string format_lint_report(const std::vector<LintFinding>& findings) {
    if (findings.empty()) {
        return "指摘事項はありません\n";
    }
    std::string out;
    for (int k = 0; k <= static_cast<int>(LintKind::StatementReading); ++k) {
        const LintKind kind = static_cast<LintKind>(k);
        auto count = static_cast<std::size_t>(
            std::count_if(findings.begin(), findings.end(),
                          [&](const LintFinding& f) { return f.kind == kind; }));
        if (count == 0) {
            continue;
        }
        if (!out.empty()) {
            out += '\n';
        }
        out += "■ " + std::string(lint_heading(kind)) + "（" + std::to_string(count) + "件）\n";
        for (const LintFinding& f : findings) {
            if (f.kind == kind) {
                out += "  " + f.text + "\n";
            }
        }
    }
    return out;
}

}  // namespace torvane
