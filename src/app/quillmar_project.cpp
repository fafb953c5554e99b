// Opening and saving project files (the "ファイル" menu).
#include <QComboBox>
#include <QFile>
#include <QMainWindow>
#include <QScopedValueRollback>
#include <QUndoStack>
#include <utility>

#include "app/dialogs/user_dialogs.h"
#include "app/qt_text.h"
#include "app/quillmar.h"
#include "app/widget_style.h"
#include "app/window_texts.h"
#include "core/datasets/project_file.h"

namespace torvane {

namespace {

QList<FileFilter> project_filters() {
    QList<FileFilter> filters;
    for (const ProjectFileFilter& filter : PROJECT_FILTERS) {
        filters.append({qs(filter.label), qs(filter.pattern)});
    }
    return filters;
}

// The chosen file's name as the file system spells it.
std::filesystem::path chosen_path(const QString& chosen) {
    return std::filesystem::path(QFile::encodeName(chosen).toStdString());
}

}  // namespace

void Quillmar::open_project() {
    QString chosen = dialogs_.open_file(root_, qs(PROJECT_OPEN_TITLE),
                                        qs(session_.base_dir().string()), project_filters());
    if (chosen.isEmpty()) {
        return;
    }
    const std::filesystem::path path = chosen_path(chosen);
    // The open puts the project's datasets in place of the open ones: unsaved work is asked
    // about first, as when the window closes.
    switch (ask_to_save()) {
        case SaveAnswer::Save:
            // The save runs on; its end opens the project when it succeeded. A cancelled save
            // dialog opens nothing.
            open_after_save_ = path;
            run_command(PROJECT_SAVE_ERROR_PREFIX, [this] { save_project(); });
            if (!session_.foreground_busy()) {
                open_after_save_.reset();
            }
            return;
        case SaveAnswer::Discard:
            break;
        case SaveAnswer::Cancel:
            return;
    }
    read_project(path);
}

void Quillmar::read_project(const std::filesystem::path& path) {
    // The whole file is read and checked before anything in memory changes; the first dataset
    // is drawn there too, reading the rules, which no command changes while the work runs.
    struct Loaded {
        DatasetMap datasets;
        TableSnapshot drawing;
        std::optional<std::string> draw_failure;
    };
    start_work(
        PROJECT_OPEN_ERROR_PREFIX, QStringLiteral("読み込み中..."),
        [path, &rules = rules_] {
            Loaded loaded;
            loaded.datasets = load_project_file(path);
            if (!loaded.datasets.empty()) {
                try {
                    loaded.drawing = build_table(loaded.datasets.entry(0).second, rules);
                } catch (const std::exception& e) {
                    loaded.draw_failure = e.what();
                }
            }
            return loaded;
        },
        [this, path](auto take) {
            Loaded loaded;
            try {
                loaded = take();
            } catch (const std::exception& e) {
                dialogs_.error(root_, QStringLiteral("エラー"),
                               qs(std::string(PROJECT_OPEN_ERROR_PREFIX) + e.what()));
                return;
            }
            // Shown with the worker's drawing; a project whose first dataset could not be drawn
            // leaves the table as it was.
            Outcome opened;
            {
                const QScopedValueRollback draw(
                    table_draw_, loaded.draw_failure ? TableDraw::Skip : TableDraw::Prepared);
                prepared_drawing_ = std::move(loaded.drawing);
                opened = session_.open_project(path, std::move(loaded.datasets));
                prepared_drawing_.reset();
            }
            if (workspace_.current() != nullptr && loaded.draw_failure) {
                dialogs_.error(root_, QStringLiteral("エラー"),
                               qs(std::string(PROJECT_OPEN_ERROR_PREFIX) + *loaded.draw_failure));
                return;
            }
            show_outcome(opened);
        });
}

void Quillmar::save_project() {
    if (!workspace_.project_file) {
        QString chosen =
            dialogs_.save_file(root_, qs(PROJECT_SAVE_TITLE), qs(session_.base_dir().string()),
                               QString(), project_filters(), qs(PROJECT_EXTENSION));
        if (chosen.isEmpty()) {
            return;
        }
        session_.set_project_file(chosen_path(chosen));
    }
    _save_project_to_file(*workspace_.project_file);
}

void Quillmar::_save_project_to_file(const std::filesystem::path& file_path) {
    const std::string saved_at = local_iso_timestamp(session_.now());
    // The worker reads the datasets, which no command changes while it runs.
    start_work(
        PROJECT_SAVE_ERROR_PREFIX, QStringLiteral("保存中..."),
        [file_path, saved_at, &session = std::as_const(session_)] {
            session.write_project(file_path, saved_at);
        },
        [this, file_path](auto take) {
            const bool close = std::exchange(close_after_save_, false);
            const std::optional<std::filesystem::path> open = std::exchange(open_after_save_, {});
            try {
                take();
            } catch (const std::exception& e) {
                dialogs_.error(root_, QStringLiteral("エラー"),
                               qs(std::string(PROJECT_SAVE_ERROR_PREFIX) + e.what()));
                return;
            }
            show_outcome(session_.project_saved(file_path));
            if (close) {
                // Asked to save before closing: the window closes once the save is done.
                QMetaObject::invokeMethod(root_, &QWidget::close, Qt::QueuedConnection);
            } else if (open) {
                // Asked to save before opening a project: it is opened now that the work is safe.
                run_command(PROJECT_OPEN_ERROR_PREFIX, [this, &open] { read_project(*open); });
            }
        });
}

}  // namespace torvane
