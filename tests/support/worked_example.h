// The worked example the summary is checked against in the core, batch tool and window tests:
// its rules file and the summary file its statement gives with them. The statement itself is
// spelled out by each test in the form that test feeds in.
#pragma once

#include <string>

namespace torvane::testing {

inline const std::string WORKED_EXAMPLE_KAMOKU =
    "[食費=コンビニ]\n[水道光熱費=電力]\n[売上高=ABC]\n[カード引落=カード]\n";

inline const std::string WORKED_EXAMPLE_SUMMARY_CSV =
    "\xEF\xBB\xBF"
    "科目,支出合計,収入合計,集計外,備考\r\n"
    "カード引落,0,0,30000,（集計外）\r\n"
    "売上高,0,50000,0,\r\n"
    "水道光熱費,8000,0,0,\r\n"
    "食費,\"1,550.50\",200,0,\r\n"
    "未分類,500,0,0,\r\n"
    "\r\n"
    "総合計,\"10,050.50\",50200,30000,\r\n";

}  // namespace torvane::testing
