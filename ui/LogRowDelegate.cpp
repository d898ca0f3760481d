// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LogRowDelegate.h"

#include <QPlainTextEdit>

namespace parlivox::ui {

QSize LogRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const Key key{index.data().toString(), option.rect.width()};
    if (const auto found = sizes_.constFind(key); found != sizes_.constEnd()) return *found;
    // Sizes for widths no longer used and rows long gone go now and then; the log holds 1000.
    if (sizes_.size() > 4000) sizes_.clear();
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    sizes_.insert(key, size);
    return size;
}

QWidget* LogRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex&) const {
    auto* editor = new QPlainTextEdit(parent);
    editor->setReadOnly(true);
    editor->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    editor->setFrameShape(QFrame::NoFrame);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->document()->setDocumentMargin(0);
    editor->setFont(option.font);
    return editor;
}

void LogRowDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* text = qobject_cast<QPlainTextEdit*>(editor)) text->setPlainText(index.data().toString());
}

}  // namespace parlivox::ui
