/*
 * Keeps window and dialog state in an INI-format QSettings file in the given folder. If the file
 * fails the definition-file checks, it uses a temporary folder instead and records why. Each
 * getter checks the stored value's type and range and gives an empty answer when it does not fit.
 * attach() restores the window from the file, then keeps it current through model-reset signals
 * and QCoreApplication::aboutToQuit. RememberingDialogs passes each request to the inner
 * UserDialogs, adding a last folder per dialog title, a one-shot preset answer for open_file and a
 * lasting send-confirmation skip. open_command_line_files uses that preset answer to feed files
 * one at a time through the window's menu actions.
 */
#include "app/app_settings.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include "app/widgets/status_line.h"
#include "app/window_texts.h"
#include "core/text/files.h"

namespace torvane {

namespace {

// With IniFormat the part before the slash becomes the INI section, so these keys land under
// [window] and [ai].
const QString GEOMETRY_KEY = QStringLiteral("window/geometry");
const QString STATE_KEY = QStringLiteral("window/state");
const QString AI_MODEL_KEY = QStringLiteral("ai/model");
const QString SKIP_SEND_CONFIRMATION_KEY = QStringLiteral("ai/skipSendConfirmation");

// Column widths outside these are not a person's choice but a damaged file.
constexpr int NARROWEST_COLUMN = 20;
constexpr int WIDEST_COLUMN = 20000;

// QSettings treats both kinds of slash as group separators, so a title like "A/B" becomes the
// single key "lastFolder/A_B" instead of a nested group.
QString dialog_key(const QString& dialog) {
    QString name = dialog;
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return QStringLiteral("lastFolder/") + name;
}

// Joining with U+001F keeps ["a,b","c"] and ["a","b,c"] apart, and the SHA-1 hex gives a
// fixed-length, key-safe name. The same headings in the same order always map to the same stored
// widths.
QString columns_key(const QStringList& headings) {
    const QByteArray joined = headings.join(QChar(0x1f)).toUtf8();
    return QStringLiteral("columnWidths/") +
           QString::fromLatin1(QCryptographicHash::hash(joined, QCryptographicHash::Sha1).toHex());
}

// The data columns' headings of the table's model (section 0 holds the row numbers).
QStringList data_headings(const QAbstractItemModel& model) {
    QStringList headings;
    for (int section = 1; section < model.columnCount(); ++section) {
        headings << model.headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    return headings;
}

// Needs at least one data column besides the row numbers; it stores one width per data heading,
// which is the count column_widths later demands.
void keep_column_widths(AppSettings& settings, const QTableView& table) {
    const QAbstractItemModel* model = table.model();
    if (model == nullptr || model->columnCount() < 2) {
        return;
    }
    std::vector<int> widths;
    for (int section = 1; section < model->columnCount(); ++section) {
        widths.push_back(table.horizontalHeader()->sectionSize(section));
    }
    settings.set_column_widths(data_headings(*model), widths);
}

void restore_column_widths(const AppSettings& settings, QTableView& table) {
    const QAbstractItemModel* model = table.model();
    if (model == nullptr || model->columnCount() < 2) {
        return;
    }
    // No stored widths, or widths that fail any check, leave the table's standard widths as they
    // are.
    std::optional<std::vector<int>> widths = settings.column_widths(data_headings(*model));
    if (!widths) {
        return;
    }
    for (std::size_t i = 0; i < widths->size(); ++i) {
        // Width i belongs to section i + 1 because section 0 holds the row numbers.
        table.horizontalHeader()->resizeSection(static_cast<int>(i) + 1, (*widths)[i]);
    }
}

}  // namespace

AppSettings::AppSettings(const std::filesystem::path& folder, QObject* parent) : QObject(parent) {
    const std::filesystem::path file = folder / FILE_NAME;
    QString path = QFile::decodeName(QByteArray::fromStdString(file.string()));
    // QSettings opens its file blocking and reads it whole: a FIFO would stop the start for good
    // and a device would never end. The file first passes the checks of every definition file;
    // one that fails them is left alone, and this run's settings are kept in a folder of its own.
    if (!file_is_absent(file)) {
        try {
            // The bytes are read only so that the checks run and throw; the result is dropped and
            // QSettings reads the file itself.
            read_file_bytes(file, DEFINITION_FILE_SIZE_LIMIT);
        } catch (const std::exception& e) {
            problem_ = std::string(SETTINGS_UNUSABLE) + e.what();
            // scratch_ is declared before settings_, so the temporary folder is removed only after
            // the QSettings writing into it is destroyed.
            scratch_ = std::make_unique<QTemporaryDir>();
            path = scratch_->filePath(QString::fromLatin1(FILE_NAME));
        }
    }
    settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
    // The file is read on first use: asking for its keys reads it and tells whether it could
    // be read.
    settings_->allKeys();
    if (settings_->status() == QSettings::FormatError) {
        // Unreadable settings are not worth a question: they are dropped and written anew.
        settings_->clear();
        settings_->sync();
    }
}

AppSettings::~AppSettings() = default;

QString AppSettings::file_path() const {
    return settings_->fileName();
}

QString AppSettings::last_folder(const QString& dialog) const {
    const QVariant value = settings_->value(dialog_key(dialog));
    // A value of another type, or a folder that no longer exists, gives an empty result, and the
    // caller falls back to its own folder.
    const QString folder = value.typeId() == QMetaType::QString ? value.toString() : QString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        return {};
    }
    return folder;
}

void AppSettings::set_last_folder(const QString& dialog, const QString& folder) {
    settings_->setValue(dialog_key(dialog), folder);
}

std::optional<std::vector<int>> AppSettings::column_widths(const QStringList& headings) const {
    const QVariant value = settings_->value(columns_key(headings));
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    // Stored as "120,80,300". With three headings that gives {120, 80, 300}. "120,10,300" gives
    // nullopt because 10 is below 20, and a count that differs from the headings does too. One bad
    // part rejects the whole list.
    const QStringList parts = value.toString().split(QLatin1Char(','));
    if (parts.size() != headings.size()) {
        return std::nullopt;
    }
    std::vector<int> widths;
    for (const QString& part : parts) {
        bool ok = false;
        const int width = part.toInt(&ok);
        if (!ok || width < NARROWEST_COLUMN || width > WIDEST_COLUMN) {
            return std::nullopt;
        }
        widths.push_back(width);
    }
    return widths;
}

// The count is not checked here; column_widths rejects a mismatch when reading.
void AppSettings::set_column_widths(const QStringList& headings, const std::vector<int>& widths) {
    QStringList parts;
    for (int width : widths) {
        parts << QString::number(width);
    }
    settings_->setValue(columns_key(headings), parts.join(QLatin1Char(',')));
}

void AppSettings::attach(QMainWindow* window) {
    if (!problem_.empty()) {
        // Without a StatusLine among the window's children, the problem goes unreported.
        if (auto* status = window->findChild<StatusLine*>()) {
            status->show_status(problem_, Tone::Error);
        }
    }
    const QVariant geometry = settings_->value(GEOMETRY_KEY);
    // The type checks ignore hand-edited values that are not byte arrays, leaving Qt's default
    // geometry and layout.
    if (geometry.typeId() == QMetaType::QByteArray) {
        window->restoreGeometry(geometry.toByteArray());
    }
    const QVariant state = settings_->value(STATE_KEY);
    if (state.typeId() == QMetaType::QByteArray) {
        window->restoreState(state.toByteArray());
    }
    if (auto* model = window->findChild<QComboBox*>(QStringLiteral("aiModelCombo"))) {
        // findText gives -1 for an unknown or empty stored name, and the combo then keeps its
        // current item. Connecting only afterwards means this restore does not write the value
        // back.
        const int index = model->findText(settings_->value(AI_MODEL_KEY).toString());
        if (index >= 0) {
            model->setCurrentIndex(index);
        }
        connect(model, &QComboBox::currentTextChanged, this, [this](const QString& text) {
            if (!text.isEmpty()) {
                settings_->setValue(AI_MODEL_KEY, text);
            }
        });
    }
    if (auto* table = window->findChild<QTableView*>(QStringLiteral("tree"));
        table != nullptr && table->model() != nullptr) {
        // The QPointer turns the handlers into no-ops if the table is destroyed before its model
        // signals.
        QPointer<QTableView> shown(table);
        // The widths are kept before the table is drawn anew and put back once it has been
        // drawn with its standard widths.
        connect(table->model(), &QAbstractItemModel::modelAboutToBeReset, this, [this, shown] {
            if (shown) {
                keep_column_widths(*this, *shown);
            }
        });
        connect(table->model(), &QAbstractItemModel::modelReset, this, [this, shown] {
            // A zero-delay timer runs on a later pass of the event loop, after the handlers that
            // give the reset table its standard widths.
            QTimer::singleShot(0, this, [this, shown] {
                if (shown) {
                    restore_column_widths(*this, *shown);
                }
            });
        });
    }
    // aboutToQuit is connected with this object as context, so the save is dropped if AppSettings
    // goes first.
    QPointer<QMainWindow> kept(window);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this, kept] {
        if (kept) {
            save_window(kept);
        }
    });
}

void AppSettings::save_window(QMainWindow* window) {
    settings_->setValue(GEOMETRY_KEY, window->saveGeometry());
    settings_->setValue(STATE_KEY, window->saveState());
    // Widths are otherwise stored only on a model reset, so a table never reset would keep none
    // without this call.
    if (auto* table = window->findChild<QTableView*>(QStringLiteral("tree"))) {
        keep_column_widths(*this, *table);
    }
    sync();
}

bool AppSettings::skip_send_confirmation() const {
    // Only the value this program writes counts; anything else asks as before.
    return settings_->value(SKIP_SEND_CONFIRMATION_KEY).toString() == QStringLiteral("true");
}

void AppSettings::set_skip_send_confirmation(bool skip) {
    // QSettings stores a bool as the text "true", which is exactly what skip_send_confirmation
    // compares against.
    settings_->setValue(SKIP_SEND_CONFIRMATION_KEY, skip);
}

void AppSettings::sync() {
    settings_->sync();
}

RememberingDialogs::RememberingDialogs(UserDialogs& inner, AppSettings& settings)
    : inner_(inner), settings_(settings) {}

void RememberingDialogs::answer_next_open(const QString& path) {
    if (path.isEmpty()) {
        preset_answer_.reset();
    } else {
        preset_answer_ = path;
    }
}

void RememberingDialogs::warning(QWidget* parent, const QString& title, const QString& text) {
    inner_.warning(parent, title, text);
}

void RememberingDialogs::error(QWidget* parent, const QString& title, const QString& text) {
    inner_.error(parent, title, text);
}

void RememberingDialogs::information(QWidget* parent, const QString& title, const QString& text) {
    inner_.information(parent, title, text);
}

bool RememberingDialogs::question(QWidget* parent, const QString& title, const QString& text) {
    return inner_.question(parent, title, text);
}

SaveAnswer RememberingDialogs::save_question(QWidget* parent, const QString& title,
                                             const QString& text) {
    return inner_.save_question(parent, title, text);
}

std::optional<QString> RememberingDialogs::text_input(QWidget* parent, const QString& title,
                                                      const QString& label,
                                                      const QString& initial) {
    return inner_.text_input(parent, title, label, initial);
}

QString RememberingDialogs::start_folder(const QString& title, const QString& folder) const {
    const QString last = settings_.last_folder(title);
    return last.isEmpty() ? folder : last;
}

QString RememberingDialogs::open_file(QWidget* parent, const QString& title, const QString& folder,
                                      const QList<FileFilter>& filters) {
    // A preset answer is used once and, unlike a chosen file, does not change the remembered
    // folder.
    if (preset_answer_) {
        QString answer = *preset_answer_;
        preset_answer_.reset();
        return answer;
    }
    QString chosen = inner_.open_file(parent, title, start_folder(title, folder), filters);
    // An empty result means the dialog was cancelled, so no folder is remembered.
    if (!chosen.isEmpty()) {
        settings_.set_last_folder(title, QFileInfo(chosen).absolutePath());
    }
    return chosen;
}

QString RememberingDialogs::save_file(QWidget* parent, const QString& title, const QString& folder,
                                      const QString& initial_name, const QList<FileFilter>& filters,
                                      const QString& default_suffix) {
    QString chosen = inner_.save_file(parent, title, start_folder(title, folder), initial_name,
                                      filters, default_suffix);
    if (!chosen.isEmpty()) {
        settings_.set_last_folder(title, QFileInfo(chosen).absolutePath());
    }
    return chosen;
}

bool RememberingDialogs::confirm_send(QWidget* parent, const QString& destination,
                                      const QString& prompt, bool& skip_next_time) {
    if (settings_.skip_send_confirmation()) {
        // The caller sees the tick as set, as if the box had been answered with it ticked.
        skip_next_time = true;
        return true;
    }
    // Cleared first so the inner box always starts unticked.
    skip_next_time = false;
    const bool send = inner_.confirm_send(parent, destination, prompt, skip_next_time);
    // A cancelled box is no consent for the next runs: the tick is kept only with 送信.
    if (send && skip_next_time) {
        settings_.set_skip_send_confirmation(true);
        // Synced at once so the choice reaches the file without waiting for the program to end.
        settings_.sync();
    }
    return send;
}

void open_command_line_files(QMainWindow* root, RememberingDialogs& dialogs,
                             const QStringList& files) {
    // Each pass handles the first file and schedules the rest, so the chain ends here.
    if (files.isEmpty()) {
        return;
    }
    const QString& file = files.front();
    const bool project = file.endsWith(QStringLiteral(".quillmar"), Qt::CaseInsensitive);
    auto* action = root->findChild<QAction*>(project ? QStringLiteral("openProjectAction")
                                                     : QStringLiteral("importCsvAction"));
    const QStringList rest = files.mid(1);
    // A disabled action means earlier work is still running. The whole list, this file included,
    // is retried after 20 ms. dialogs is captured by reference, so it must outlive root's pending
    // timers.
    if (action != nullptr && !action->isEnabled()) {
        // The previous file is still being read: look again shortly, without a nested loop.
        QTimer::singleShot(
            20, root, [root, &dialogs, files] { open_command_line_files(root, dialogs, files); });
        return;
    }
    // A missing action skips this file and moves on to the rest.
    if (action != nullptr) {
        // trigger() runs the action's slot at once, and that slot's open_file takes the preset
        // path. Clearing afterwards withdraws it if the command never asked.
        dialogs.answer_next_open(QFileInfo(file).absoluteFilePath());
        action->trigger();
        dialogs.answer_next_open({});
    }
    // With root as context, the pending step is dropped if the window is destroyed first.
    QTimer::singleShot(0, root,
                       [root, &dialogs, rest] { open_command_line_files(root, dialogs, rest); });
}

}  // namespace torvane
