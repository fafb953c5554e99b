// Drawing the current dataset in the table and the column-selection bar.
#include <QHeaderView>
#include <memory>
#include <optional>

#include "app/models/dataset_table_model.h"
#include "app/qt_text.h"
#include "app/quillmar.h"
#include "app/widgets/column_selection_bar.h"
#include "app/widgets/drop_table_view.h"
#include "core/rules/classify.h"
#include "core/rules/explain.h"
#include "core/table/display.h"

namespace torvane {

namespace {

// The rules of one drawing, kept for the computed account column's tool tips. The classifier is
// built on the first tool tip asked for, so a drawing nobody hovers costs only the copy.
class AccountRuleTips {
  public:
    explicit AccountRuleTips(const Rules& rules)
        : kamoku_data_(rules.kamoku_data), shop_keywords_(rules.shop_keywords) {}
    AccountRuleTips(const AccountRuleTips&) = delete;
    AccountRuleTips& operator=(const AccountRuleTips&) = delete;

    QString text(const Dataset& dataset, std::size_t row) {
        if (!classifier_) {
            classifier_.emplace(kamoku_data_);  // points into kamoku_data_, which never moves
        }
        return qs(account_rule_text(
            *classifier_,
            get_shop_name_from_row(dataset.data[row], dataset.headers, shop_keywords_)));
    }

  private:
    KamokuData kamoku_data_;
    std::vector<std::string> shop_keywords_;
    std::optional<Classifier> classifier_;
};

}  // namespace

void Quillmar::render_table() {
    const Dataset* dataset = workspace_.current();
    if (dataset == nullptr) {
        return;
    }
    TableSnapshot snapshot = build_table(*dataset, rules_);
    std::size_t rows = snapshot.shown.size();
    std::size_t classified = snapshot.classified;
    std::size_t columns = snapshot.columns.size();
    column_bar_->set_columns(snapshot.columns);
    bool computed_accounts = !snapshot.own_kamoku_column;
    model_->set_snapshot(std::move(snapshot), workspace_.sort_column_index, workspace_.sort_order);
    // The computed account's tool tip names the rule that gave it; a dataset's own account
    // column holds stored text, which its whole text describes.
    model_->set_tool_tip_provider(nullptr);
    if (computed_accounts) {
        auto tips = std::make_shared<AccountRuleTips>(rules_);
        model_->set_tool_tip_provider(
            [this, tips](std::size_t row, std::size_t display_index) -> std::optional<QString> {
                const Dataset* shown = workspace_.current();
                if (display_index != 0 || shown == nullptr || row >= shown->data.size()) {
                    return std::nullopt;
                }
                return tips->text(*shown, row);
            });
    }
    QHeaderView* header = tree_->horizontalHeader();
    header->resizeSection(0, 50);
    for (int i = 1; i <= static_cast<int>(columns); ++i) {
        header->resizeSection(i, 120);
    }
    set_status(render_status_text(*workspace_.current_dataset, rows, classified));
}

void Quillmar::clear_table() {
    model_->clear();
    column_bar_->set_columns({});
}

void Quillmar::sort_column(int /*display_index*/) {
    // Sorting by a heading click is not built yet.
}

}  // namespace torvane
