// The window's own texts: titles, labels, prompts, filters and widths of its dialogs and boxes,
// menus and status lines of the window's commands; the core returns data and messages only.
// One home, so that a text is written once and found in one place.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace torvane {

// The 編集 menu, after ファイル.
inline constexpr std::string_view EDIT_MENU = "編集";
inline constexpr std::string_view UNDO_ACTION = "元に戻す";
inline constexpr std::string_view REDO_ACTION = "やり直し";
// Ends the program, on the ファイル menu (Ctrl+Q).
inline constexpr std::string_view QUIT_ACTION = "終了";

// The names of the steps of the undo history, shown after 元に戻しました: / やり直しました: .
inline constexpr std::string_view STEP_CELL_EDIT = "セルの編集";
inline constexpr std::string_view STEP_ROW_SORT = "並べ替え";
inline constexpr std::string_view STEP_IMPORT = "インポート";
inline constexpr std::string_view STEP_RENAME = "名前変更";
inline constexpr std::string_view STEP_DELETE = "削除";
inline constexpr std::string_view STEP_DATASET_ORDER = "データセット整頓";
inline constexpr std::string_view STEP_MERGED_VIEW = "統合表示";
inline constexpr std::string_view STEP_OPEN_PROJECT = "プロジェクトを開く";
inline constexpr std::string_view STEP_AI_APPEND = "AI分類";
inline constexpr std::string_view STEP_TIDY = "科目整頓";
inline constexpr std::string_view STEP_REMOVE_PRESENT_ROWS = "重複行の削除";

// Status lines after a step was undone or redone; the step's name follows.
inline constexpr std::string_view UNDONE_STATUS = "元に戻しました: ";
inline constexpr std::string_view REDONE_STATUS = "やり直しました: ";
// The box that refuses to undo or redo a step (the rule file changed since).
inline constexpr std::string_view HISTORY_REFUSED_TITLE = "エラー";
// Asked after the refusal: whether to take the step out of the history, so that the steps
// behind it can still be undone; and the status line when it was.
inline constexpr std::string_view DROP_STEP_QUESTION =
    "kamoku.txtは今のまま、この操作を履歴から外しますか？";
inline constexpr std::string_view STEP_DROPPED_STATUS = "履歴から外しました: ";
// The box that refuses a step whose data the history moved to a temporary file when that file
// cannot be read back; the reason follows.
inline constexpr std::string_view HISTORY_FILE_UNREADABLE =
    "元に戻すためのデータを読み込めません: ";

// The question when the window closes with unsaved work, and its three buttons.
inline constexpr std::string_view SAVE_QUESTION_TITLE = "確認";
inline constexpr std::string_view SAVE_QUESTION = "変更が保存されていません。保存しますか？";
inline constexpr std::string_view SAVE_BUTTON = "保存";
inline constexpr std::string_view DISCARD_BUTTON = "保存しない";
inline constexpr std::string_view CANCEL_BUTTON = "キャンセル";

// Titles of the three exports' save dialogs.
inline constexpr std::string_view SUMMARY_DIALOG_TITLE = "科目別集計をCSVエクスポート";
inline constexpr std::string_view SHEET_DIALOG_TITLE = "CSVをエクスポート";
inline constexpr std::string_view SELECTED_DIALOG_TITLE = "選択列をCSVエクスポート";

// 月別集計's CSVで保存 on the 決算書 tab: the save dialog's title, and the success text after the
// form's name (青色申告決算書 or 収支内訳書), before the file's name.
inline constexpr std::string_view KESSAN_EXPORT_TITLE = "決算書をCSVエクスポート";
inline constexpr std::string_view KESSAN_EXPORTED = "をエクスポートしました: ";

// torvane.conf is no regular file or too large: before the reason.
inline constexpr std::string_view SETTINGS_UNUSABLE =
    "設定ファイルを使えないため、今回の設定は保存しません: ";

// The filters of the import, project and export dialogs, named as they always were.
inline constexpr std::string_view ALL_FILES_FILTER = "All files";
inline constexpr std::string_view JSON_FILES_FILTER = "JSON files";
// The filters of the dialogs of the monthly totals and their charts, by the everyday names of
// the file kinds.
inline constexpr std::string_view ANY_FILE_FILTER = "すべてのファイル";
inline constexpr std::string_view PNG_FILES_FILTER = "PNGファイル";

// The project file dialogs: titles and their filters, in this order.
inline constexpr std::string_view PROJECT_OPEN_TITLE = "プロジェクトを開く";
inline constexpr std::string_view PROJECT_SAVE_TITLE = "プロジェクトを保存";
struct ProjectFileFilter {
    std::string_view label;
    std::string_view pattern;
};
inline constexpr std::array<ProjectFileFilter, 3> PROJECT_FILTERS = {{
    {"Quillmar Project", "*.quillmar"},
    {JSON_FILES_FILTER, "*.json"},
    {ALL_FILES_FILTER, "*.*"},
}};

// The dataset commands' boxes.
inline constexpr std::string_view RENAME_TITLE = "名前変更";
inline constexpr std::string_view RENAME_PROMPT = "新しい名前を入力:";
inline constexpr std::string_view DELETE_TITLE = "確認";
inline constexpr std::string_view NO_DATASETS_TITLE = "情報";

// The データセット整頓 dialog; its radio buttons top to bottom with the sort key each stands for,
// the first chosen at the start.
inline constexpr std::string_view SORT_TITLE = "データセット整頓";
inline constexpr std::string_view SORT_PROMPT = "整頓方法を選択してください:";
inline constexpr std::string_view SORT_APPLY = "適用";
inline constexpr std::string_view SORT_CANCEL = "キャンセル";
struct SortChoice {
    std::string_view label;
    std::string_view key;
};
inline constexpr std::array<SortChoice, 6> SORT_CHOICES = {{
    {"名前順（昇順 A→Z）", "name"},
    {"名前順（降順 Z→A）", "name_desc"},
    {"作成日時順（古い→新しい）", "date"},
    {"作成日時順（新しい→古い）", "date_desc"},
    {"行数順（少ない→多い）", "rows"},
    {"行数順（多い→少ない）", "rows_desc"},
}};

// The overview of all datasets: its box when there is none, its title, prompt, columns (heading,
// width in pixels, alignment) and buttons, and the check box that leaves repeated rows out.
inline constexpr std::string_view OVERVIEW_EMPTY_TITLE = "情報";
inline constexpr std::string_view OVERVIEW_TITLE = "全データセットの概要";
inline constexpr std::string_view OVERVIEW_PROMPT =
    "統合したいデータセットを選択してください (Ctrl/Shiftで複数選択)";
struct OverviewColumn {
    std::string_view id;
    std::string_view heading;
    int width;
    bool right_aligned;
};
inline constexpr std::array<OverviewColumn, 4> OVERVIEW_COLUMNS = {{
    {"name", "データセット名", 200, false},
    {"rows", "行数", 80, true},
    {"cols", "列数", 80, true},
    {"created", "作成日時", 200, false},
}};
inline constexpr std::string_view OVERVIEW_MERGE_BUTTON = "選択したデータを統合表示";
inline constexpr std::string_view OVERVIEW_CLOSE_BUTTON = "閉じる";
inline constexpr std::string_view MERGE_DEDUPE_CHECK = "重複を除く";

// After an import whose rows other statements of the same company already hold: the progress
// label while they are looked for, the question
// that offers to review them (the rows' note, then PRESENT_ROWS_QUESTION), the review's title and
// buttons, and the status line after the rows were taken out ("「{name}」から{n}行を削除しました").
inline constexpr std::string_view PRESENT_ROWS_LOOKING = "重複を確認中...";
inline constexpr std::string_view PRESENT_ROWS_QUESTION_TITLE = "重複行";
inline constexpr std::string_view PRESENT_ROWS_QUESTION = "。\n一覧を表示しますか？";
inline constexpr std::string_view PRESENT_ROWS_TITLE = "重複行の確認";
inline constexpr std::string_view PRESENT_ROWS_DELETE_BUTTON = "これらの行を削除";
inline constexpr std::string_view PRESENT_ROWS_CLOSE_BUTTON = "閉じる";
// The question and the review name the statement they are about, "重複行 - {file}": several
// dropped at once are asked about one after another.
inline std::string with_file_name(std::string_view title, std::string_view file) {
    return std::string(title) + " - " + std::string(file);
}
inline std::string present_rows_removed_status(std::string_view name, std::size_t rows) {
    return "「" + std::string(name) + "」から" + std::to_string(rows) + "行を削除しました";
}

// The rule-file tidy-up: the yes/no question before it, the warning when kamoku.txt is missing,
// and the boxes after it ("成功" with the tidy-up's report, "エラー" with its failure).
inline constexpr std::string_view TIDY_QUESTION_TITLE = "確認";
inline constexpr std::string_view TIDY_QUESTION =
    "kamoku.txt を整理しますか？\n"
    "\n"
    "- AIが追加した項目が既存の科目にマージされます。\n"
    "- 店名の重複が削除されます。\n"
    "- 店名が「漢字→ひらがな→カタカナ→その他」の順でソートされます。\n"
    "- 規約ファイル (kamoku.txt) が上書きされます。\n"
    "\n"
    "（バックアップは kamoku.txt.backup として保存されます）";
inline constexpr std::string_view TIDY_MISSING_TITLE = "警告";
inline constexpr std::string_view TIDY_SUCCESS_TITLE = "成功";
inline constexpr std::string_view TIDY_ERROR_TITLE = "エラー";

// A heading sort whose order could not be computed.
inline constexpr std::string_view SORT_ERROR_TITLE = "ソートエラー";

// The approval of an AI answer: the warning when nothing was ticked, the success box and status
// line, and the failure box and status line (the failure's reason follows both).
inline constexpr std::string_view NOTHING_APPROVED = "承認された項目がありません";
inline constexpr std::string_view APPROVED_TEXT =
    "承認された店名をkamoku.txtに追加しました (既存の店名はスキップ)";
inline std::string approved_status(std::size_t count) {
    return "✓ " + std::to_string(count) + "件の店名をAI分類・更新しました";
}
inline constexpr std::string_view APPROVAL_FAILED = "kamoku.txtの更新に失敗: ";
inline constexpr std::string_view APPROVAL_FAILED_STATUS = "AI分類後の更新エラー: ";

}  // namespace torvane
