#include "app/dialogs/sort_datasets_dialog.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/qt_text.h"
#include "app/widget_style.h"
#include "app/window_texts.h"
#include "core/datasets/commands.h"

namespace torvane {

SortDatasetsDialog::SortDatasetsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("sortDatasetsDialog"));
    setWindowTitle(qs(SORT_TITLE));
    // Takes all input of the application while open, over its parent window.
    setWindowModality(Qt::ApplicationModal);
    resize(400, 250);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 12, 20, 12);
    layout->setSpacing(2);

    auto* prompt = new QLabel(qs(SORT_PROMPT), this);
    prompt->setObjectName(QStringLiteral("sortPromptLabel"));
    prompt->setTextFormat(Qt::PlainText);
    prompt->setFont(arial(10, true));
    layout->addWidget(prompt);
    layout->addSpacing(4);

    auto* group = new QButtonGroup(this);
    for (const SortChoice& choice : SORT_CHOICES) {
        // The labels are constants without "&", so no mnemonic can come of them.
        auto* radio = new QRadioButton(qs(choice.label), this);
        radio->setObjectName(QStringLiteral("sortChoice_") + qs(choice.key));
        group->addButton(radio);
        layout->addWidget(radio, 0, Qt::AlignLeft);
        choices_.push_back(radio);
    }
    choices_.front()->setChecked(true);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addStretch(1);
    QPushButton* apply = make_colour_button(this, QStringLiteral("applySortButton"), qs(SORT_APPLY),
                                            "#27ae60", 5, 20);
    QPushButton* cancel = make_colour_button(this, QStringLiteral("cancelSortButton"),
                                             qs(SORT_CANCEL), "#95a5a6", 5, 20);
    buttons->addWidget(apply);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(apply, &QPushButton::clicked, this, [this] {
        if (on_apply_) {
            on_apply_(chosen_key());
        }
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void SortDatasetsDialog::set_on_apply(std::function<void(std::string_view key)> on_apply) {
    on_apply_ = std::move(on_apply);
}

std::string_view SortDatasetsDialog::chosen_key() const {
    for (std::size_t i = 0; i < choices_.size(); ++i) {
        if (choices_[i]->isChecked()) {
            return SORT_CHOICES[i].key;
        }
    }
    return SORT_CHOICES.front().key;
}

}  // namespace torvane
