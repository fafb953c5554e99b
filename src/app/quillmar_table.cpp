// Drawing the current dataset in the table and the column-selection bar.
#include <QHeaderView>

#include "app/models/dataset_table_model.h"
#include "app/quillmar.h"
#include "app/widgets/column_selection_bar.h"
#include "app/widgets/drop_table_view.h"
#include "core/table/display.h"

namespace torvane {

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
    model_->set_snapshot(std::move(snapshot), workspace_.sort_column_index, workspace_.sort_order);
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
