// The AI classification run and the approval of its answer.
#include <QComboBox>
#include <QMainWindow>
#include <QPushButton>
#include <QStringList>
#include <string>
#include <string_view>

#include "app/dialogs/review_dialog.h"
#include "app/dialogs/user_dialogs.h"
#include "app/qt_text.h"
#include "app/quillmar.h"
#include "app/widget_style.h"
#include "app/widgets/status_line.h"
#include "app/window_texts.h"
#include "core/rules/classify.h"

namespace torvane {

namespace {

// The status line while the request runs and while its answer is reviewed.
constexpr std::string_view AI_RUNNING = "AIで分類中...";

}  // namespace

void Quillmar::classify_unclassified_with_ai() {
    if (!workspace_.current_dataset || workspace_.current_dataset->empty()) {
        dialogs_.warning(root_, QStringLiteral("警告"),
                         QStringLiteral("データセットを選択してください"));
        return;
    }
    // The local entry carries the model name the run knows it by; the hosted ones are their text.
    const QVariant entry_model = ai_model_->currentData();
    std::string model_name =
        utf8(entry_model.isValid() ? entry_model.toString() : ai_model_->currentText());
    if (model_name.empty()) {
        dialogs_.warning(root_, QStringLiteral("警告"),
                         QStringLiteral("AIモデルを選択してください"));
        return;
    }
    const Dataset* dataset = workspace_.current();
    std::vector<std::string> shops =
        dataset ? extract_unclassified_shops(*dataset, rules_) : std::vector<std::string>{};
    if (shops.empty()) {
        dialogs_.information(root_, QStringLiteral("情報"),
                             QStringLiteral("未分類の項目はありません"));
        return;
    }
    QString question = QStringLiteral(
                           "%1件の未分類項目が見つかりました。\nAIに分類を依頼しますか？\n\n"
                           "（件数が多い場合、APIの呼び出しに時間がかかったり、APIの制限を超える可"
                           "能性があります）")
                           .arg(shops.size());
    if (!dialogs_.question(root_, QStringLiteral("確認"), question)) {
        return;
    }
    // Up to AI_BATCH_SIZE names go in one prompt; more are sent in batches, one after another.
    std::vector<std::string> prompts =
        build_batch_prompts(rules_.kamoku_data, rules_.symbols, shops);
    // The person sees where the request goes and exactly what it carries before it leaves.
    bool skip_next_time = false;
    if (!dialogs_.confirm_send(root_, qs(send_destination(model_name, ai_endpoints_)),
                               qs(batch_prompts_text(prompts)), skip_next_time)) {
        set_status(AI_CANCELLED, Tone::Notice);
        return;
    }
    start_ai_request(std::move(model_name), std::move(prompts));
}

void Quillmar::start_ai_request(std::string model_name, std::vector<std::string> prompts) {
    // The status is painted while the request runs: the window keeps handling its events.
    set_status(std::string(AI_RUNNING), Tone::Notice);
    session_.start_ai_run(std::move(model_name), std::move(prompts), ai_endpoints_, *transport_);
}

void Quillmar::show_ai_progress(std::size_t batch, std::size_t batches) {
    // With several batches the status line counts them as each is answered.
    if (batches >= 2) {
        set_status("AI分類中... (" + std::to_string(batch) + "/" + std::to_string(batches) + ")",
                   Tone::Notice);
    }
}

void Quillmar::cancel_ai_request() {
    // The request ends within moments; what it brings back is then dropped.
    if (session_.cancel_ai_run()) {
        ai_cancel_button_->setEnabled(false);
        set_status(AI_CANCELLED, Tone::Notice);
    }
}

void Quillmar::finish_ai_request() {
    std::optional<AiRunEnd> end = session_.finish_ai_run();
    if (!end) {
        return;
    }
    BatchedClassification& result = end->result;
    // A cancelled run has said so already; an answer that came in as 中止 was pressed is dropped
    // all the same, as the person asked. The batch in flight is dropped; those answered before
    // it still reach the review, as they do when a batch fails.
    if (end->cancelled) {
        if (result.failure && result.failure->cancelled && result.answered > 0) {
            run_command(AI_FAILED_PREFIX,
                        [this, &result] { show_classification_confirmation(result.answer); });
        }
        return;
    }
    run_command(AI_FAILED_PREFIX, [this, &result] {
        auto show_failure = [this](const ClassificationRun& failure) {
            set_status(failure.failure_status());
            dialogs_.error(root_, QStringLiteral("エラー"), qs(failure.failure_box()));
        };
        // A failed batch is reported with its number; the batches answered before it still
        // reach the review.
        if (result.failure) {
            show_failure(*result.failure);
            if (result.answered == 0) {
                return;
            }
        }
        // The count of answered batches has done its work: the review reads as after one batch.
        if (!result.failure && result.batches >= 2) {
            set_status(std::string(AI_RUNNING), Tone::Notice);
        }
        try {
            show_classification_confirmation(result.answer);
        } catch (const std::exception& e) {
            ClassificationRun failure;
            failure.error = e.what();
            show_failure(failure);
        }
    });
}

void Quillmar::show_classification_confirmation(const Classifications& classifications) {
    // The accounts offered when an account is corrected: those of the rules and of the symbols.
    QStringList accounts;
    for (const auto& [account, patterns] : rules_.kamoku_data) {
        accounts << qs(account);
    }
    for (const auto& [account, symbol] : rules_.symbols) {
        accounts << qs(account);
    }
    accounts.removeDuplicates();
    accounts.sort();
    auto* dialog = new ReviewDialog(classifications, root_, accounts);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->set_on_approve([this, dialog](const Classifications& approved) {
        approve_classifications(dialog, approved);
    });
    review_dialog_ = dialog;
    // Application-modal: the dialog takes all input until it is closed; the command returns now.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

void Quillmar::approve_classifications(ReviewDialog* dialog, const Classifications& approved) {
    const Outcome outcome = session_.approve_classifications(approved);
    show_outcome(outcome, dialog);
    if (outcome.tone == Tone::Success) {
        dialog->accept();
    }
}

}  // namespace torvane
