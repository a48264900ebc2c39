#include "app/HistoryList.h"

int HistoryList::rowCount(const QModelIndex& parent) const
{
    // A list has rows only under the invisible root.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant HistoryList::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return QString::fromLocal8Bit(Entry(index.row()));
}

void HistoryList::ReplaceAll(std::vector<std::string> entries)
{
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

void HistoryList::Append(std::string entry)
{
    const int row = static_cast<int>(entries_.size());
    beginInsertRows(QModelIndex(), row, row);
    entries_.push_back(std::move(entry));
    endInsertRows();
}

void HistoryList::Clear() { ReplaceAll({}); }
