#include "app/models/review_model.h"

#include <QBrush>
#include <QColor>

#include "app/qt_text.h"
#include "core/ai/kamoku_append.h"
#include "core/text/unicode.h"

namespace torvane {

namespace {

const QColor REFUSAL_COLOUR(0xc0, 0x39, 0x2b);

// Why the pair cannot be approved: what the rule file cannot hold as written (a blank account
// among it, which would write a rule without an account).
std::optional<std::string> refusal_of(const std::string& shop,
                                      const nlohmann::ordered_json& value) {
    return pair_refusal_reason(shop, value);
}

}  // namespace

ReviewModel::ReviewModel(const Classifications& classifications, QObject* parent)
    : QAbstractTableModel(parent) {
    rows_.reserve(classifications.size());
    for (const auto& [shop, value] : classifications) {
        Row row{shop, value, refusal_of(shop, value)};
        row.ticked = !row.refusal;
        // Only the account can be corrected: a shop that no account would make writable stays so.
        row.shop_writable = !pair_refusal_reason(shop, nlohmann::ordered_json("x"));
        rows_.push_back(std::move(row));
    }
}

void ReviewModel::set_known_accounts(const QStringList& accounts) {
    known_accounts_.clear();
    for (const QString& account : accounts) {
        known_accounts_.insert(qs(trim(utf8(account))));
    }
    if (!rows_.empty()) {
        emit dataChanged(index(0, ACCOUNT), index(rowCount() - 1, ACCOUNT), {NEW_ACCOUNT_ROLE});
    }
}

bool ReviewModel::is_new_account(int row) const {
    const Row& shown = rows_.at(static_cast<std::size_t>(row));
    // A refused pair names no account that approval could create.
    if (shown.refusal || !shown.value.is_string()) {
        return false;
    }
    return !known_accounts_.contains(qs(trim(shown.value.get_ref<const std::string&>())));
}

int ReviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ReviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant ReviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    const QString reason = row.refusal ? qs(*row.refusal) : QString();
    if (role == REFUSAL_ROLE) {
        return reason;
    }
    switch (index.column()) {
        case CHECK:
            if (role == Qt::CheckStateRole) {
                return row.ticked ? Qt::Checked : Qt::Unchecked;
            }
            if (role == Qt::ToolTipRole && row.refusal) {
                return tool_tip_text(reason);
            }
            break;
        case SHOP:
            if (role == Qt::DisplayRole) {
                return qs(row.shop);
            }
            if (role == Qt::ToolTipRole) {
                return tool_tip_text(qs(row.shop) +
                                     (row.refusal ? QStringLiteral("\n") + reason : QString()));
            }
            break;
        case ARROW:
            if (role == Qt::DisplayRole) {
                return QStringLiteral("→");
            }
            if (role == Qt::TextAlignmentRole) {
                return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
            }
            break;
        case ACCOUNT:
            if (role == Qt::DisplayRole || role == Qt::EditRole) {
                return qs(classification_value_text(row.value));
            }
            if (role == Qt::ToolTipRole) {
                return tool_tip_text(qs(classification_value_text(row.value)));
            }
            if (role == Qt::ForegroundRole && row.refusal) {
                return QBrush(REFUSAL_COLOUR);
            }
            if (role == NEW_ACCOUNT_ROLE) {
                return is_new_account(index.row());
            }
            break;
        default:
            break;
    }
    return {};
}

QVariant ReviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= COLUMN_COUNT) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == Qt::DisplayRole) {
        static const char* const HEADINGS[] = {"承認", "店名", "→", "科目"};
        return QString::fromUtf8(HEADINGS[section]);
    }
    if (role == Qt::TextAlignmentRole) {
        const bool centred = section == CHECK || section == ARROW;
        return QVariant::fromValue(
            Qt::Alignment(centred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter));
    }
    return {};
}

Qt::ItemFlags ReviewModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
        case CHECK:
            return row.refusal ? Qt::ItemIsUserCheckable
                               : Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
        case ACCOUNT:
            return Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                   (row.shop_writable ? Qt::ItemIsEditable : Qt::NoItemFlags);
        default:
            return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
}

bool ReviewModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= rowCount()) {
        return false;
    }
    Row& row = rows_[static_cast<std::size_t>(index.row())];
    if (index.column() == CHECK && role == Qt::CheckStateRole) {
        if (row.refusal) {
            return false;
        }
        row.ticked = value.value<Qt::CheckState>() == Qt::Checked;
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }
    if (index.column() == ACCOUNT && role == Qt::EditRole && row.shop_writable) {
        nlohmann::ordered_json corrected = utf8(value.toString());
        if (corrected == row.value) {
            return true;
        }
        const bool was_refused = row.refusal.has_value();
        row.value = std::move(corrected);
        row.refusal = refusal_of(row.shop, row.value);
        if (row.refusal) {
            row.ticked = false;
        } else if (was_refused) {
            row.ticked = true;  // now writable: as a pair of the answer would be
        }
        emit dataChanged(this->index(index.row(), 0), this->index(index.row(), COLUMN_COUNT - 1));
        return true;
    }
    return false;
}

void ReviewModel::set_all_ticked(bool ticked) {
    for (Row& row : rows_) {
        if (!row.refusal) {
            row.ticked = ticked;
        }
    }
    if (!rows_.empty()) {
        emit dataChanged(index(0, CHECK), index(rowCount() - 1, CHECK), {Qt::CheckStateRole});
    }
}

Classifications ReviewModel::approved() const {
    Classifications out;
    for (const Row& row : rows_) {
        if (row.ticked && !row.refusal) {
            out.set(row.shop, row.value);
        }
    }
    return out;
}

}  // namespace torvane
