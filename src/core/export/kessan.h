// The account summary laid out on the lines of a tax-return form (青色申告決算書 or 収支内訳書,
// 一般用) by the mapping of kessan.txt: each line's amount after the business shares, the
// accounts that fed it; then, apart, the private shares, the accounts left out of the form and
// the accounts no mapping names (never folded into 雑費).
#pragma once

#include <string>
#include <vector>

#include "core/export/summary.h"
#include "core/rules/kessan_file.h"
#include "core/rules/types.h"
#include "core/text/csv_writer.h"

namespace torvane {

struct KessanLine {
    std::string number;    // as printed
    std::string name;      // the printed name, the own line's name, or "" for an unused blank
    double amount = 0.0;   // after the business shares
    std::string accounts;  // the accounts that fed it, in the summary's order, 、-separated
};

// An amount kept off the form lines, with the reason: KESSAN_PRIVATE_SHARE, KESSAN_LEFT_OUT,
// KESSAN_UNMAPPED, KESSAN_NO_BLANK_LINE or KESSAN_OTHER_SIDE.
struct KessanApart {
    std::string reason;
    double amount = 0.0;
    std::string account;
};

inline const std::string KESSAN_PRIVATE_SHARE = "家事分";
inline const std::string KESSAN_UNMAPPED = "対応なし";
inline const std::string KESSAN_NO_BLANK_LINE = "空欄の行が足りません";
// An expense account mapped to the income line, or an income account to an expense line.
inline const std::string KESSAN_OTHER_SIDE = "収支が逆の対応";

struct KessanSheet {
    std::vector<KessanLine> lines;  // the form's lines in printed order
    std::vector<KessanApart> apart;
};

// Expense lines take an account's 支出合計, the income line its 収入合計, both as the summary
// writes them (an excluded account's amounts are on neither); an account mapped to a line of the
// other side has its own total (支出合計 of an expense account) apart as KESSAN_OTHER_SIDE. So the
// form's total and the amounts apart of the expense accounts add up to the expense total. A line of
// one's own goes to the form's next blank line, in the order the mapping file names them.
KessanSheet kessan_sheet(const Summary& summary, const Rules& rules, const KessanFile& mapping,
                         KessanForm form);

// Writes 番号, 項目, 金額, 科目; the form's lines; an empty row; the amounts kept apart. Throws
// std::domain_error on an infinite or NaN amount.
void write_kessan(const KessanSheet& sheet, CsvWriter& out);

}  // namespace torvane
