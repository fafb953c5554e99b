/*
 * Lays the account summary onto a tax form's lines and writes it as CSV. kessan_sheet first copies
 * the form's lines, indexing income and expense lines by name and noting the blank lines, then
 * gives the mapping's own lines to blanks. It then walks the accounts in summary order, adding
 * each mapped amount to its line or putting it apart with a reason, and finally fills the subtotal
 * lines from the lines they add. write_kessan prints the lines, an empty row, then the amounts
 * apart.
 */
#include "core/export/kessan.h"

#include <charconv>
#include <unordered_map>

#include "core/rules/kamoku_symbols.h"
#include "core/text/number.h"

namespace torvane {

namespace {

// A share as the user wrote it: 50, 33.3.
std::string share_text(double share) {
    // Adding 0.0 turns -0 into +0, so to_chars writes "0"; on a to_chars error the share's text is
    // empty.
    share += 0.0;  // -0 is written 0
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text, share);
    return error == std::errc{} ? std::string(text, end) : std::string();
}

// Only an account that the type map puts in the group "excluded" counts; an account missing from
// the map does not.
bool is_excluded(const TypeMap& types, const std::string& account) {
    const std::string* group = types.find(account);
    return group != nullptr && *group == "excluded";
}

// Joins with 、 and no leading separator: "A" then "B" gives "A、B".
void append_account(std::string& list, const std::string& account) {
    if (!list.empty()) {
        list += "、";
    }
    list += account;
}

}  // namespace

KessanSheet kessan_sheet(const Summary& summary, const Rules& rules, const KessanFile& mapping,
                         KessanForm form) {
    const std::vector<FormLine>& form_list = form_lines(form);
    KessanSheet sheet;
    std::unordered_map<std::string, std::size_t> line_of_name;
    std::vector<std::size_t> blanks;
    for (std::size_t i = 0; i < form_list.size(); ++i) {
        const FormLine& line = form_list[i];
        sheet.lines.push_back({line.number, line.name, 0.0, ""});
        if (line.kind == FormLine::Kind::Income || line.kind == FormLine::Kind::Expense) {
            line_of_name.emplace(line.name, i);
        } else if (line.kind == FormLine::Kind::Blank) {
            blanks.push_back(i);
        }
    }
    // Lines of one's own take the blank lines in the order the mapping file first names them.
    std::unordered_map<std::string, std::size_t> own_line;
    // A repeated own-line name keeps its first blank; own lines beyond the blanks get none, so
    // their accounts later go apart as KESSAN_NO_BLANK_LINE.
    std::size_t next_blank = 0;
    for (const KessanMapping& m : mapping.mappings) {
        if (m.own_line && !own_line.contains(m.line) && next_blank < blanks.size()) {
            own_line.emplace(m.line, blanks[next_blank]);
            sheet.lines[blanks[next_blank]].name = m.line;
            ++next_blank;
        }
    }
    // emplace keeps the first mapping of an account, so later mappings of the same account are
    // ignored.
    std::unordered_map<std::string_view, const KessanMapping*> mapping_of;
    for (const KessanMapping& m : mapping.mappings) {
        mapping_of.emplace(m.account, &m);
    }

    for (const std::string& account : summary_account_order(summary)) {
        const AccountTotals& totals = summary.totals.at(account);
        const bool excluded = is_excluded(rules.types, account);
        // An excluded account contributes zero on both sides, so it feeds no line and puts nothing
        // apart.
        const double expense = excluded ? 0.0 : totals.expense;
        const double income = excluded ? 0.0 : totals.income;
        const double own_value = is_income_kamoku(account, rules.types) ? income : expense;
        auto found = mapping_of.find(account);
        if (found == mapping_of.end()) {
            if (own_value != 0.0) {
                sheet.apart.push_back({KESSAN_UNMAPPED, own_value, account});
            }
            continue;
        }
        const KessanMapping& m = *found->second;
        if (m.line == KESSAN_LEFT_OUT) {
            if (own_value != 0.0) {
                sheet.apart.push_back({KESSAN_LEFT_OUT, own_value, account});
            }
            continue;
        }
        std::size_t index = 0;
        if (m.own_line) {
            auto at = own_line.find(m.line);
            if (at == own_line.end()) {
                if (own_value != 0.0) {
                    sheet.apart.push_back({KESSAN_NO_BLANK_LINE, own_value, account});
                }
                continue;
            }
            index = at->second;
        } else {
            // at() throws std::out_of_range when the mapping names a line that is not an income or
            // expense line of this form.
            index = line_of_name.at(m.line);
        }
        // An own line sits on a Blank line, whose kind is not Income, so it is treated as an
        // expense line.
        const bool income_line = form_list[index].kind == FormLine::Kind::Income;
        const double amount = income_line ? income : expense;
        // An expense account on the income line (or an income account on an expense line) puts
        // the amount of the line's side there; its own side is kept apart, never dropped.
        if (income_line != is_income_kamoku(account, rules.types) && own_value != 0.0) {
            sheet.apart.push_back({KESSAN_OTHER_SIDE, own_value, account});
        }
        // Only a share of exactly 100 leaves the amount unscaled. Otherwise, with amount 10000 and
        // share 30, 3000 goes on the line, "account(30%)" joins its accounts and 7000 goes apart
        // as KESSAN_PRIVATE_SHARE.
        const bool whole = m.share == 100.0;
        const double business = whole ? amount : amount * m.share / 100.0;
        KessanLine& line = sheet.lines[index];
        line.amount += business;
        append_account(line.accounts, whole ? account : account + "(" + share_text(m.share) + "%)");
        if (!whole && amount - business != 0.0) {
            sheet.apart.push_back({KESSAN_PRIVATE_SHARE, amount - business, account});
        }
    }
    // Subtotals are formed after every account is placed; a subtotal that adds a later subtotal
    // still reads that one as 0.
    for (std::size_t i = 0; i < form_list.size(); ++i) {
        if (form_list[i].kind == FormLine::Kind::Subtotal) {
            double sum = 0.0;
            for (std::size_t added : form_list[i].adds) {
                sum += sheet.lines[added].amount;
            }
            sheet.lines[i].amount = sum;
        }
    }
    return sheet;
}

void write_kessan(const KessanSheet& sheet, CsvWriter& out) {
    out.write_row({"番号", "項目", "金額", "科目"});
    for (const KessanLine& line : sheet.lines) {
        out.write_row({line.number, line.name, format_amount(line.amount), line.accounts});
    }
    // The empty row separates the form's lines from the amounts apart, whose number column stays
    // empty.
    out.write_row({});
    for (const KessanApart& apart : sheet.apart) {
        out.write_row({"", apart.reason, format_amount(apart.amount), apart.account});
    }
}

}  // namespace torvane
