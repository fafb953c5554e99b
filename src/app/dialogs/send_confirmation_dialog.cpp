/*
 * Shows the destination and the exact prompt to be sent, read-only but selectable, and asks for
 * confirmation. The send button accepts and the cancel button rejects. skip_next_time reports the
 * tick of the "次回から確認しない" box, whichever button closed the dialog, so the caller reads it after
 * the dialog returns.
 */
#include "app/dialogs/send_confirmation_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace torvane {

SendConfirmationDialog::SendConfirmationDialog(const QString& destination, const QString& prompt,
                                               QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("sendConfirmationDialog"));
    setWindowTitle(QStringLiteral("送信内容の確認"));
    resize(800, 600);
    auto* layout = new QVBoxLayout(this);

    // Plain-text format shows the destination exactly as given, never as markup. Being selectable
    // lets it be copied.
    auto* destination_label = new QLabel(QStringLiteral("送信先: ") + destination, this);
    destination_label->setObjectName(QStringLiteral("sendDestinationLabel"));
    destination_label->setTextFormat(Qt::PlainText);
    destination_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(destination_label);

    auto* heading = new QLabel(QStringLiteral("次の内容をそのまま送信します:"), this);
    heading->setTextFormat(Qt::PlainText);
    layout->addWidget(heading);

    prompt_view_ = new QPlainTextEdit(this);
    prompt_view_->setObjectName(QStringLiteral("sendPromptView"));
    // The prompt cannot be edited here, but it can be selected and copied with the mouse or
    // keyboard.
    prompt_view_->setReadOnly(true);
    prompt_view_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Long lines (the list of accounts) wrap at the view's edge, so that nothing sent is out of
    // sight; the text itself is unchanged.
    prompt_view_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Lines break at word boundaries where possible and anywhere else when a word is longer than
    // the view.
    prompt_view_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    prompt_view_->setPlainText(prompt);
    layout->addWidget(prompt_view_, 1);

    // The box starts unticked each time the dialog is built.
    skip_check_ = new QCheckBox(QStringLiteral("次回から確認しない"), this);
    skip_check_->setObjectName(QStringLiteral("skipSendConfirmationCheck"));
    layout->addWidget(skip_check_);

    auto* buttons = new QHBoxLayout;
    send_button_ = new QPushButton(QStringLiteral("送信"), this);
    send_button_->setObjectName(QStringLiteral("sendButton"));
    cancel_button_ = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel_button_->setObjectName(QStringLiteral("cancelSendButton"));
    // Sending is a step the person takes on purpose: Return does not press it.
    send_button_->setAutoDefault(false);
    cancel_button_->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(send_button_);
    buttons->addWidget(cancel_button_);
    layout->addLayout(buttons);

    // exec() returns Accepted only through the send button; closing the window any other way
    // rejects.
    connect(send_button_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_button_, &QPushButton::clicked, this, &QDialog::reject);
}

// This only reads the check box. It is meaningful after either outcome, and acting on it is left
// to the caller.
bool SendConfirmationDialog::skip_next_time() const {
    return skip_check_->isChecked();
}

}  // namespace torvane
