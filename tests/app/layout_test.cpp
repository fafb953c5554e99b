// The window at its smallest and with many rows: nothing clipped.
#include <QCheckBox>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

#include "app_fixture.h"

namespace torvane::testing_support {
namespace {

class LayoutTest : public AppTest {};

TEST_F(LayoutTest, ColumnBarKeepsItsLabelsClearOfTheScrollBarAtTheSmallestSize) {
    start();
    std::string csv;
    for (int i = 0; i < 30; ++i) {
        csv += (i ? "," : "") + std::string("列見出し") + std::to_string(i);
    }
    import_file(write("wide.csv", csv + "\n" + std::string(29, ',') + "\n"));
    auto* scroller = find<QScrollArea>("checkboxScroller");
    for (QSize size : {QSize(1200, 800), window->minimumSizeHint()}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_TRUE(scroller->horizontalScrollBar()->isVisible());
        // Every box lies wholly inside the visible part above the scroll bar.
        const int visible = scroller->viewport()->height();
        for (QCheckBox* box : scroller->widget()->findChildren<QCheckBox*>()) {
            EXPECT_GE(visible, box->geometry().bottom() + 1) << box->text().toStdString();
        }
    }
    if (const char* dir = std::getenv("TORVANE_SCREENSHOT_DIR")) {
        window->grab().save(QString::fromUtf8(dir) + q("/minimum_size_column_bar.png"));
    }
    // With few columns there is no scroll bar and no room kept for one.
    import_file(write("narrow.csv", "a,b\n1,2\n"));
    window->resize(1200, 800);
    QCoreApplication::processEvents();
    EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible());
}

TEST_F(LayoutTest, RowNumberColumnShowsTheLargestNumberWhole) {
    start();
    std::string csv = "x\n";
    for (int i = 0; i < 100000; ++i) {
        csv += "1\n";
    }
    import_file(write("long.csv", csv));
    ASSERT_EQ(app->model().rowCount(), 100000);
    EXPECT_EQ(cell(99999, 0), q("100000"));
    auto* tree = find<QTableView>("tree");
    const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
    const int room = tree->horizontalHeader()->sectionSize(0) - 2 * margin;
    EXPECT_EQ(tree->fontMetrics().elidedText(q("100000"), Qt::ElideRight, room), q("100000"));
    // A short table keeps the narrowest width.
    import_file(write("short.csv", "x\n1\n"));
    EXPECT_EQ(tree->horizontalHeader()->sectionSize(0), 50);
}

}  // namespace
}  // namespace torvane::testing_support
