// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "logging/Logger.h"
#include "ui/LogEntriesModel.h"

#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QWidget>

#include <cstddef>
#include <cstdint>

namespace parlivox::ui {

/// The log window's content: "Enable log" (and, while the log is on, a word that it records what is
/// typed) and "Clear" above the log's entries, one monospaced row each, oldest at the top. It
/// follows the newest entry whenever the number of entries changes. Rows can be selected and
/// copied, and a row opened to select part of it. Main thread only.
class LogWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 600;
    static constexpr int minimumHeight = 400;

    explicit LogWindow(Logger& logger, QWidget* parent = nullptr);
    ~LogWindow() override;

    QCheckBox& enableBox() { return *enableBox_; }
    QPushButton& clearButton() { return *clearButton_; }
    /// Shown while the log is on: it records what is typed.
    QLabel& recordingNotice() { return *recordingNotice_; }
    QListView& logContent() { return *logContent_; }
    LogEntriesModel& rows() { return rows_; }

    /// Shows what the log holds now; scrolls to the newest entry when their number changed since
    /// the last time. Changes the log announces together come here as one.
    void refresh();

private:
    void refreshSoon();
    void copySelection();

    Logger& logger_;
    LogEntriesModel rows_;
    platform::Subscription observer_;
    bool refreshPending_ = false;
    QCheckBox* enableBox_ = nullptr;
    QLabel* recordingNotice_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QListView* logContent_ = nullptr;
};

}  // namespace parlivox::ui
