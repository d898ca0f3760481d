// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LogWindow.h"

#include "ui/LogRowDelegate.h"
#include "ui/TextStyle.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace parlivox::ui {

LogWindow::LogWindow(Logger& logger, QWidget* parent) : QWidget(parent), logger_(logger) {
    setMinimumSize(minimumWidth, minimumHeight);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);

    auto* bar = new QHBoxLayout;
    enableBox_ = new QCheckBox(tr("Enable log"), this);
    connect(enableBox_, &QCheckBox::toggled, this, [this](bool enabled) { logger_.setEnabled(enabled); });
    bar->addWidget(enableBox_);
    // The log holds the words typed: whoever turns it on should know.
    recordingNotice_ = new QLabel(tr("Records the words you type, except in password fields"), this);
    recordingNotice_->setFont(TextStyle::caption());
    TextStyle::makeSecondary(*recordingNotice_);
    bar->addWidget(recordingNotice_);
    bar->addStretch(1);
    clearButton_ = new QPushButton(tr("Clear"), this);
    connect(clearButton_, &QPushButton::clicked, this, [this] { logger_.clear(); });
    bar->addWidget(clearButton_);
    column->addLayout(bar);

    logContent_ = new QListView(this);
    logContent_->setObjectName(QStringLiteral("logContent"));
    logContent_->setModel(&rows_);
    logContent_->setItemDelegate(new LogRowDelegate(logContent_));
    logContent_->setFont(TextStyle::monospacedBody());
    logContent_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    logContent_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Long lines wrap; a line break in an entry starts a new line of the same row.
    logContent_->setWordWrap(true);
    logContent_->setTextElideMode(Qt::ElideNone);
    logContent_->setResizeMode(QListView::Adjust);
    logContent_->setUniformItemSizes(false);
    logContent_->setSpacing(0);
    // A double click opens a row read-only, to select and copy part of it.
    logContent_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    logContent_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    logContent_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    logContent_->setFrameShape(QFrame::Box);
    logContent_->setFrameShadow(QFrame::Plain);
    logContent_->setLineWidth(1);
    QPalette colours = logContent_->palette();
    colours.setColor(QPalette::WindowText, colours.color(QPalette::Mid));  // the border
    logContent_->setPalette(colours);
    logContent_->setBackgroundRole(QPalette::Base);

    auto* copy = new QAction(tr("Copy"), logContent_);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &LogWindow::copySelection);
    logContent_->addAction(copy);
    auto* selectAll = new QAction(tr("Select All"), logContent_);
    selectAll->setShortcut(QKeySequence::SelectAll);
    selectAll->setShortcutContext(Qt::WidgetShortcut);
    connect(selectAll, &QAction::triggered, logContent_, &QListView::selectAll);
    logContent_->addAction(selectAll);
    logContent_->setContextMenuPolicy(Qt::ActionsContextMenu);
    column->addWidget(logContent_, 1);

    observer_ = logger_.addObserver([this] { refreshSoon(); });
    refresh();
}

LogWindow::~LogWindow() = default;

void LogWindow::refreshSoon() {
    if (refreshPending_) return;
    refreshPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refreshPending_ = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void LogWindow::refresh() {
    {
        const QSignalBlocker quiet(enableBox_);
        enableBox_->setChecked(logger_.isEnabled());
    }
    recordingNotice_->setVisible(logger_.isEnabled());
    const auto before = rows_.count();
    rows_.show(logger_.entries());
    clearButton_->setEnabled(rows_.count() > 0);
    if (rows_.count() != before) logContent_->scrollToBottom();
}

void LogWindow::copySelection() {
    auto selected = logContent_->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(), [](const auto& a, const auto& b) { return a.row() < b.row(); });
    QStringList lines;
    for (const auto& index : selected) lines << index.data().toString();
    if (!lines.isEmpty()) QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

}  // namespace parlivox::ui
