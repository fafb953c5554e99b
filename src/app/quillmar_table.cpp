// Drawing the current dataset in the table and the column-selection bar; sorting by a heading
// click, selecting a column and editing a cell in place.
#include <QComboBox>
#include <QHeaderView>
#include <QMainWindow>
#include <QScopedValueRollback>
#include <memory>
#include <optional>

#include "app/dialogs/user_dialogs.h"
#include "app/models/dataset_table_model.h"
#include "app/qt_text.h"
#include "app/quillmar.h"
#include "app/widgets/column_selection_bar.h"
#include "app/widgets/drop_table_view.h"
#include "core/rules/classify.h"
#include "core/rules/explain.h"
#include "core/table/display.h"
#include "core/table/sorting.h"

namespace torvane {

namespace {

// The rules of one drawing, kept for the computed account column's tool tips. The classifier is
// built on the first tool tip asked for, so a drawing nobody hovers costs only the copy.
class AccountRuleTips {
  public:
    explicit AccountRuleTips(const Rules& rules) : rules_(rules) {}
    AccountRuleTips(const AccountRuleTips&) = delete;
    AccountRuleTips& operator=(const AccountRuleTips&) = delete;

    QString text(const Dataset& dataset, std::size_t row) {
        if (!classifier_) {
            classifier_.emplace(rules_.kamoku_data);  // points into rules_, which never moves
        }
        return qs(account_rule_text(
            *classifier_, get_shop_name_from_row(dataset.data[row], dataset.headers, rules_)));
    }

  private:
    Rules rules_;
    std::optional<Classifier> classifier_;
};

}  // namespace

void Quillmar::render_table() {
    const Dataset* dataset = workspace_.current();
    if (dataset == nullptr) {
        return;
    }
    show_snapshot(build_table(*dataset, rules_));
}

void Quillmar::show_current_dataset() {
    if (workspace_.current() == nullptr) {
        dataset_combo_->setCurrentIndex(-1);
        clear_table();
        return;
    }
    dataset_combo_->setCurrentText(qs(*workspace_.current_dataset));
    switch (table_draw_) {
        case TableDraw::Whole:
            render_table();
            break;
        case TableDraw::InPlace:
            redraw_in_place();
            break;
        case TableDraw::Prepared:
            if (prepared_drawing_) {
                TableSnapshot drawing = std::move(*prepared_drawing_);
                prepared_drawing_.reset();
                show_snapshot(std::move(drawing));
            }
            break;
        case TableDraw::Skip:
            break;
    }
}

void Quillmar::show_snapshot(TableSnapshot snapshot) {
    if (workspace_.current() == nullptr) {
        return;
    }
    std::size_t rows = snapshot.rows();
    std::size_t classified = snapshot.classified;
    std::size_t columns = snapshot.columns.size();
    column_bar_->set_columns(snapshot.columns);
    bool computed_accounts = !snapshot.own_kamoku_column;
    model_->set_snapshot([this]() -> const Dataset* { return workspace_.current(); },
                         std::move(snapshot), workspace_.sort_column_index, workspace_.sort_order);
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

void Quillmar::redraw_in_place() {
    // The redraw resets the model, which puts the scroll bars back at the top left; someone
    // who edited a row far down keeps looking at it.
    QPoint scroll = tree_->scroll_position();
    render_table();
    tree_->restore_scroll_position(scroll);
}

void Quillmar::sort_column(int display_index) {
    // While other work runs, nothing may change the rows it reads.
    if (!session_.can_change()) {
        return;
    }
    select_column(display_index);
    std::optional<ColumnSort> sort = session_.begin_column_sort(display_index);
    if (!sort) {
        return;
    }
    const Dataset* dataset = workspace_.current();
    // The worker computes the whole new order before a row moves, so a failure leaves the rows
    // as they were, and redraws the table in the new order by moving the drawing's rows along:
    // what is left for the window's thread is to put the rows and the drawing in place. It reads
    // the dataset and the rules, which no command changes while it runs.
    struct Sorted {
        std::vector<std::uint32_t> order;
        TableSnapshot drawing;
    };
    start_work(
        {}, QStringLiteral("並べ替え中..."),
        [dataset, &rules = rules_, compute = sort_order_, column = sort->column,
         descending = sort->descending, drawing = model_->snapshot()]() mutable {
            Sorted sorted;
            sorted.order = compute ? compute(*dataset, rules, column, descending)
                                   : sorted_row_order(*dataset, rules, column, descending);
            if (drawing.rows() == sorted.order.size()) {
                std::vector<std::uint32_t> accounts(drawing.rows());
                for (std::size_t i = 0; i < accounts.size(); ++i) {
                    accounts[i] = drawing.row_accounts[sorted.order[i]];
                }
                drawing.row_accounts = std::move(accounts);
            } else {
                drawing = build_table(*dataset, rules);  // not drawn yet: drawn whole
            }
            sorted.drawing = std::move(drawing);
            return sorted;
        },
        [this, sort = std::move(*sort)](auto take) {
            Sorted sorted;
            try {
                sorted = take();
            } catch (const std::exception& e) {
                show_outcome(session_.column_sort_failed(e.what()));
                return;
            }
            // Shown with the drawing the worker moved along with the rows.
            const QScopedValueRollback draw(table_draw_, TableDraw::Prepared);
            prepared_drawing_ = std::move(sorted.drawing);
            session_.sort_rows(sort.name, std::move(sorted.order), sort.before);
            prepared_drawing_.reset();
        });
}

void Quillmar::select_column(int display_index) {
    show_outcome(session_.select_column(display_index));
}

void Quillmar::on_column_click(int section) {
    // A heading clicked during other work leaves the status line to that work.
    if (section >= 1 && session_.can_change()) {
        select_column(section - 1);
    }
}

bool Quillmar::store_cell_edit(std::size_t table_row, std::size_t display_index,
                               const QString& text) {
    // The table lists the stored rows in stored order, so table row r is stored row r (its
    // row-number text minus 1).
    return session_.edit_cell(table_row, display_index, utf8(text));
}

void Quillmar::show_changed_rows(const std::string& name, std::size_t first, std::size_t last) {
    if (workspace_.current() == nullptr || name != *workspace_.current_dataset) {
        return;  // not drawn
    }
    for (std::size_t row = first; row <= last; ++row) {
        model_->redraw_row(row, rules_);
    }
    const TableSnapshot& drawing = model_->snapshot();
    set_status(render_status_text(name, drawing.rows(), drawing.classified));
}

}  // namespace torvane
