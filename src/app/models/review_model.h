// The rows of the AI review: one shop -> account pair each, with its tick and, for a pair that
// cannot be written as a rule, the reason. The account can be corrected before approval; a
// correction is checked as the pairs of the answer are.
#pragma once

#include <QAbstractTableModel>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "core/ai/classification.h"

namespace torvane {

class ReviewModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { CHECK = 0, SHOP = 1, ARROW = 2, ACCOUNT = 3, COLUMN_COUNT = 4 };
    // The reason a row is refused, as text ("" for a row that can be approved).
    static constexpr int REFUSAL_ROLE = Qt::UserRole + 1;
    // True on ACCOUNT for a pair whose account is none of the known accounts (see
    // set_known_accounts): approving it creates the account.
    static constexpr int NEW_ACCOUNT_ROLE = Qt::UserRole + 2;

    // One row per pair in answer order, ticked unless refused (pair_refusal_reason).
    explicit ReviewModel(const Classifications& classifications, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // CHECK with Qt::CheckStateRole ticks or unticks a row that is not refused; ACCOUNT with
    // Qt::EditRole corrects the account: a correction that cannot be written is kept, shown with
    // its reason and unticked; one that can be written ticks its row.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The accounts that exist already: those of the rule file and of the account set file. An
    // account of an answer that is none of them is marked new; it stays editable and approvable.
    void set_known_accounts(const QStringList& accounts);
    // Whether the row's account, as answered or corrected, is none of the known accounts.
    bool is_new_account(int row) const;

    // Ticks or unticks every row that is not refused.
    void set_all_ticked(bool ticked);

    bool is_ticked(int row) const { return rows_.at(static_cast<std::size_t>(row)).ticked; }
    bool is_refused(int row) const {
        return rows_.at(static_cast<std::size_t>(row)).refusal.has_value();
    }
    // The ticked pairs that can be written, in row order, with their corrected accounts.
    Classifications approved() const;

  private:
    struct Row {
        std::string shop;
        nlohmann::ordered_json value;
        std::optional<std::string> refusal;
        bool ticked = false;
        bool shop_writable = true;  // a correction of the account can make the pair writable
    };
    std::vector<Row> rows_;
    QSet<QString> known_accounts_;
};

}  // namespace torvane
