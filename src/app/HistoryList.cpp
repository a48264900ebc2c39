#include "app/HistoryList.h"

#include <utility>

int HistoryList::rowCount(const QModelIndex& parent) const
{
    // A list has rows only under the invisible root.
    return parent.isValid() ? 0 : static_cast<int>(entries_.Count());
}

QVariant HistoryList::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const std::string_view entry = entries_.At(static_cast<std::size_t>(index.row()));
    return QString::fromLocal8Bit(QByteArrayView(entry.data(), static_cast<qsizetype>(entry.size())));
}

void HistoryList::ReplaceAll(HistoryEntries entries)
{
    beginResetModel();
    // Swapped rather than move-assigned: a string assigned a short text keeps
    // its old buffer, and the old entries' memory is to go with the argument.
    std::swap(entries_, entries);
    endResetModel();
}

void HistoryList::Append(std::string_view entry)
{
    const int row = static_cast<int>(entries_.Count());
    beginInsertRows(QModelIndex(), row, row);
    entries_.Append(entry);
    endInsertRows();
}

void HistoryList::Clear() { ReplaceAll({}); }
