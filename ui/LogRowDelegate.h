// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QStyledItemDelegate>

namespace parlivox::ui {

/// Draws log rows as the style does, and remembers each row's size by its text and the width it
/// was measured for: a full log that takes a few new lines then measures only those, not all 1000.
/// A row opened for editing (double click, F2) shows its text read-only, to select part of it.
class LogRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    /// The log is not changed from its window.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

private:
    struct Key {
        QString text;
        int width;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed) { return qHashMulti(seed, key.text, key.width); }

    mutable QHash<Key, QSize> sizes_;
};

}  // namespace parlivox::ui
