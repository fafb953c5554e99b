#include "app/dialogs/user_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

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

}  // namespace

void QtUserDialogs::warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
}

void QtUserDialogs::error(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

void QtUserDialogs::information(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

bool QtUserDialogs::question(QWidget* parent, const QString& title, const QString& text) {
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

std::optional<QString> QtUserDialogs::text_input(QWidget* parent, const QString& title,
                                                 const QString& label, const QString& initial) {
    bool ok = false;
    QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
    if (!ok) {
        return std::nullopt;
    }
    return text;
}

QString QtUserDialogs::open_file(QWidget* parent, const QString& title, const QString& folder,
                                 const QList<FileFilter>& filters) {
    return QFileDialog::getOpenFileName(parent, title, folder, filter_text(filters));
}

QString QtUserDialogs::save_file(QWidget* parent, const QString& title, const QString& folder,
                                 const QString& initial_name, const QList<FileFilter>& filters,
                                 const QString& default_suffix) {
    QFileDialog dialog(parent, title, folder, filter_text(filters));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(default_suffix.startsWith(QLatin1Char('.')) ? default_suffix.mid(1)
                                                                        : default_suffix);
    dialog.selectFile(initial_name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

}  // namespace torvane
