// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LogEntriesModel.h"

#include <algorithm>

namespace parlivox::ui {

LogEntriesModel::Change LogEntriesModel::changeBetween(const std::vector<std::string>& shown,
                                                       const std::vector<std::string>& now) {
    // The fewest rows gone from the top such that the rest still starts the list; at worst all.
    for (std::size_t removed = 0; removed < shown.size(); ++removed) {
        const std::size_t kept = shown.size() - removed;
        if (kept > now.size()) continue;
        if (std::equal(shown.begin() + static_cast<std::ptrdiff_t>(removed), shown.end(), now.begin()))
            return {removed, now.size() - kept};
    }
    return {shown.size(), now.size()};
}

void LogEntriesModel::show(const std::vector<std::string>& now) {
    const auto change = changeBetween(shown_, now);
    if (change.removedFromFront > 0) {
        beginRemoveRows({}, 0, static_cast<int>(change.removedFromFront) - 1);
        shown_.erase(shown_.begin(), shown_.begin() + static_cast<std::ptrdiff_t>(change.removedFromFront));
        endRemoveRows();
    }
    if (change.appended > 0) {
        const auto first = shown_.size();
        beginInsertRows({}, static_cast<int>(first), static_cast<int>(first + change.appended) - 1);
        shown_.insert(shown_.end(), now.end() - static_cast<std::ptrdiff_t>(change.appended), now.end());
        endInsertRows();
    }
}

int LogEntriesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

QVariant LogEntriesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= shown_.size()) return {};
    if (role == Qt::DisplayRole) return QString::fromStdString(shown_[static_cast<std::size_t>(index.row())]);
    return {};
}

Qt::ItemFlags LogEntriesModel::flags(const QModelIndex& index) const {
    return QAbstractListModel::flags(index) | (index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags);
}

}  // namespace parlivox::ui
