// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractListModel>

#include <cstddef>
#include <string>
#include <vector>

namespace parlivox::ui {

/// The log's entries as rows, one per entry, identified by position. It keeps the entries it
/// shows and, when the log has changed, tells the view which rows went at the top and which
/// came at the bottom, so the view keeps its selection and its place in the rest.
class LogEntriesModel : public QAbstractListModel {
    Q_OBJECT

public:
    /// How a list that only grows at its end and shrinks at its start got from `shown` to `now`.
    struct Change {
        std::size_t removedFromFront = 0;
        std::size_t appended = 0;
        bool operator==(const Change&) const = default;
    };
    static Change changeBetween(const std::vector<std::string>& shown, const std::vector<std::string>& now);

    using QAbstractListModel::QAbstractListModel;

    /// Makes the rows the entries of `now`.
    void show(const std::vector<std::string>& now);
    std::size_t count() const { return shown_.size(); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    /// Rows open for reading a part of them (the view keeps them read-only).
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<std::string> shown_;
};

}  // namespace parlivox::ui
