// The AI classification run and the approval of its answer.
#include <QApplication>
#include <QComboBox>

#include <QMainWindow>

#include "app/dialogs/review_dialog.h"
#include "app/dialogs/user_dialogs.h"
#include "app/qt_text.h"
#include "app/quillmar.h"
#include "app/widget_style.h"
#include "app/widgets/status_line.h"
#include "core/ai/kamoku_append.h"
#include "core/rules/classify.h"
#include "core/rules/kamoku_file.h"

namespace torvane {

void Quillmar::classify_unclassified_with_ai() {
    if (!workspace_.current_dataset || workspace_.current_dataset->empty()) {
        dialogs_.warning(root_, QStringLiteral("警告"),
                         QStringLiteral("データセットを選択してください"));
        return;
    }
    std::string model_name = utf8(ai_model_->currentText());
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
    std::string prompt = build_prompt(rules_.kamoku_data, rules_.symbols, shops);

    // The request blocks the window: paint the status first and show a busy cursor meanwhile.
    set_status("AIで分類中...", Tone::Notice);
    status_line_->repaint();
    QApplication::processEvents();
    ClassificationRun run = [&] {
        BusyCursor busy;
        return run_classification_request(model_name, prompt, api_keys_, *transport_,
                                          ai_endpoints_);
    }();

    if (run.answer) {
        try {
            show_classification_confirmation(*run.answer);
            return;
        } catch (const std::exception& e) {
            run.error = e.what();
        }
    }
    set_status(run.failure_status());
    dialogs_.error(root_, QStringLiteral("エラー"), qs(run.failure_box()));
}

void Quillmar::show_classification_confirmation(const Classifications& classifications) {
    auto* dialog = new ReviewDialog(classifications, root_);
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
    if (approved.empty()) {
        dialogs_.warning(dialog, QStringLiteral("警告"),
                         QStringLiteral("承認された項目がありません"));
        return;
    }
    try {
        add_shops_to_kamoku_file(base_dir_, approved, rules_.kamoku_data, clock_, console_);
        rules_.kamoku_data = load_kamoku_file(base_dir_, console_, errors_);
        render_table();
        dialogs_.information(
            dialog, QStringLiteral("成功"),
            QStringLiteral("承認された店名をkamoku.txtに追加しました (既存の店名はスキップ)"));
        set_status("✓ " + std::to_string(approved.size()) + "件の店名をAI分類・更新しました",
                   Tone::Success);
        dialog->accept();
    } catch (const std::exception& e) {
        dialogs_.error(dialog, QStringLiteral("エラー"),
                       QStringLiteral("kamoku.txtの更新に失敗: ") + qs(e.what()));
        set_status(std::string("AI分類後の更新エラー: ") + e.what(), Tone::Error);
    }
}

}  // namespace torvane
