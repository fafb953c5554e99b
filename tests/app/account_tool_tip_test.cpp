// The tool tip of a computed account cell names the rule that gave the account.
#include <QTextDocument>

#include "app_fixture.h"

namespace torvane::testing_support {
namespace {

class AccountToolTipTest : public AppTest {
  protected:
    // The tool tip's text as shown: tool tips carry it as escaped markup.
    QString tool_tip(int row, int column) const {
        QString tip =
            app->model().data(app->model().index(row, column), Qt::ToolTipRole).toString();
        QTextDocument document;
        document.setHtml(tip);
        return document.toPlainText();
    }
};

TEST_F(AccountToolTipTest, NamesTheAccountThePatternAsWrittenAndTheWayItMatched) {
    write("kamoku.txt", "[食費=そば処:喫茶 店本郷]\n[交通費=JR]\n");
    start();
    import_file(write("s.csv",
                      "日付,摘要,金額\n1/2,そば処 山田,800\n1/3,喫茶店,500\n1/4,ローソン,300\n"
                      "1/5,JR東日本,200\n"));
    ASSERT_EQ(app->model().rowCount(), 4);
    EXPECT_EQ(tool_tip(0, 1), q("食費\nパターン: そば処\n一致: 店名に含まれる"));
    // A short name swallowed by a longer pattern: the surprise the tool tip makes visible.
    EXPECT_EQ(tool_tip(1, 1), q("食費\nパターン: 喫茶 店本郷\n一致: パターンに含まれる"));
    EXPECT_EQ(tool_tip(2, 1), q("未分類\nどの規則にも一致しません"));
    EXPECT_EQ(tool_tip(3, 1), q("交通費\nパターン: JR\n一致: 店名に含まれる"));
    // Other cells keep their whole text; the row number has none.
    EXPECT_EQ(tool_tip(1, 3), q("喫茶店"));
    EXPECT_EQ(tool_tip(1, 0), QString());

    // After the rules change and the table is redrawn, the tool tip follows the new drawing.
    write("kamoku.txt", "[雑費=ローソン]\n");
    trigger("reloadAction");
    EXPECT_EQ(tool_tip(2, 1), q("雑費\nパターン: ローソン\n一致: 店名に含まれる"));
    EXPECT_EQ(tool_tip(0, 1), q("未分類\nどの規則にも一致しません"));
}

TEST_F(AccountToolTipTest, ADatasetsOwnAccountColumnShowsItsText) {
    write("kamoku.txt", "[食費=そば処]\n");
    start();
    import_file(write("s.csv", "摘要,科目\nそば処,交通費\n"));
    ASSERT_EQ(app->model().rowCount(), 1);
    EXPECT_EQ(tool_tip(0, 2), cell(0, 2));
    EXPECT_EQ(tool_tip(0, 1), q("そば処"));
}

}  // namespace
}  // namespace torvane::testing_support
