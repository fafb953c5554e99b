// The dialog of "月別集計": the accounts of the chosen datasets month by month, as a table (the
// grid that `torvane-cli months` writes), as stacked column charts of expenses and income, and on
// the lines of the tax-return form by kessan.txt. The grid can be saved as CSV (the same bytes as
// the batch tool) and the charts as PNG. It changes no dataset and no rule.
#pragma once

#include <QDialog>
#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/datasets/dataset.h"
#include "core/export/months.h"
#include "core/rules/kessan_file.h"
#include "core/rules/types.h"

class QComboBox;
class QLabel;
class QListWidget;
class QScrollBar;
class QTabWidget;
class QTableWidget;
class QWidget;

namespace torvane {

class UserDialogs;

inline const std::string MONTHS_TITLE = "月別集計";

class MonthsDialog : public QDialog {
    Q_OBJECT
  public:
    // Application-modal over `parent`. `datasets` in map order; those whose names begin with "_"
    // (views made of other datasets) start unticked, all others ticked. The definition files
    // date_keywords.txt and kessan.txt are read from `base_dir`.
    MonthsDialog(std::vector<std::pair<std::string, const Dataset*>> datasets, Rules rules,
                 std::filesystem::path base_dir, UserDialogs& dialogs, QWidget* parent = nullptr);
    ~MonthsDialog() override;

    // The month grid as `torvane-cli months` writes it for the ticked datasets.
    const std::string& grid_csv() const { return grid_csv_; }
    // The text of the last bar hovered over: account, month and amount.
    const QString& hover_text() const { return hover_text_; }

  private:
    QWidget* build_grid_page();
    void recompute();
    void fill_grid(const YearTotals& totals);
    void fill_charts(const YearTotals& totals);
    void fill_kessan(const YearTotals& totals);
    // CSVで保存: the form lines when the 決算書 tab is shown, else the month grid.
    void save_csv();
    void save_png();
    KessanForm current_form() const;

    static constexpr int KESSAN_TAB = 2;

    std::vector<std::pair<std::string, const Dataset*>> datasets_;
    Rules rules_;
    std::filesystem::path base_dir_;
    UserDialogs& dialogs_;
    std::vector<std::string> date_keywords_;
    std::optional<KessanFile> kessan_;
    QString kessan_note_;

    QListWidget* dataset_list_ = nullptr;
    QLabel* note_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTableWidget* grid_ = nullptr;
    // The grid's last two columns (日付不明 and 合計), kept in view at its right whatever the
    // grid is scrolled to; its scroll bars move both.
    QTableWidget* totals_table_ = nullptr;
    QScrollBar* grid_scroll_ = nullptr;
    QWidget* charts_ = nullptr;
    QTableWidget* kessan_table_ = nullptr;
    QComboBox* form_combo_ = nullptr;
    QLabel* kessan_label_ = nullptr;
    std::string grid_csv_;
    QString hover_text_;
    std::optional<YearTotals> totals_;
};

// Opens the dialog over `parent` for all of `datasets` and returns at once; the dialog deletes
// itself when closed.
MonthsDialog* open_months_dialog(QWidget* parent, const DatasetMap& datasets, const Rules& rules,
                                 const std::filesystem::path& base_dir, UserDialogs& dialogs);

}  // namespace torvane
