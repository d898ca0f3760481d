// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LogWindowController.h"

#include "runtime/VirtualRuntime.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFontInfo>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include <string>
#include <vector>

namespace parlivox::ui {
namespace {

using Change = LogEntriesModel::Change;

struct ChangeCase {
    const char* name;
    std::vector<std::string> shown;
    std::vector<std::string> now;
    Change change;
};

void PrintTo(const ChangeCase& change, std::ostream* out) { *out << change.name; }

class LogEntriesChangeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(LogEntriesChangeTest, RowsGoneAtTheTopAndCameAtTheBottom) {
    EXPECT_EQ(LogEntriesModel::changeBetween(GetParam().shown, GetParam().now), GetParam().change);
}

INSTANTIATE_TEST_SUITE_P(
    LogEntriesModel, LogEntriesChangeTest,
    ::testing::Values(ChangeCase{"NothingNew", {"a", "b"}, {"a", "b"}, {0, 0}},
                      ChangeCase{"Appended", {"a", "b"}, {"a", "b", "c", "d"}, {0, 2}},
                      ChangeCase{"FirstBatch", {}, {"a", "b"}, {0, 2}},
                      ChangeCase{"Trimmed", {"a", "b", "c"}, {"b", "c"}, {1, 0}},
                      ChangeCase{"AppendedAndTrimmed", {"a", "b", "c"}, {"c", "d", "e"}, {2, 2}},
                      ChangeCase{"EqualLinesStaySeparateRows", {"x", "x", "y"}, {"x", "y", "x", "x"}, {1, 2}},
                      ChangeCase{"Cleared", {"a", "b"}, {}, {2, 0}},
                      ChangeCase{"ClearedAndNew", {"a", "b"}, {"c"}, {2, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

/// The events a double click brings a widget: press, release, double click, release.
void doubleClick(QWidget& widget, const QPoint& at) {
    const QPointF global = widget.mapToGlobal(QPointF(at));
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                            QEvent::MouseButtonRelease}) {
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, QPointF(at), global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&widget, &event);
    }
}

/// A log of its own in virtual time, and its window.
class LogWindowTest : public ::testing::Test {
protected:
    LogWindowTest() { controller.showWindow(); }

    /// Logs the lines, lets the log publish them and the window follow.
    void logLines(int count, const std::string& text = "line") {
        for (int i = 0; i < count; ++i) logger->log(text + " " + std::to_string(++logged));
        settle();
    }
    void settle() {
        runtime.runUntilIdle();
        QCoreApplication::processEvents();
    }
    LogWindow& view() { return controller.content(); }
    QScrollBar& scrollBar() { return *view().logContent().verticalScrollBar(); }
    bool atBottom() { return scrollBar().value() == scrollBar().maximum(); }
    std::string row(int index) { return view().rows().index(index).data().toString().toStdString(); }

    runtime::VirtualRuntime runtime;
    std::shared_ptr<Logger> logger = Logger::create(runtime);
    LogWindowController controller{*logger};
    int logged = 0;
};

TEST_F(LogWindowTest, AFreshWindow) {
    auto& window = controller.window();
    EXPECT_EQ(window.windowTitle(), "Parlivox Logs");
    EXPECT_EQ(window.size(), QSize(700, 500));
    EXPECT_FALSE(view().enableBox().isChecked());
    EXPECT_EQ(view().enableBox().text(), "Enable log");
    EXPECT_EQ(view().clearButton().text(), "Clear");
    EXPECT_FALSE(view().clearButton().isEnabled());
    EXPECT_EQ(view().rows().rowCount(), 0);
    EXPECT_EQ(view().logContent().objectName(), "logContent");
    EXPECT_TRUE(QFontInfo(view().logContent().font()).fixedPitch());
}

TEST_F(LogWindowTest, WhileTheLogIsOnItSaysThatItRecordsWhatIsTyped) {
    EXPECT_TRUE(view().recordingNotice().isHidden());

    view().enableBox().click();
    settle();
    EXPECT_TRUE(view().recordingNotice().isVisible());
    EXPECT_EQ(view().recordingNotice().text(), "Records the words you type, except in password fields");

    logger->setEnabled(false);
    settle();
    EXPECT_TRUE(view().recordingNotice().isHidden());
}

TEST_F(LogWindowTest, ItCannotBeMadeSmallerThanSixHundredByFourHundred) {
    controller.window().resize(300, 200);
    EXPECT_EQ(controller.window().size(), QSize(600, 400));
    controller.window().resize(900, 650);
    EXPECT_EQ(controller.window().size(), QSize(900, 650));
}

TEST_F(LogWindowTest, EnableLogSwitchesTheLogOnAndRowsFollowTheNewest) {
    logLines(3);
    EXPECT_EQ(view().rows().rowCount(), 0);

    view().enableBox().click();
    ASSERT_TRUE(logger->isEnabled());
    logLines(200);

    EXPECT_EQ(view().rows().rowCount(), 200);
    EXPECT_TRUE(view().clearButton().isEnabled());
    EXPECT_GT(scrollBar().maximum(), 0);
    EXPECT_TRUE(atBottom());
    EXPECT_NE(row(199).find("] line 203"), std::string::npos) << row(199);

    logger->setEnabled(false);
    settle();
    EXPECT_FALSE(view().enableBox().isChecked());
}

TEST_F(LogWindowTest, ANewCountScrollsToTheNewestAndAnUnchangedCountDoesNot) {
    logger->setEnabled(true);
    logLines(980);
    scrollBar().setValue(0);

    logLines(5);  // 985: the count changed
    EXPECT_TRUE(atBottom());

    logLines(15);  // exactly full
    scrollBar().setValue(0);
    logLines(3);  // appended and trimmed in one update: still 1000
    EXPECT_EQ(view().rows().rowCount(), 1000);
    EXPECT_EQ(scrollBar().value(), 0);
    EXPECT_NE(row(0).find("] line 4"), std::string::npos) << row(0);
    EXPECT_NE(row(999).find("] line 1003"), std::string::npos) << row(999);
}

TEST_F(LogWindowTest, ClearEmptiesTheRowsAndLeavesLoggingOn) {
    logger->setEnabled(true);
    logLines(10);

    view().clearButton().click();
    settle();

    EXPECT_EQ(view().rows().rowCount(), 0);
    EXPECT_FALSE(view().clearButton().isEnabled());
    EXPECT_TRUE(logger->isEnabled());
    EXPECT_TRUE(view().enableBox().isChecked());
}

TEST_F(LogWindowTest, RowsAreByPositionAndShowEntriesAsStored) {
    logger->setEnabled(true);
    logger->log("same");
    logger->log("same");
    logger->log("two\nlines <b>&amp;</b>");
    settle();

    ASSERT_EQ(view().rows().rowCount(), 3);
    EXPECT_EQ(row(0), row(1));
    EXPECT_NE(row(2).find("] two\nlines <b>&amp;</b>"), std::string::npos);
    auto& list = view().logContent();
    EXPECT_GT(list.visualRect(view().rows().index(2)).height(), list.visualRect(view().rows().index(0)).height());
}

TEST_F(LogWindowTest, ThousandsOfLinesInBurstsKeepTheNewestThousand) {
    logger->setEnabled(true);
    for (int burst = 0; burst < 30; ++burst) logLines(100);

    ASSERT_EQ(view().rows().rowCount(), 1000);
    EXPECT_NE(row(0).find("] line 2001"), std::string::npos) << row(0);
    EXPECT_NE(row(999).find("] line 3000"), std::string::npos) << row(999);
    for (int i = 0; i < 1000; i += 97) EXPECT_EQ(row(i), logger->entries()[static_cast<std::size_t>(i)]);
}

TEST_F(LogWindowTest, ClosingHidesAndReopeningShowsTheSameWindowWithNewEntries) {
    logger->setEnabled(true);
    QWidget* window = &controller.window();
    window->close();
    EXPECT_FALSE(window->isVisible());
    logLines(4);

    controller.showWindow();

    EXPECT_EQ(&controller.window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(view().rows().rowCount(), 4);
}

TEST_F(LogWindowTest, SelectedRowsAreCopiedInTheirOrder) {
    logger->setEnabled(true);
    logLines(5);
    auto& list = view().logContent();
    list.selectionModel()->select(view().rows().index(3), QItemSelectionModel::Select);
    list.selectionModel()->select(view().rows().index(1), QItemSelectionModel::Select);

    for (auto* action : list.actions()) {
        if (action->shortcut() == QKeySequence::Copy) action->trigger();
    }

    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), row(1) + "\n" + row(3));
}

TEST_F(LogWindowTest, ARowOpensReadOnlyToSelectPartOfIt) {
    logger->setEnabled(true);
    logLines(3);
    auto& list = view().logContent();
    const QModelIndex second = view().rows().index(1);
    const QModelIndex third = view().rows().index(2);
    auto editorOf = [&](const QModelIndex& index) { return qobject_cast<QPlainTextEdit*>(list.indexWidget(index)); };

    doubleClick(*list.viewport(), list.visualRect(second).center());
    QPlainTextEdit* editor = editorOf(second);
    ASSERT_TRUE(editor) << "a double click opened no editor";
    EXPECT_EQ(editor->toPlainText().toStdString(), row(1));

    // Typed keys change nothing; keys that move the caret select.
    QTest::keyClicks(editor, "changed");
    for (const auto key : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return}) QTest::keyClick(editor, key);
    EXPECT_EQ(editor->toPlainText().toStdString(), row(1));
    QTest::keyClick(editor, Qt::Key_Home);
    for (int i = 0; i < 4; ++i) QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(editor->textCursor().selectedText().toStdString(), row(1).substr(0, 4));

    // Escape closes it; F2 opens the current row.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(editorOf(second));
    list.setCurrentIndex(third);
    QTest::keyClick(&list, Qt::Key_F2);
    ASSERT_TRUE(editorOf(third)) << "F2 opened no editor";
    EXPECT_EQ(editorOf(third)->toPlainText().toStdString(), row(2));
    EXPECT_TRUE(editorOf(third)->isReadOnly());
}

}  // namespace
}  // namespace parlivox::ui
