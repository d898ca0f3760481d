#include "ui/WelcomeWindowController.h"

#include "backends/sim/SimDefaultsStore.h"
#include "backends/sim/SimLoginItems.h"
#include "runtime/VirtualRuntime.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>

#include <string>
#include <vector>

namespace parlivox::ui {
namespace {

using platform::LoginItemStatus;

/// The permission as a switch the test turns.
class FakePermission final : public platform::AccessibilityPermission {
public:
    bool isGranted() override {
        ++checks;
        return granted;
    }
    void openSettings() override { ++opened; }

    bool granted = false;
    int checks = 0;
    int opened = 0;
};

/// What the window shows, top to bottom, as a person reads it: texts, "---" for dividers,
/// "[image]", check boxes with their state and "(button)".
void describe(QLayout* layout, QWidget* window, std::vector<std::string>& into) {
    for (int i = 0; i < layout->count(); ++i) {
        auto* item = layout->itemAt(i);
        if (auto* inner = item->layout()) {
            describe(inner, window, into);
            continue;
        }
        auto* widget = item->widget();
        if (!widget || !widget->isVisibleTo(window)) continue;
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            into.push_back((box->isChecked() ? "[x] " : "[ ] ") + box->text().toStdString());
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            into.push_back("(" + button->text().toStdString() + ")");
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            into.push_back(label->text().isEmpty() ? "[image]" : label->text().toStdString());
        } else if (auto* line = qobject_cast<QFrame*>(widget); line && line->frameShape() == QFrame::HLine) {
            into.push_back("---");
        } else if (widget->layout()) {
            describe(widget->layout(), window, into);
        }
    }
}

class WelcomeWindowTest : public ::testing::Test {
protected:
    WelcomeWindow& open(bool showDontShowCheckbox) {
        controller.showWindow(showDontShowCheckbox);
        return *controller.content();
    }
    std::vector<std::string> shown() {
        std::vector<std::string> lines;
        describe(controller.content()->layout(), controller.window(), lines);
        return lines;
    }
    QImage imageOf(const QLabel& label) { return label.pixmap().toImage(); }
    QImage symbol(Symbols::Symbol which, const QColor& color) {
        const int size = controller.content()->permissionIcon().width();
        return Symbols::pixmap(which, size, color, controller.content()->devicePixelRatioF()).toImage();
    }

    runtime::VirtualRuntime runtime;
    sim::SimDefaultsStore store;
    AppSettings settings{store};
    sim::SimLoginItems loginItems;
    FakePermission permission;
    WelcomeWindowController controller{{settings, loginItems, permission, runtime}};
};

const std::vector<std::string> whatItDoes{
    "---",
    "What it does",
    "[image]",
    "Convert last typed word",
    "Press Shift twice to convert the last word to the other layout",
    "[image]",
    "Convert selected text",
    "Select text and press Shift twice to convert it",
    "---",
    "Permissions",
};

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST_F(WelcomeWindowTest, AtLaunchWithoutThePermission) {
    open(true);

    EXPECT_EQ(shown(),
              joined({{"[image]", "Parlivox", "Manual keyboard layout switcher"},
                      whatItDoes,
                      {"[image]", "Accessibility", "(Open System Settings)", "---", "Settings", "[ ] Launch at Start",
                       "[x] Play Sound on Switch", "---", "[ ] Don't show this window on launch"}}));
    EXPECT_EQ(controller.window()->windowTitle(), "Parlivox");
}

TEST_F(WelcomeWindowTest, FromTheMenuWithThePermission) {
    permission.granted = true;
    loginItems.setStatus(LoginItemStatus::enabled);
    settings.setPlaySoundOnSwitch(false);

    open(false);

    EXPECT_EQ(
        shown(),
        joined({{"[image]", "Parlivox", "Manual keyboard layout switcher"},
                whatItDoes,
                {"[image]", "Accessibility", "---", "Settings", "[x] Launch at Start", "[ ] Play Sound on Switch"}}));
}

TEST_F(WelcomeWindowTest, FourHundredSixtyWideAsTallAsItsContentAndNotResizable) {
    open(true);
    auto* window = controller.window();
    EXPECT_EQ(window->width(), WelcomeWindow::width);
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const int withCheckBox = window->height();
    EXPECT_GE(withCheckBox, window->layout()->minimumSize().height());

    open(false);
    EXPECT_EQ(controller.window()->width(), WelcomeWindow::width);
    EXPECT_LT(controller.window()->height(), withCheckBox);
}

TEST_F(WelcomeWindowTest, ThePermissionGrantedWhileOpenTurnsTheRowGreenAndStopsThePoll) {
    auto& window = open(true);
    ASSERT_TRUE(controller.window()->isVisible());
    EXPECT_TRUE(window.isPolling());
    EXPECT_EQ(imageOf(window.permissionIcon()), symbol(Symbols::Symbol::xmarkCircleFill, QColor(0xff, 0x3b, 0x30)));
    runtime.asyncAfter(2.4, [this] { permission.granted = true; });

    runtime.advance(2.9);
    EXPECT_FALSE(window.accessibilityGranted());
    EXPECT_TRUE(window.openSettingsButton().isVisibleTo(controller.window()));
    runtime.advance(0.2);

    EXPECT_TRUE(window.accessibilityGranted());
    EXPECT_FALSE(window.openSettingsButton().isVisibleTo(controller.window()));
    EXPECT_EQ(imageOf(window.permissionIcon()), symbol(Symbols::Symbol::checkmarkCircleFill, QColor(0x34, 0xc7, 0x59)));
    EXPECT_FALSE(window.isPolling());
    const int checks = permission.checks;
    runtime.advance(10.0);
    EXPECT_EQ(permission.checks, checks);
}

TEST_F(WelcomeWindowTest, AlreadyGrantedThePollStillRunsOnceOneSecondLater) {
    permission.granted = true;
    auto& window = open(true);
    EXPECT_EQ(permission.checks, 1);
    EXPECT_TRUE(window.isPolling());

    runtime.advance(0.99);
    EXPECT_EQ(permission.checks, 1);
    runtime.advance(0.02);

    EXPECT_EQ(permission.checks, 2);
    EXPECT_FALSE(window.isPolling());
}

TEST_F(WelcomeWindowTest, PollsOnlyWhileShown) {
    auto& window = open(false);
    runtime.advance(3.0);
    EXPECT_EQ(permission.checks, 4);

    controller.window()->close();
    EXPECT_FALSE(window.isPolling());
    runtime.advance(5.0);
    EXPECT_EQ(permission.checks, 4);
}

TEST_F(WelcomeWindowTest, TheButtonAsksForThePermission) {
    auto& window = open(true);

    window.openSettingsButton().click();

    EXPECT_EQ(permission.opened, 1);
}

TEST_F(WelcomeWindowTest, TheSoundCheckBoxIsBoundToThePreference) {
    auto& window = open(false);

    window.playSoundBox().click();
    EXPECT_FALSE(settings.playSoundOnSwitch());
    EXPECT_EQ(store.object(AppSettings::playSoundKey), platform::DefaultsValue(false));

    settings.setPlaySoundOnSwitch(true);
    EXPECT_TRUE(window.playSoundBox().isChecked());
}

TEST_F(WelcomeWindowTest, DontShowIsTheInverseOfShowingAtLaunch) {
    settings.setShowWelcomeOnLaunch(false);
    auto& window = open(true);
    ASSERT_TRUE(window.dontShowBox());
    EXPECT_TRUE(window.dontShowBox()->isChecked());

    window.dontShowBox()->click();
    EXPECT_TRUE(settings.showWelcomeOnLaunch());
    window.dontShowBox()->click();
    EXPECT_FALSE(settings.showWelcomeOnLaunch());
    EXPECT_EQ(store.object(AppSettings::showWelcomeOnLaunchKey), platform::DefaultsValue(false));
    EXPECT_FALSE(open(false).dontShowBox());
}

TEST_F(WelcomeWindowTest, LaunchAtStartRegistersAndUnregisters) {
    auto& window = open(false);

    window.launchAtStartBox().click();
    EXPECT_EQ(loginItems.status(), LoginItemStatus::enabled);
    EXPECT_TRUE(window.launchAtStartBox().isChecked());

    window.launchAtStartBox().click();
    EXPECT_EQ(loginItems.status(), LoginItemStatus::notRegistered);
    EXPECT_FALSE(window.launchAtStartBox().isChecked());
}

TEST_F(WelcomeWindowTest, AFailingRequestSetsTheBoxBackWithoutAskingAgain) {
    loginItems.setFailing(true);
    auto& off = open(false);

    off.launchAtStartBox().click();
    EXPECT_FALSE(off.launchAtStartBox().isChecked());
    EXPECT_EQ(loginItems.registerCount(), 1u);
    EXPECT_EQ(loginItems.unregisterCount(), 0u);

    loginItems.setStatus(LoginItemStatus::enabled);
    auto& on = open(false);
    on.launchAtStartBox().click();
    EXPECT_TRUE(on.launchAtStartBox().isChecked());
    EXPECT_EQ(loginItems.unregisterCount(), 1u);
    EXPECT_EQ(loginItems.registerCount(), 1u);
}

TEST_F(WelcomeWindowTest, EveryOpeningStartsFreshInTheSameWindow) {
    auto& first = open(true);
    QWidget* window = controller.window();
    first.launchAtStartBox().click();
    permission.granted = true;

    QPointer<WelcomeWindow> old(&first);
    auto& second = open(false);

    EXPECT_EQ(controller.window(), window);
    EXPECT_NE(&second, old.data());
    EXPECT_TRUE(second.accessibilityGranted());
    EXPECT_TRUE(second.launchAtStartBox().isChecked());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
}

}  // namespace
}  // namespace parlivox::ui
