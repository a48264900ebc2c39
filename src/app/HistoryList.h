#pragma once
#include <QAbstractListModel>
#include <string>
#include <vector>

// The history list's one store of entries, shown by the list box. Changes
// reach the view in one step each: a reset for a whole new list, one row
// insert for an appended entry.
class HistoryList : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void ReplaceAll(std::vector<std::string> entries);
    void Append(std::string entry);
    void Clear();

    const std::string& Entry(int row) const { return entries_.at(static_cast<std::size_t>(row)); }
    // The entries in list order: what the history file is written from.
    const std::vector<std::string>& Entries() const { return entries_; }

private:
    std::vector<std::string> entries_;
};
