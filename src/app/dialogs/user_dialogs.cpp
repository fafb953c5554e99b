#include "app/dialogs/user_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

#include "app/dialogs/send_confirmation_dialog.h"
#include "app/japanese.h"
#include "app/qt_text.h"
#include "app/window_texts.h"

namespace torvane {

namespace {

QString filter_text(const QList<FileFilter>& filters) {
    QStringList parts;
    for (const auto& f : filters) {
        // "*.*" is the everything-pattern of other toolkits; on this platform it would miss
        // names without a dot.
        QString patterns = f.patterns == QStringLiteral("*.*") ? QStringLiteral("*") : f.patterns;
        parts << f.label + QStringLiteral(" (") + patterns + QStringLiteral(")");
    }
    return parts.join(QStringLiteral(";;"));
}

// Beyond these a message box would grow past the screen or be hard to read.
constexpr qsizetype LONG_TEXT_CHARS = 400;
constexpr qsizetype LONG_TEXT_LINES = 15;
constexpr qsizetype LONG_UNBROKEN_RUN = 80;

bool is_long_text(const QString& text) {
    if (text.size() > LONG_TEXT_CHARS || text.count(QLatin1Char('\n')) >= LONG_TEXT_LINES) {
        return true;
    }
    qsizetype run = 0;
    for (QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > LONG_UNBROKEN_RUN) {
            return true;
        }
    }
    return false;
}

QMessageBox::Icon message_icon(BoxKind kind) {
    switch (kind) {
        case BoxKind::Warning:
            return QMessageBox::Warning;
        case BoxKind::Error:
            return QMessageBox::Critical;
        case BoxKind::Information:
            return QMessageBox::Information;
        case BoxKind::Question:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QStyle::StandardPixmap style_icon(BoxKind kind) {
    switch (kind) {
        case BoxKind::Warning:
            return QStyle::SP_MessageBoxWarning;
        case BoxKind::Error:
            return QStyle::SP_MessageBoxCritical;
        case BoxKind::Information:
            return QStyle::SP_MessageBoxInformation;
        case BoxKind::Question:
            return QStyle::SP_MessageBoxQuestion;
    }
    return QStyle::SP_MessageBoxInformation;
}

// A box for a long text: the icon, the whole text in a read-only scrolling area, the buttons.
std::unique_ptr<QDialog> long_text_box(QWidget* parent, BoxKind kind, const QString& title,
                                       const QString& text) {
    auto box = std::make_unique<QDialog>(parent);
    box->setObjectName(QStringLiteral("longTextBox"));
    box->setWindowTitle(title);
    box->setModal(true);
    auto* layout = new QVBoxLayout(box.get());
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(box.get());
    const int icon_size =
        box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box.get());
    icon->setPixmap(
        box->style()->standardIcon(style_icon(kind), nullptr, box.get()).pixmap(icon_size));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* area = new QPlainTextEdit(box.get());
    area->setObjectName(QStringLiteral("boxText"));
    area->setReadOnly(true);
    area->setPlainText(text);
    area->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    area->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    row->addWidget(area, 1);
    layout->addLayout(row, 1);
    auto* buttons = new QDialogButtonBox(kind == BoxKind::Question
                                             ? QDialogButtonBox::Yes | QDialogButtonBox::No
                                             : QDialogButtonBox::Ok,
                                         box.get());
    QObject::connect(buttons, &QDialogButtonBox::accepted, box.get(), &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, box.get(), &QDialog::reject);
    layout->addWidget(buttons);
    // As large as its text needs, and about two thirds of the screen at most, so the box and
    // its buttons always fit on it; a longer text scrolls.
    const QScreen* screen = parent ? parent->screen() : QApplication::primaryScreen();
    const QSize room = screen ? screen->availableSize() : QSize(1024, 768);
    const int widest = std::min(720, room.width() * 2 / 3);
    const int highest = std::min(480, room.height() * 2 / 3);
    // What the box needs besides the text itself: the icon, the margins, the frame and inner
    // margin of the text area with room for its scroll bar, and the buttons.
    const QMargins margins = layout->contentsMargins();
    const int area_frame =
        2 * (area->frameWidth() + static_cast<int>(area->document()->documentMargin()));
    const int scroll_bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int around_width =
        margins.left() + margins.right() + icon_size + row->spacing() + area_frame + scroll_bar;
    const int around_height = margins.top() + margins.bottom() + layout->spacing() + area_frame +
                              buttons->sizeHint().height();
    const QFontMetrics metrics(area->font());
    const int text_width = std::min(
        metrics.boundingRect(QRect(0, 0, widest, 1 << 20), Qt::AlignLeft | Qt::TextExpandTabs, text)
            .width(),
        widest - around_width);
    const QRect wrapped = metrics.boundingRect(
        QRect(0, 0, std::max(text_width, 1), 1 << 20),
        Qt::AlignLeft | Qt::TextWordWrap | Qt::TextWrapAnywhere | Qt::TextExpandTabs, text);
    box->resize(std::clamp(text_width + around_width, std::min(360, widest), widest),
                std::clamp(wrapped.height() + metrics.lineSpacing() + around_height,
                           std::min(100, highest), highest));
    if (QAbstractButton* first = buttons->buttons().value(0)) {
        first->setFocus();
    }
    return box;
}

// Shows the box and tells whether it was answered yes (or OK).
bool run_box(QDialog& box) {
    const int result = box.exec();
    if (dynamic_cast<QMessageBox*>(&box) != nullptr) {
        return result == QMessageBox::Yes || result == QMessageBox::Ok;
    }
    return result == QDialog::Accepted;
}

}  // namespace

std::unique_ptr<QDialog> make_message_box(QWidget* parent, BoxKind kind, const QString& title,
                                          const QString& text) {
    if (is_long_text(text)) {
        return long_text_box(parent, kind, title, text);
    }
    auto box = std::make_unique<QMessageBox>(
        message_icon(kind), title, text,
        kind == BoxKind::Question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return box;
}

void QtUserDialogs::warning(QWidget* parent, const QString& title, const QString& text) {
    run_box(*make_message_box(parent, BoxKind::Warning, title, text));
}

void QtUserDialogs::error(QWidget* parent, const QString& title, const QString& text) {
    run_box(*make_message_box(parent, BoxKind::Error, title, text));
}

void QtUserDialogs::information(QWidget* parent, const QString& title, const QString& text) {
    run_box(*make_message_box(parent, BoxKind::Information, title, text));
}

bool QtUserDialogs::question(QWidget* parent, const QString& title, const QString& text) {
    return run_box(*make_message_box(parent, BoxKind::Question, title, text));
}

SaveAnswer QtUserDialogs::save_question(QWidget* parent, const QString& title,
                                        const QString& text) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("saveQuestionBox"));
    box.setTextFormat(Qt::PlainText);
    QPushButton* save = box.addButton(qs(SAVE_BUTTON), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(qs(DISCARD_BUTTON), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(qs(CANCEL_BUTTON), QMessageBox::RejectRole);
    save->setObjectName(QStringLiteral("saveButton"));
    discard->setObjectName(QStringLiteral("discardButton"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save) {
        return SaveAnswer::Save;
    }
    if (box.clickedButton() == discard) {
        return SaveAnswer::Discard;
    }
    return SaveAnswer::Cancel;
}

std::optional<QString> QtUserDialogs::text_input(QWidget* parent, const QString& title,
                                                 const QString& label, const QString& initial) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(initial);
    dialog.setInputMode(QInputDialog::TextInput);
    // The label may quote a name from a file: never read it as markup.
    for (QLabel* shown : dialog.findChildren<QLabel*>()) {
        shown->setTextFormat(Qt::PlainText);
    }
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.textValue();
}

QString QtUserDialogs::open_file(QWidget* parent, const QString& title, const QString& folder,
                                 const QList<FileFilter>& filters) {
    QFileDialog dialog(parent, title, folder, filter_text(filters));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    fit_file_dialog_columns(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

QString QtUserDialogs::save_file(QWidget* parent, const QString& title, const QString& folder,
                                 const QString& initial_name, const QList<FileFilter>& filters,
                                 const QString& default_suffix) {
    QFileDialog dialog(parent, title, folder, filter_text(filters));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(default_suffix.startsWith(QLatin1Char('.')) ? default_suffix.mid(1)
                                                                        : default_suffix);
    dialog.selectFile(initial_name);
    fit_file_dialog_columns(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

bool QtUserDialogs::confirm_send(QWidget* parent, const QString& destination, const QString& prompt,
                                 bool& skip_next_time) {
    SendConfirmationDialog dialog(destination, prompt, parent);
    const bool send = dialog.exec() == QDialog::Accepted;
    skip_next_time = dialog.skip_next_time();
    return send;
}

}  // namespace torvane
