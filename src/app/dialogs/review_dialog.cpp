/*
 * Shows an AI answer as a table over ReviewModel with three custom delegates. One draws and
 * toggles the tick, one draws the shop name with a red refusal reason beneath it, and one draws
 * the 新規 mark and edits the account in a combo box. Row heights are one line, or two for a refused
 * pair. They are set at construction and refitted whenever the model reports a single-row change
 * with no roles. The tool buttons tick all or none through the model. Approving reads the ticked
 * pairs once, hands them to the callback, and emits approve_requested only if the dialog still
 * exists afterwards.
 */
#include "app/dialogs/review_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/models/review_model.h"
#include "app/qt_text.h"
#include "app/widget_style.h"

namespace torvane {

namespace {

constexpr int SIDE = 10;           // space at the sides of every block
constexpr int GAP = 5;             // space below the header strip and the list
constexpr int ROW_SPACE = 2;       // space above and below each row's text
constexpr int SCROLL_FILLER = 17;  // the list's scroll bar, and the strip of header above it
// Colour of the refusal reason drawn under a shop name.
const QColor REFUSAL_COLOUR(0xc0, 0x39, 0x2b);
// Fill colour of the 新規 badge; its text is drawn white.
const QColor NEW_ACCOUNT_COLOUR(0xd3, 0x54, 0x00);
constexpr int MARK_PADDING = 4;  // space at the sides of the text of the mark 新規

// Width of `n` characters of a font, as a label "n characters wide" would have.
int chars(const QFont& font, int n) {
    // This is an estimate based on the digit zero, not on any real text. If '0' is 7 px wide,
    // chars(font, 20) gives 140.
    return QFontMetrics(font).horizontalAdvance(QLatin1Char('0')) * n;
}

// option.widget can be null when a delegate paints outside a view; the application style is used
// then.
QStyle* style_of(const QStyleOptionViewItem& option) {
    return option.widget ? option.widget->style() : QApplication::style();
}

// The tick of a row, centred under its heading; a click anywhere in the cell, or the space bar,
// ticks or unticks it.
class CheckDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the cell background and selection through PE_PanelItemViewItem without the text. It
    // then draws the indicator alone at the cell's centre.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem panel(option);
        initStyleOption(&panel, index);
        QStyle* style = style_of(panel);
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, panel.widget);
        QStyleOptionViewItem check(panel);
        const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, &check, check.widget);
        const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, &check, check.widget);
        // Example: for a cell QRect(0, 0, 60, 26) and a 16 x 16 indicator, the centre is (29, 12),
        // so the box is drawn at (21, 4).
        check.rect = QRect(panel.rect.center().x() - w / 2, panel.rect.center().y() - h / 2, w, h);
        // All state bits copied from the panel are cleared, and exactly one of On or Off is set
        // from CheckStateRole. This keeps the box in step with the model and draws no focus frame
        // around it.
        check.state &= ~(QStyle::State_HasFocus | QStyle::State_On | QStyle::State_Off);
        check.state |= panel.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, check.widget);
    }

    // Returning false hands the event back to the view. That happens for refused pairs, which are
    // unchecked or disabled, and for any event that does not toggle.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        const Qt::ItemFlags flags = index.flags();
        if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled)) {
            return false;
        }
        bool toggle = false;
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                // A left press or double-click is consumed without toggling. This stops a
                // double-click from toggling twice or starting an edit; only the release toggles.
                return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
            case QEvent::MouseButtonRelease: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                toggle = mouse->button() == Qt::LeftButton &&
                         option.rect.contains(mouse->position().toPoint());
                break;
            }
            case QEvent::KeyPress: {
                const int key = static_cast<QKeyEvent*>(event)->key();
                toggle = key == Qt::Key_Space || key == Qt::Key_Select;
                break;
            }
            default:
                break;
        }
        if (!toggle) {
            return false;
        }
        const bool ticked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        // This flips the current state and returns whatever setData reports, so a model refusal
        // leaves the event unhandled.
        return model->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
};

// The shop name on one line, cut short to the column (the tool tip has it whole), and below it,
// for a pair that cannot be approved, the reason in red.
class ShopDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The text is cleared before drawControl, so the style paints only the background and
    // selection. The name and reason are then drawn by hand inside the same rectangle.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        const QString shop = one_line(item.text);
        const QString reason = index.data(ReviewModel::REFUSAL_ROLE).toString();
        item.text.clear();
        QStyle* style = style_of(item);
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &item, item.widget) + 1;
        // The area is inset by the focus-frame margin plus one at the sides and by ROW_SPACE at
        // the top and bottom, matching the padding added to row heights.
        const QRect area = item.rect.adjusted(margin, ROW_SPACE, -margin, -ROW_SPACE);
        const QFontMetrics& metrics = item.fontMetrics;
        const int line = metrics.height();
        painter->save();
        const bool selected = item.state & QStyle::State_Selected;
        // When the row is selected, the highlighted-text colour keeps the name readable on the
        // selection background.
        painter->setPen(item.palette.color(QPalette::Normal,
                                           selected ? QPalette::HighlightedText : QPalette::Text));
        // drawText never reads markup: the name is drawn as written.
        QRect first = reason.isEmpty() ? area : QRect(area.left(), area.top(), area.width(), line);
        painter->drawText(first, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(shop, Qt::ElideRight, area.width()));
        if (!reason.isEmpty()) {
            painter->setPen(REFUSAL_COLOUR);
            painter->drawText(QRect(area.left(), area.top() + line, area.width(), line),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              metrics.elidedText(reason, Qt::ElideRight, area.width()));
        }
        painter->restore();
    }
};

// The account, with the mark 新規 at the right of one that does not exist yet; corrected in a
// combo box offering the known accounts (any other text may be typed).
class AccountDelegate : public QStyledItemDelegate {
  public:
    AccountDelegate(const QStringList& accounts, QObject* parent)
        : QStyledItemDelegate(parent), accounts_(accounts) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Accounts that already exist are painted the default way; only a new account gets the
        // badge and the shortened text.
        if (!index.data(ReviewModel::NEW_ACCOUNT_ROLE).toBool()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        const QString mark = QStringLiteral("新規");
        QFont mark_font = item.font;
        mark_font.setBold(true);
        const QFontMetrics mark_metrics(mark_font);
        // Example: if 新規 measures 24 px in bold, the badge is 24 + 2 × 4 = 32 px wide.
        const int mark_width = mark_metrics.horizontalAdvance(mark) + 2 * MARK_PADDING;
        // The badge is never taller than the cell, even if the bold font is.
        const int mark_height = std::min(mark_metrics.height() + 2, item.rect.height());
        // The badge's right edge sits GAP pixels inside the cell and is centred vertically, one
        // pixel low. For a cell whose right edge is 199, a 32 px badge starts at x = 162.
        const QRect badge(item.rect.right() - GAP - mark_width,
                          item.rect.center().y() - mark_height / 2 + 1, mark_width, mark_height);
        // The account is cut short before the mark; its tool tip has it whole.
        QStyle* style = style_of(item);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &item, item.widget) + 1;
        // std::max keeps the width at zero or more when the column is narrower than the badge.
        // Example: with the badge at 162, a cell left of 0 and a margin of 3, the text gets 162 −
        // 5 − 0 − 6 = 151 px.
        item.text = item.fontMetrics.elidedText(
            item.text, Qt::ElideRight,
            std::max(0, badge.left() - GAP - item.rect.left() - 2 * margin));
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(NEW_ACCOUNT_COLOUR);
        painter->drawRoundedRect(badge, 3, 3);
        painter->setPen(Qt::white);
        painter->setFont(mark_font);
        painter->drawText(badge, Qt::AlignCenter, mark);
        painter->restore();
    }

    // The combo is editable so any text can be typed. NoInsert keeps typed text out of the list.
    // The case-sensitive completer suggests only accounts whose case matches what was typed.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* combo = new QComboBox(parent);
        combo->setObjectName(QStringLiteral("accountEditor"));
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItems(accounts_);
        combo->completer()->setCaseSensitivity(Qt::CaseSensitive);
        return combo;
    }
    // The editor starts with the account as the model holds it in EditRole, which may be a
    // correction already made.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        static_cast<QComboBox*>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        // Whatever text is current, chosen or typed, is written back as EditRole. The model then
        // decides the refusal and the 新規 mark for that row.
        model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
    }

  private:
    QStringList accounts_;
};

}  // namespace

ReviewDialog::ReviewDialog(const Classifications& classifications, QWidget* parent,
                           const QStringList& accounts)
    : QDialog(parent), accounts_(accounts) {
    setObjectName(QStringLiteral("reviewDialog"));
    setWindowTitle(QStringLiteral("AI分類結果の確認"));
    // Takes all input of the application while open, over its parent window.
    setWindowModality(Qt::ApplicationModal);
    setSizeGripEnabled(true);
    resize(800, 600);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* instruction =
        new QLabel(QStringLiteral("以下の分類結果を確認してください "
                                  "(チェックを外すとkamoku.txtへの追加から除外されます)"),
                   this);
    instruction->setObjectName(QStringLiteral("instructionLabel"));
    instruction->setTextFormat(Qt::PlainText);
    instruction->setFont(arial(10, true));
    instruction->setWordWrap(true);
    instruction->setContentsMargins(SIDE, SIDE, SIDE, SIDE);
    layout->addWidget(instruction);

    // The model is given the same account list as the delegate, so the 新規 mark and the combo
    // choices agree.
    model_ = new ReviewModel(classifications, this);
    model_->set_known_accounts(accounts_);
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("reviewTable"));
    view_->setModel(model_);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setShowGrid(false);
    view_->setWordWrap(false);
    view_->setSelectionBehavior(QAbstractItemView::SelectItems);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::SelectedClicked);
    // The vertical scroll bar is always shown, so its width is always taken. The stretched shop
    // column and the filler above the bar do not shift when the list grows past the view.
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows are one or two lines tall; scrolling is by pixels rather than by whole rows.
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The scroll bar is given exactly SCROLL_FILLER pixels, the same width as the filler widget
    // above it.
    view_->setStyleSheet(QStringLiteral("QTableView { background: palette(window); }"
                                        "QScrollBar:vertical { width: %1px; }")
                             .arg(SCROLL_FILLER));
    // The delegates are parented to the view, so they are deleted with it.
    view_->setItemDelegateForColumn(ReviewModel::CHECK, new CheckDelegate(view_));
    view_->setItemDelegateForColumn(ReviewModel::SHOP, new ShopDelegate(view_));
    view_->setItemDelegateForColumn(ReviewModel::ACCOUNT, new AccountDelegate(accounts_, view_));

    // The header strip: the headings on their background, the columns' widths shared with the
    // rows, and a strip of the same colour above the scroll bar.
    const QFont header_font = arial(9, true);
    const QFont row_font = view_->font();
    QHeaderView* header = view_->horizontalHeader();
    header->setObjectName(QStringLiteral("headerStrip"));
    header->setFont(header_font);
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    header->setStyleSheet(
        QStringLiteral("QHeaderView { background: #ecf0f1; }"
                       "QHeaderView::section { background: #ecf0f1; border: none;"
                       " padding: 4px 4px; }"));
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionResizeMode(ReviewModel::SHOP, QHeaderView::Stretch);
    // Each fixed column is as wide as the larger of its heading and its rows need. Example: with a
    // 7 px heading '0' and an 8 px row '0', the check column is max(42, 32 + 16) = 48.
    header->resizeSection(ReviewModel::CHECK,
                          std::max(chars(header_font, 6), chars(row_font, 4) + 16));
    header->resizeSection(ReviewModel::ARROW, std::max(chars(header_font, 3), chars(row_font, 3)));
    header->resizeSection(ReviewModel::ACCOUNT,
                          std::max(chars(header_font, 20), chars(row_font, 20)) + 8);
    // The filler sits at the top of the scroll bar area with the header's height and colour, so
    // the header strip runs across, over the scroll bar as well.
    auto* filler = new QWidget(view_);
    filler->setObjectName(QStringLiteral("headerFiller"));
    filler->setStyleSheet(QStringLiteral("background: #ecf0f1;"));
    filler->setFixedSize(SCROLL_FILLER, header->sizeHint().height());
    view_->addScrollBarWidget(filler, Qt::AlignTop);

    // One line per row, two for a pair shown with its reason.
    QHeaderView* rows = view_->verticalHeader();
    rows->setVisible(false);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // The height of one text line, added by fit_row_height for the second line of a refused pair.
    line_height_ = QFontMetrics(row_font).height();
    const int indicator = view_->style()->pixelMetric(QStyle::PM_IndicatorHeight);
    // Example: a 16 px line, a 13 px indicator and ROW_SPACE 2 give 16 + 4 + 4 = 24 px rows.
    rows->setDefaultSectionSize(std::max(line_height_, indicator) + 2 * ROW_SPACE + 4);
    // Pairs refused from the start are made two lines tall before the dialog is shown.
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (model_->is_refused(row)) {
            fit_row_height(row);
        }
    }
    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                // A corrected account may bring or lift a refusal; ticks change no height.
                if (roles.isEmpty() && first.row() == last.row()) {
                    fit_row_height(first.row());
                }
            });

    // The outer layout has no margins, so this holder gives the list its side and bottom spacing.
    auto* list_holder = new QWidget(this);
    auto* list_layout = new QHBoxLayout(list_holder);
    list_layout->setContentsMargins(SIDE, 0, SIDE, GAP);
    list_layout->addWidget(view_);
    layout->addWidget(list_holder, 1);

    // Ticking all or none, and how to correct an account.
    auto* tools = new QWidget(this);
    auto* tools_layout = new QHBoxLayout(tools);
    tools_layout->setContentsMargins(SIDE, 0, SIDE, 0);
    tools_layout->setSpacing(GAP);
    select_all_button_ = make_colour_button(tools, QStringLiteral("selectAllButton"),
                                            QStringLiteral("全て選択"), "#7f8c8d", 3, 10);
    clear_all_button_ = make_colour_button(tools, QStringLiteral("clearAllButton"),
                                           QStringLiteral("全て解除"), "#7f8c8d", 3, 10);
    for (QPushButton* button : {select_all_button_, clear_all_button_}) {
        // With autoDefault off, Return does not press either tool button.
        button->setAutoDefault(false);
        tools_layout->addWidget(button);
    }
    auto* hint = new QLabel(QStringLiteral("科目はダブルクリックで修正できます"), tools);
    hint->setTextFormat(Qt::PlainText);
    hint->setStyleSheet(QStringLiteral("color: #7f8c8d;"));
    tools_layout->addSpacing(SIDE);
    tools_layout->addWidget(hint);
    tools_layout->addStretch(1);
    layout->addWidget(tools);
    connect(select_all_button_, &QPushButton::clicked, this,
            [this] { model_->set_all_ticked(true); });
    connect(clear_all_button_, &QPushButton::clicked, this,
            [this] { model_->set_all_ticked(false); });

    auto* buttons = new QWidget(this);
    auto* buttons_layout = new QHBoxLayout(buttons);
    buttons_layout->setContentsMargins(SIDE, GAP, SIDE, SIDE);
    buttons_layout->setSpacing(SIDE);
    approve_button_ = make_colour_button(buttons, QStringLiteral("approveButton"),
                                         QStringLiteral("承認して追加"), "#27ae60", 6, 20);
    cancel_button_ = make_colour_button(buttons, QStringLiteral("cancelButton"),
                                        QStringLiteral("キャンセル"), "#95a5a6", 6, 20);
    // Equal stretch and no size preference of their own give the two buttons equal widths.
    for (QPushButton* button : {approve_button_, cancel_button_}) {
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        button->setMinimumWidth(button->sizeHint().width());
        buttons_layout->addWidget(button, 1);
    }
    // Both minimum widths become the larger of the two size hints. For hints of 90 and 110, both
    // buttons get at least 110.
    approve_button_->setMinimumWidth(
        std::max(approve_button_->minimumWidth(), cancel_button_->minimumWidth()));
    cancel_button_->setMinimumWidth(approve_button_->minimumWidth());
    // No button is default or auto-default, so pressing Return approves nothing; approving always
    // takes a click.
    approve_button_->setDefault(false);
    approve_button_->setAutoDefault(false);
    cancel_button_->setAutoDefault(false);
    layout->addWidget(buttons);

    connect(approve_button_, &QPushButton::clicked, this, &ReviewDialog::on_approve_clicked);
    connect(cancel_button_, &QPushButton::clicked, this, &QDialog::reject);
}

// Refitting works in both directions: a row becomes two lines when a refusal appears and returns
// to one when it is lifted. Example: a 24 px default and a 16 px line give 40 px.
void ReviewDialog::fit_row_height(int row) {
    QHeaderView* rows = view_->verticalHeader();
    const int lines = model_->is_refused(row) ? 2 : 1;
    const int height =
        lines == 1 ? rows->defaultSectionSize() : rows->defaultSectionSize() + line_height_;
    // The section is resized only when its height changes, so unrelated edits cause no relayout.
    if (rows->sectionSize(row) != height) {
        rows->resizeSection(row, height);
    }
}

void ReviewDialog::set_on_approve(std::function<void(const Classifications&)> on_approve) {
    on_approve_ = std::move(on_approve);
}

Classifications ReviewDialog::approved() const {
    return model_->approved();
}

int ReviewDialog::row_count() const {
    return model_->rowCount();
}

QString ReviewDialog::shop_text(int row) const {
    // The display text of the shop column for that row.
    return model_->index(row, ReviewModel::SHOP).data().toString();
}

QString ReviewDialog::account_text(int row) const {
    return model_->index(row, ReviewModel::ACCOUNT).data().toString();
}

// The refusal reason is read from the shop column, where ShopDelegate finds it.
QString ReviewDialog::refusal_text(int row) const {
    return model_->index(row, ReviewModel::SHOP).data(ReviewModel::REFUSAL_ROLE).toString();
}

bool ReviewDialog::is_new_account(int row) const {
    return model_->is_new_account(row);
}

bool ReviewDialog::is_ticked(int row) const {
    return model_->is_ticked(row);
}

// A row counts as tickable when its check cell is enabled. Refused pairs are shown with that cell
// disabled.
bool ReviewDialog::is_tickable(int row) const {
    return model_->index(row, ReviewModel::CHECK).flags().testFlag(Qt::ItemIsEnabled);
}

void ReviewDialog::on_approve_clicked() {
    // The pairs are read once before the callback runs, so the signal carries the same pairs the
    // callback received, even if the callback edits the model.
    const Classifications pairs = approved();
    // The callback may close the dialog and schedule its deletion; emit only while it lives.
    QPointer<ReviewDialog> self(this);
    if (on_approve_) {
        on_approve_(pairs);
    }
    if (self) {
        emit approve_requested(pairs);
    }
}

}  // namespace torvane
