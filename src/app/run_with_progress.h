// Long work off the window's thread: the window keeps painting while it waits, takes no input
// (so no other command can start and nothing the work reads can change), and shows a busy
// indicator once the wait has lasted a moment.
#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class QWidget;

namespace torvane {

// How long work may run before the indicator shows.
inline constexpr std::chrono::milliseconds PROGRESS_DELAY{500};

// Runs `work` on a worker thread and returns when it has ended; an exception it throws is thrown
// again here. Meanwhile the window's events are processed and the person's input is thrown away
// (a drop or a click cannot start another command), and after `delay`
// an application-modal dialog (object name "progressDialog") over `parent` shows `label` with an
// indeterminate bar and no cancel button. `work` must not touch Qt objects or anything the
// window may change: it gets copies or data that stays still while input is excluded.
void run_work_with_progress(QWidget* parent, const QString& label, std::chrono::milliseconds delay,
                            const std::function<void()>& work);

// The same for work that returns a value, which is returned here.
template <typename Work>
std::invoke_result_t<Work&> run_with_progress(QWidget* parent, const QString& label,
                                              std::chrono::milliseconds delay, Work&& work) {
    using Result = std::invoke_result_t<Work&>;
    if constexpr (std::is_void_v<Result>) {
        run_work_with_progress(parent, label, delay, [&work] { work(); });
    } else {
        std::optional<Result> result;
        run_work_with_progress(parent, label, delay, [&work, &result] { result.emplace(work()); });
        return std::move(*result);
    }
}

}  // namespace torvane
