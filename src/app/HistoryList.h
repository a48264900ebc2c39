#pragma once
#include <QAbstractListModel>
#include <string>
#include <string_view>

#include "app/HistoryEntries.h"

// The history list's one store of entries, shown by the list box. Changes
// reach the view in one step each: a reset for a whole new list, one row
// insert for an appended entry.
class HistoryList : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void ReplaceAll(HistoryEntries entries);
    void Append(std::string_view entry);
    void Clear();

    // A copy of one entry, made when it is asked for.
    std::string Entry(int row) const { return std::string(entries_.At(static_cast<std::size_t>(row))); }
    // The entries in list order, in the history file's form: what the file is written from.
    const HistoryEntries& Entries() const { return entries_; }

private:
    HistoryEntries entries_;
};
