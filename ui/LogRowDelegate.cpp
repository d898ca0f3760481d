#include "ui/LogRowDelegate.h"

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

}  // namespace parlivox::ui
