#include "app/dialogs/review_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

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

    auto* header = dialog.findChild<QWidget*>(QStringLiteral("headerStrip"));
    ASSERT_NE(header, nullptr);
    QStringList headings;
    for (auto* label : header->findChildren<QLabel*>()) {
        headings << label->text();
        EXPECT_TRUE(label->font().bold());
        EXPECT_EQ(label->font().pointSize(), 9);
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
        EXPECT_EQ(dialog.check_box(i)->isChecked(), allowed);
        EXPECT_EQ(dialog.check_box(i)->isEnabled(), allowed);
    }
    // Names from the model are shown as they are, never as markup.
    for (auto* label : dialog.findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("<b>店B</b>")) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
}

TEST(ReviewDialog, ApproveHandsOverTickedPairsInOrder) {
    ReviewDialog dialog(answer());
    dialog.show();
    std::vector<Classifications> calls;
    dialog.set_on_approve([&](const Classifications& pairs) { calls.push_back(pairs); });
    QSignalSpy spy(&dialog, &ReviewDialog::approve_requested);

    QTest::mouseClick(dialog.check_box(0), Qt::LeftButton);  // untick 店A
    // Disabled rows ignore clicks.
    QTest::mouseClick(dialog.check_box(3), Qt::LeftButton);
    QTest::mouseClick(dialog.approve_button(), Qt::LeftButton);
    ASSERT_EQ(calls.size(), 1u);
    std::vector<std::pair<std::string, Json>> got(calls[0].begin(), calls[0].end());
    std::vector<std::pair<std::string, Json>> expected = {{"<b>店B</b>", "交通費"},
                                                          {"店F", "通信費"}};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(spy.count(), 1);
    // The dialog stays open: closing is the application's decision after a successful append.
    EXPECT_TRUE(dialog.isVisible());

    for (int i = 0; i < dialog.row_count(); ++i) {
        dialog.check_box(i)->setChecked(false);
    }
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

    auto* header = dialog.findChild<QWidget*>(QStringLiteral("headerStrip"));
    QLabel* heading_account = nullptr;
    for (auto* label : header->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("科目")) {
            heading_account = label;
        }
    }
    ASSERT_NE(heading_account, nullptr);
    QLabel* row_account = nullptr;
    for (auto* label :
         dialog.findChild<QWidget*>(QStringLiteral("row0"))->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("食費")) {
            row_account = label;
        }
    }
    ASSERT_NE(row_account, nullptr);
    EXPECT_EQ(heading_account->mapTo(&dialog, QPoint(0, 0)).x(),
              row_account->mapTo(&dialog, QPoint(0, 0)).x());
}

}  // namespace
}  // namespace torvane
