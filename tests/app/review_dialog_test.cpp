#include "app/dialogs/review_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "app/models/review_model.h"
#include "app/qt_text.h"

namespace torvane {
namespace {

using Json = nlohmann::ordered_json;

Classifications answer() {
    Classifications c;
    c.set("店A", "食費");
    c.set("<b>店B</b>", "交通費");
    c.set("店\nC", "食費");
    c.set("店D", 42);
    c.set("店E", "a=b");
    c.set("店F", "通信費");
    return c;
}

// Clicks a row's tick as a person would.
void click_tick(ReviewDialog& dialog, int row) {
    QTableView* view = dialog.view();
    const QModelIndex cell = dialog.model()->index(row, ReviewModel::CHECK);
    view->scrollTo(cell);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
}

TEST(ReviewDialog, LayoutAndRows) {
    ReviewDialog dialog(answer());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("AI分類結果の確認"));
    EXPECT_EQ(dialog.size(), QSize(800, 600));
    EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(dialog.isSizeGripEnabled());

    auto* instruction = dialog.findChild<QLabel*>(QStringLiteral("instructionLabel"));
    ASSERT_NE(instruction, nullptr);
    EXPECT_EQ(instruction->text(),
              QStringLiteral("以下の分類結果を確認してください "
                             "(チェックを外すとkamoku.txtへの追加から除外されます)"));
    EXPECT_TRUE(instruction->font().bold());
    EXPECT_EQ(instruction->font().pointSize(), 10);

    QHeaderView* header = dialog.view()->horizontalHeader();
    EXPECT_EQ(header->objectName(), QStringLiteral("headerStrip"));
    EXPECT_TRUE(header->font().bold());
    EXPECT_EQ(header->font().pointSize(), 9);
    EXPECT_TRUE(header->styleSheet().contains(QStringLiteral("#ecf0f1")));
    QStringList headings;
    for (int i = 0; i < dialog.model()->columnCount(); ++i) {
        headings << dialog.model()->headerData(i, Qt::Horizontal).toString();
    }
    EXPECT_EQ(headings, (QStringList{QStringLiteral("承認"), QStringLiteral("店名"),
                                     QStringLiteral("→"), QStringLiteral("科目")}));

    EXPECT_EQ(dialog.approve_button()->objectName(), QStringLiteral("approveButton"));
    EXPECT_EQ(dialog.approve_button()->text(), QStringLiteral("承認して追加"));
    EXPECT_EQ(dialog.cancel_button()->text(), QStringLiteral("キャンセル"));

    struct Expected {
        QString shop, account, refusal;
    };
    const Expected rows[] = {
        {QStringLiteral("店A"), QStringLiteral("食費"), {}},
        {QStringLiteral("<b>店B</b>"), QStringLiteral("交通費"), {}},
        {QStringLiteral("店\nC"), QStringLiteral("食費"),
         QStringLiteral("改行を含むため追加できません")},
        {QStringLiteral("店D"), QStringLiteral("42"),
         QStringLiteral("科目名が文字列ではないため追加できません")},
        {QStringLiteral("店E"), QStringLiteral("a=b"),
         QStringLiteral("科目名に「=」を含むため追加できません")},
        {QStringLiteral("店F"), QStringLiteral("通信費"), {}},
    };
    ASSERT_EQ(dialog.row_count(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dialog.shop_text(i), rows[i].shop);
        EXPECT_EQ(dialog.account_text(i), rows[i].account);
        EXPECT_EQ(dialog.refusal_text(i), rows[i].refusal);
        const bool allowed = rows[i].refusal.isEmpty();
        EXPECT_EQ(dialog.is_ticked(i), allowed);
        EXPECT_EQ(dialog.is_tickable(i), allowed);
        // A refused pair's row has room for its reason under the name.
        EXPECT_EQ(dialog.view()->rowHeight(i) > dialog.view()->rowHeight(0), !allowed);
    }
    EXPECT_EQ(instruction->textFormat(), Qt::PlainText);
}

TEST(ReviewDialog, ApproveHandsOverTickedPairsInOrder) {
    ReviewDialog dialog(answer());
    dialog.show();
    std::vector<Classifications> calls;
    dialog.set_on_approve([&](const Classifications& pairs) { calls.push_back(pairs); });
    QSignalSpy spy(&dialog, &ReviewDialog::approve_requested);

    click_tick(dialog, 0);  // untick 店A
    // Disabled rows ignore clicks.
    click_tick(dialog, 3);
    EXPECT_FALSE(dialog.is_ticked(3));
    QTest::mouseClick(dialog.approve_button(), Qt::LeftButton);
    ASSERT_EQ(calls.size(), 1u);
    std::vector<std::pair<std::string, Json>> got(calls[0].begin(), calls[0].end());
    std::vector<std::pair<std::string, Json>> expected = {{"<b>店B</b>", "交通費"},
                                                          {"店F", "通信費"}};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(spy.count(), 1);
    // The dialog stays open: closing is the application's decision after a successful append.
    EXPECT_TRUE(dialog.isVisible());

    QTest::mouseClick(dialog.clear_all_button(), Qt::LeftButton);
    QTest::mouseClick(dialog.approve_button(), Qt::LeftButton);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[1].empty());
}

TEST(ReviewDialog, CancelClosesWithoutApproval) {
    ReviewDialog dialog(answer());
    dialog.show();
    bool approved = false;
    dialog.set_on_approve([&](const Classifications&) { approved = true; });
    QTest::mouseClick(dialog.cancel_button(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(approved);
}

TEST(ReviewDialog, ButtonsHaveEqualWidthAndColumnsLineUp) {
    Classifications many;
    for (int i = 0; i < 40; ++i) {
        many.set("ショップ" + std::to_string(i), "食費");
    }
    many.set(
        "株式会社とても長い名前の取引先がここに入りますので折り返して表示されるはずです"
        " LONG-NAME-WITH-LATIN-LETTERS",
        "支払手数料");
    for (const auto& [shop, value] : answer()) {
        many.set(shop, value);
    }
    ReviewDialog dialog(many);
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.approve_button()->width(), dialog.cancel_button()->width());

    // The headings stand above their columns.
    QHeaderView* header = dialog.view()->horizontalHeader();
    const QRect account_cell =
        dialog.view()->visualRect(dialog.model()->index(0, ReviewModel::ACCOUNT));
    EXPECT_EQ(header->sectionViewportPosition(ReviewModel::ACCOUNT), account_cell.x());
    EXPECT_EQ(header->sectionSize(ReviewModel::ACCOUNT), account_cell.width());
}

TEST(ReviewDialog, AllOrNoneAndCorrectedAccounts) {
    const QStringList accounts = {QStringLiteral("交通費"), QStringLiteral("食費")};
    ReviewDialog dialog(answer(), nullptr, accounts);
    dialog.show();
    auto approved_pairs = [&] {
        const Classifications pairs = dialog.approved();
        return std::vector<std::pair<std::string, Json>>(pairs.begin(), pairs.end());
    };
    QTest::mouseClick(dialog.clear_all_button(), Qt::LeftButton);
    EXPECT_TRUE(approved_pairs().empty());
    QTest::mouseClick(dialog.select_all_button(), Qt::LeftButton);
    EXPECT_EQ(approved_pairs().size(), 3u);  // the refused rows stay unticked
    EXPECT_FALSE(dialog.is_ticked(3));

    // Corrects an account through its editor: the known accounts are offered, any text goes.
    auto correct = [&](int row, const QString& text, bool from_list) {
        const QModelIndex cell = dialog.model()->index(row, ReviewModel::ACCOUNT);
        dialog.view()->setCurrentIndex(cell);
        dialog.view()->edit(cell);
        auto* editor = dialog.view()->findChild<QComboBox*>(QStringLiteral("accountEditor"));
        ASSERT_NE(editor, nullptr);
        QStringList offered;
        for (int i = 0; i < editor->count(); ++i) {
            offered << editor->itemText(i);
        }
        EXPECT_EQ(offered, accounts);
        EXPECT_EQ(editor->currentText(), dialog.account_text(row));
        if (from_list) {
            editor->setCurrentIndex(editor->findText(text));
        } else {
            editor->setEditText(text);
        }
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits and closes the editor in a queued call; the closed editor then
        // goes now, so the next edit finds its own.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    correct(0, QStringLiteral("交通費"), true);
    correct(4, QStringLiteral("雑費"), false);  // was "a=b": now writable, ticked
    EXPECT_TRUE(dialog.is_ticked(4));
    EXPECT_TRUE(dialog.is_tickable(4));
    EXPECT_EQ(dialog.refusal_text(4), QString());
    correct(5, QStringLiteral("x=y"), false);  // refused: shown with its reason, not approved
    EXPECT_EQ(dialog.refusal_text(5), QStringLiteral("科目名に「=」を含むため追加できません"));
    EXPECT_FALSE(dialog.is_ticked(5));
    EXPECT_FALSE(dialog.is_tickable(5));
    EXPECT_GT(dialog.view()->rowHeight(5), dialog.view()->rowHeight(0));
    correct(1, QStringLiteral(" "), false);
    EXPECT_EQ(dialog.refusal_text(1), QStringLiteral("科目名が空のため追加できません"));
    // A shop with a line break stays refused: no account can make it a rule.
    EXPECT_FALSE(dialog.model()->index(2, ReviewModel::ACCOUNT).flags() & Qt::ItemIsEditable);

    const std::vector<std::pair<std::string, Json>> expected = {{"店A", "交通費"}, {"店E", "雑費"}};
    EXPECT_EQ(approved_pairs(), expected);
}

// A name or account that the rule file's grammar would split or cut is shown but cannot be
// ticked, approved or (for a name) made writable by correcting its account; the reason is in the
// tick's tool tip.
TEST(ReviewDialog, NamesTheRuleFileCannotHoldAreNotAppendable) {
    Classifications c;
    c.set("AMAZON.CO.JP:A", "食費");
    c.set("店]", "食費");
    c.set(std::string("店\0X", 5), "食費");
    c.set("店G", "食費[1]");
    c.set("店H", "a:b");
    c.set("店I", "食費");
    const QString reasons[] = {
        QStringLiteral("店名に「:」を含むため追加できません"),
        QStringLiteral("店名が「]」で終わるため追加できません"),
        QStringLiteral("制御文字を含むため追加できません"),
        QStringLiteral("科目名に「[」を含むため追加できません"),
        QStringLiteral("科目名に「:」を含むため追加できません"),
        QString(),
    };
    ReviewDialog dialog(c);
    dialog.show();
    QTest::mouseClick(dialog.select_all_button(), Qt::LeftButton);
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        const bool allowed = reasons[row].isEmpty();
        EXPECT_EQ(dialog.refusal_text(row), reasons[row]);
        EXPECT_EQ(dialog.is_ticked(row), allowed);
        EXPECT_EQ(dialog.is_tickable(row), allowed);
        const QString tip =
            dialog.model()->index(row, ReviewModel::CHECK).data(Qt::ToolTipRole).toString();
        EXPECT_EQ(tip.contains(reasons[row]) && !tip.isEmpty(), !allowed) << tip.toStdString();
        click_tick(dialog, row);
        EXPECT_EQ(dialog.is_ticked(row), false);  // a click unticks the allowed row, not the others
    }
    for (int row : {0, 1, 2}) {
        EXPECT_FALSE(dialog.model()->index(row, ReviewModel::ACCOUNT).flags() & Qt::ItemIsEditable);
    }
    click_tick(dialog, 5);
    const Classifications pairs = dialog.approved();
    const std::vector<std::pair<std::string, Json>> approved(pairs.begin(), pairs.end());
    EXPECT_EQ(approved, (std::vector<std::pair<std::string, Json>>{{"店I", "食費"}}));
}

// How many pixels of the cell are of the colour of the mark 新規 (#d35400).
int mark_pixels(ReviewDialog& dialog, int row) {
    QTableView* view = dialog.view();
    const QRect cell = view->visualRect(dialog.model()->index(row, ReviewModel::ACCOUNT));
    const QImage image = view->viewport()->grab(cell).toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::abs(c.red() - 0xd3) < 8 && std::abs(c.green() - 0x54) < 8 &&
                     std::abs(c.blue() - 0x00) < 8;
        }
    }
    return count;
}

// An account that is neither in the rule file nor in the account set is marked 新規; it stays
// ticked, editable and approvable, and a correction to a known account lifts the mark.
TEST(ReviewDialog, AnAccountThatDoesNotExistYetIsMarkedNew) {
    Classifications c;
    c.set("店A", "食費");        // known
    c.set("店B", "サブスク費");  // new
    c.set("店C", " 交通費 ");    // known once trimmed, as the rule file reads it
    c.set("店D", "a=b");         // refused: no account that approval could create
    c.set("店E", 42);            // refused
    c.set("店F", "<b>新</b>");   // new, shown as written
    ReviewDialog dialog(c, nullptr, {QStringLiteral("交通費"), QStringLiteral("食費")});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const bool expected[] = {false, true, false, false, false, true};
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(dialog.is_new_account(row), expected[row]);
        EXPECT_EQ(dialog.model()
                      ->index(row, ReviewModel::ACCOUNT)
                      .data(ReviewModel::NEW_ACCOUNT_ROLE)
                      .toBool(),
                  expected[row]);
        // The mark is drawn in the new rows' account cells only.
        EXPECT_EQ(mark_pixels(dialog, row) > 20, expected[row]);
    }
    EXPECT_EQ(dialog.account_text(1), QStringLiteral("サブスク費"));
    EXPECT_EQ(dialog.account_text(5), QStringLiteral("<b>新</b>"));
    EXPECT_TRUE(dialog.is_ticked(1));
    EXPECT_TRUE(dialog.model()->index(1, ReviewModel::ACCOUNT).flags() & Qt::ItemIsEditable);

    // Corrections move the mark: a new account to a known one, and the other way round.
    QAbstractItemModel* model = dialog.model();
    EXPECT_TRUE(model->setData(model->index(1, ReviewModel::ACCOUNT), QStringLiteral("食費")));
    EXPECT_TRUE(model->setData(model->index(0, ReviewModel::ACCOUNT), QStringLiteral("会費")));
    EXPECT_FALSE(dialog.is_new_account(1));
    EXPECT_TRUE(dialog.is_new_account(0));
    // Refused by a correction: unmarked, as it cannot be approved.
    EXPECT_TRUE(model->setData(model->index(5, ReviewModel::ACCOUNT), QStringLiteral("x=y")));
    EXPECT_FALSE(dialog.is_new_account(5));

    const std::vector<std::pair<std::string, Json>> approved = {
        {"店A", "会費"}, {"店B", "食費"}, {"店C", " 交通費 "}};
    const Classifications pairs = dialog.approved();
    const std::vector<std::pair<std::string, Json>> got(pairs.begin(), pairs.end());
    EXPECT_EQ(got, approved);
}

}  // namespace
}  // namespace torvane
