// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WelcomeWindowController.h"

#include "backends/sim/SimDefaultsStore.h"
#include "backends/sim/SimLoginItems.h"
#include "runtime/VirtualRuntime.h"
#include "support/FakeAddonLink.h"
#include "support/SetupSandbox.h"
#include "ui/TextStyle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QTranslator>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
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
/// "[image]", check boxes with their state, "<choice>" and "(button)".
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
        } else if (auto* choice = qobject_cast<QComboBox*>(widget)) {
            into.push_back("<" + choice->currentText().toStdString() + ">");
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
    "[image]",
    "Convert the whole phrase",
    "Hold one Shift and tap the other twice to convert all typed since Enter or a click",
    "---",
    "Permissions",
};

const std::string accessibilityNote =
    "Optional: with it on, selected text is converted in place rather than through the clipboard.";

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
                      {"[image]", "Accessibility", "(Open System Settings)", accessibilityNote, "---", "Settings",
                       "[ ] Launch at Start", "[x] Play Sound on Switch", "[ ] Convert automatically", "Conversion key",
                       "<Double Shift>", "---", "[ ] Don't show this window on launch"}}));
    EXPECT_EQ(controller.window()->windowTitle(), "Parlivox");
}

TEST_F(WelcomeWindowTest, FromTheMenuWithThePermission) {
    permission.granted = true;
    loginItems.setStatus(LoginItemStatus::enabled);
    settings.setPlaySoundOnSwitch(false);

    open(false);

    EXPECT_EQ(shown(),
              joined({{"[image]", "Parlivox", "Manual keyboard layout switcher"},
                      whatItDoes,
                      {"[image]", "Accessibility", "---", "Settings", "[x] Launch at Start", "[ ] Play Sound on Switch",
                       "[ ] Convert automatically", "Conversion key", "<Double Shift>"}}));
}

/// A widget's place in the welcome window's content.
QRect placeOf(const QWidget& widget, const QWidget& content) {
    return {widget.mapTo(&content, QPoint(0, 0)), widget.size()};
}

/// The room between `upper`'s bottom and `lower`'s top, or between `left`'s right side and `right`'s left.
int below(const QRect& upper, const QRect& lower) { return lower.top() - upper.bottom() - 1; }
int beside(const QRect& left, const QRect& right) { return right.left() - left.right() - 1; }

/// A font's size in tenths of the unit the desktop's font is given in, so that sizes compare exactly.
int tenths(const QFont& font) {
    return qRound(10 * (QApplication::font().pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize()));
}
int tenthsOfBody(double numerator) { return qRound(10 * numerator / 13 * (tenths(QApplication::font()) / 10.0)); }

struct Fact {
    const char* what;
    int measured;
    int expected;
};

TEST_F(WelcomeWindowTest, ItsLayoutMeasuresAsDesigned) {
    auto& content = open(true);
    auto& window = *controller.window();
    auto label = [&](const char* text) -> QLabel& {
        for (auto* found : content.findChildren<QLabel*>())
            if (found->text() == QString::fromUtf8(text)) return *found;
        throw std::runtime_error(std::string("no label ") + text);
    };
    auto at = [&](const QWidget& widget) { return placeOf(widget, content); };
    std::vector<QFrame*> dividers;
    for (auto* frame : content.findChildren<QFrame*>())
        if (frame->frameShape() == QFrame::HLine) dividers.push_back(frame);
    ASSERT_EQ(dividers.size(), 4u);
    auto& icon = *qobject_cast<QLabel*>(content.layout()->itemAt(0)->layout()->itemAt(0)->widget());
    auto& firstUse = *label("Convert last typed word").parentWidget();
    auto& secondUse = *label("Convert selected text").parentWidget();
    auto& lastUse = *label("Convert the whole phrase").parentWidget();
    auto& firstUseIcon = *firstUse.layout()->itemAt(0)->widget();
    const QFont body = QApplication::font();
    const int contentWidth = content.QWidget::width();
    // The row is as tall as its tallest part; the others are centred in it.
    const QRect permissionRow =
        at(content.permissionIcon()) | at(label("Accessibility")) | at(content.openSettingsButton());
    const int margin = 18;

    const std::vector<Fact> facts{
        {"window width", window.width(), WelcomeWindow::width},
        {"content fills the window", at(content).height(), window.height()},
        {"top margin", at(icon).top(), margin},
        {"bottom margin: as tall as its content", content.height() - at(*content.dontShowBox()).bottom() - 1, margin},
        {"left margin", at(*dividers[0]).left(), margin},
        {"right margin", contentWidth - at(*dividers[0]).right() - 1, margin},
        {"icon width", icon.width(), 64},
        {"icon height", icon.height(), 64},
        {"icon image width", qRound(icon.pixmap().deviceIndependentSize().width()), 64},
        {"icon to title", beside(at(icon), at(label("Parlivox"))), 16},
        {"title above subtitle", below(at(label("Parlivox")), at(label("Manual keyboard layout switcher"))), 4},
        {"title and subtitle lined up", at(label("Parlivox")).left(),
         at(label("Manual keyboard layout switcher")).left()},
        {"header to divider", below(at(icon), at(*dividers[0])), 12},
        {"divider to section", below(at(*dividers[0]), at(label("What it does"))), 12},
        {"section to divider", below(at(lastUse), at(*dividers[1])), 12},
        {"what it does: header to row", below(at(label("What it does")), at(firstUse)), 10},
        {"what it does: row to row", below(at(firstUse), at(secondUse)), 10},
        {"what it does: row to the last row", below(at(secondUse), at(lastUse)), 10},
        {"what it does: full width", firstUse.width(), WelcomeWindow::width - 2 * margin},
        {"use: icon frame width", firstUseIcon.width(), 24},
        {"use: icon to texts", beside(at(firstUseIcon), at(label("Convert last typed word"))), 10},
        {"use: title to description",
         below(at(label("Convert last typed word")),
               at(label("Press Shift twice to convert the last word to the other layout"))),
         2},
        {"permissions: header to row", below(at(label("Permissions")), permissionRow), 8},
        {"permissions: icon to text", beside(at(content.permissionIcon()), at(label("Accessibility"))), 8},
        {"permissions: the note lined up with the row's name",
         at(content.permissionNote()).left() + content.permissionNote().contentsMargins().left(),
         at(label("Accessibility")).left()},
        {"permissions: the button at the right margin", contentWidth - at(content.openSettingsButton()).right() - 1,
         margin},
        {"permissions: icon size", content.permissionIcon().height(), QFontMetrics(TextStyle::title3()).height()},
        {"settings: header to boxes", below(at(label("Settings")), at(content.launchAtStartBox())), 10},
        {"settings: two boxes in a row", at(content.playSoundBox()).top(), at(content.launchAtStartBox()).top()},
        {"title size", tenths(label("Parlivox").font()), tenthsOfBody(22)},
        {"title weight", label("Parlivox").font().weight(), QFont::DemiBold},
        {"subtitle size", tenths(label("Manual keyboard layout switcher").font()), tenthsOfBody(11)},
        {"header size", tenths(label("Settings").font()), tenths(body)},
        {"header weight", label("Settings").font().weight(), QFont::DemiBold},
        {"use title size", tenths(label("Convert selected text").font()), tenths(body)},
        {"use title weight", label("Convert selected text").font().weight(), QFont::Medium},
        {"use description size", tenths(label("Select text and press Shift twice to convert it").font()),
         tenthsOfBody(10)},
        {"accessibility size", tenths(label("Accessibility").font()), tenths(body)},
        {"don't show size", tenths(content.dontShowBox()->font()), tenthsOfBody(11)},
    };
    for (const auto& fact : facts) EXPECT_EQ(fact.measured, fact.expected) << fact.what;
}

TEST_F(WelcomeWindowTest, AsTallAsItsContentAndNotResizable) {
    for (const bool dontShow : {true, false}) {
        auto& content = open(dontShow);
        auto* window = controller.window();
        QWidget& last = dontShow ? static_cast<QWidget&>(*content.dontShowBox()) : content.conversionKeyBox();
        EXPECT_EQ(window->width(), WelcomeWindow::width) << dontShow;
        EXPECT_EQ(window->minimumSize(), window->maximumSize()) << dontShow;
        EXPECT_EQ(window->height(), placeOf(last, content).bottom() + 1 + 18) << dontShow;
        EXPECT_FALSE(controller.isScrolling()) << dontShow;
    }
}

TEST_F(WelcomeWindowTest, OnAScreenLowerThanItsContentItScrolls) {
    auto& content = open(true);
    const int height = controller.window()->height();

    controller.setAvailableHeight(300);

    EXPECT_TRUE(controller.isScrolling());
    EXPECT_EQ(controller.window()->height(), 300);
    // The content keeps its width beside the scroll bar, and its whole height.
    EXPECT_GT(controller.window()->width(), WelcomeWindow::width);
    EXPECT_EQ(content.QWidget::width(), WelcomeWindow::width);
    EXPECT_EQ(content.height(), height);

    controller.setAvailableHeight(std::nullopt);
    EXPECT_FALSE(controller.isScrolling());
    EXPECT_EQ(controller.window()->size(), QSize(WelcomeWindow::width, height));
}

TEST_F(WelcomeWindowTest, ThePermissionGrantedWhileOpenTurnsTheRowGreenAndStopsThePoll) {
    auto& window = open(true);
    ASSERT_TRUE(controller.window()->isVisible());
    EXPECT_TRUE(window.isPolling());
    // Selections are converted without it too: its absence is a note, not a fault.
    EXPECT_EQ(imageOf(window.permissionIcon()), symbol(Symbols::Symbol::infoCircleFill, QColor(0x8e, 0x8e, 0x93)));
    EXPECT_TRUE(window.permissionNote().isVisibleTo(controller.window()));
    const int heightBefore = controller.window()->height();
    runtime.asyncAfter(2.4, [this] { permission.granted = true; });

    runtime.advance(2.9);
    EXPECT_FALSE(window.accessibilityGranted());
    EXPECT_TRUE(window.openSettingsButton().isVisibleTo(controller.window()));
    runtime.advance(0.2);

    EXPECT_TRUE(window.accessibilityGranted());
    EXPECT_FALSE(window.openSettingsButton().isVisibleTo(controller.window()));
    EXPECT_EQ(imageOf(window.permissionIcon()), symbol(Symbols::Symbol::checkmarkCircleFill, QColor(0x34, 0xc7, 0x59)));
    EXPECT_FALSE(window.permissionNote().isVisibleTo(controller.window()));
    // As tall as its content, which has lost the note.
    EXPECT_LT(controller.window()->height(), heightBefore);
    EXPECT_EQ(controller.window()->height(), window.heightForWidth(WelcomeWindow::width));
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

TEST_F(WelcomeWindowTest, TheAutomaticModesCheckBoxIsBoundToItsSettingAndSaysWhatItLeavesAlone) {
    auto& window = open(false);
    EXPECT_FALSE(window.autoConvertBox().isChecked());
    window.autoConvertBox().click();
    EXPECT_TRUE(settings.autoConvert());
    EXPECT_EQ(store.object(AppSettings::autoConvertKey), platform::DefaultsValue(true));
    settings.setAutoConvert(false);  // from the tray's menu
    EXPECT_FALSE(window.autoConvertBox().isChecked());
    EXPECT_TRUE(window.autoConvertBox().toolTip().contains("parlivox/exceptions.txt"));
}

TEST_F(WelcomeWindowTest, TheConversionKeyIsChosenFromItsListAndWhatItDoesNamesIt) {
    auto& window = open(false);
    auto& choice = window.conversionKeyBox();
    std::vector<std::string> choices;
    for (int i = 0; i < choice.count(); ++i) choices.push_back(choice.itemText(i).toStdString());
    EXPECT_EQ(choices, (std::vector<std::string>{"Double Shift", "Pause/Break", "Scroll Lock", "Right Ctrl",
                                                 "Right Ctrl twice"}));
    EXPECT_TRUE(choice.parentWidget()->toolTip().contains("on X11 it gets them too"));
    auto uses = [&] {
        std::vector<std::string> lines;
        describe(controller.content()->layout(), controller.window(), lines);
        std::vector<std::string> descriptions;
        for (const auto& line : lines)
            if (line.find(" to convert") != std::string::npos) descriptions.push_back(line);
        return descriptions;
    };

    choice.setCurrentIndex(1);
    emit choice.activated(1);
    EXPECT_EQ(settings.conversionKey(), ConversionKey::pause);
    EXPECT_EQ(store.object(AppSettings::conversionKeyKey), platform::DefaultsValue(std::string("pause")));
    EXPECT_EQ(uses(), (std::vector<std::string>{"Press Pause to convert the last word to the other layout",
                                                "Select text and press Pause to convert it",
                                                "Press Shift+Pause to convert all typed since Enter or a click"}));

    // Changed elsewhere (the settings file of another copy, the addon): the window follows.
    settings.setConversionKey(ConversionKey::doubleRightControl);
    EXPECT_EQ(choice.currentText(), "Right Ctrl twice");
    EXPECT_EQ(uses(), (std::vector<std::string>{
                          "Press Right Ctrl twice to convert the last word to the other layout",
                          "Select text and press Right Ctrl twice to convert it",
                          "Hold Shift and press Right Ctrl twice to convert all typed since Enter or a click"}));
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

/// A desktop where fcitx5 does not run: the window's setup never stops a process.
class NoOtherProcesses final : public platform::ProcessTable {
public:
    platform::RunningProcess currentProcess() override { return {100, 1, 1000, "/usr/bin/parlivox", ":0"}; }
    std::vector<platform::RunningProcess> runningProcesses() override { return {currentProcess()}; }
    void terminate(const platform::RunningProcess&) override { ADD_FAILURE() << "a process was asked to quit"; }
    void kill(const platform::RunningProcess&) override { ADD_FAILURE() << "a process was killed"; }
    bool isTerminated(const platform::RunningProcess&) override { return true; }
};

/// The window on a desktop whose setup runs on a sandboxed home (tests/fixtures/setup).
class WelcomeWindowSetupTest : public WelcomeWindowTest {
protected:
    void onDesktop(const std::string& fixtureCase) {
        sandbox.emplace(fixtureCase);
        setup.emplace(sandbox->context(), processes, runtime);
        setupController.emplace(WelcomeWindow::Services{settings, loginItems, permission, runtime, &*setup, &addon});
    }
    WelcomeWindow& openWithSetup() {
        setupController->showWindow(false);
        return *setupController->content();
    }
    std::vector<std::string> shownWithSetup() {
        std::vector<std::string> lines;
        describe(setupController->content()->layout(), setupController->window(), lines);
        return lines;
    }
    /// The lines from the accessibility row to the settings.
    std::vector<std::string> permissionsPart() {
        auto lines = shownWithSetup();
        const auto from = std::find(lines.begin(), lines.end(), "Accessibility");
        const auto to = std::find(lines.begin(), lines.end(), "Settings");
        return {from, to};
    }

    QImage setupSymbol(Symbols::Symbol which, const QColor& color) {
        auto& content = *setupController->content();
        return Symbols::pixmap(which, content.setupIcon()->width(), color, content.devicePixelRatioF()).toImage();
    }

    test::FakeAddonLink addon;
    std::optional<test::SetupSandbox> sandbox;
    NoOtherProcesses processes;
    std::optional<shell::DesktopSetup> setup;
    std::optional<WelcomeWindowController> setupController;
};

const std::string x11Choice =
    "Parlivox corrects every window by itself. It can work inside the input method fcitx5 instead, for the "
    "applications that use it.";
const std::string addonActive =
    "The Parlivox addon of fcitx5 is active: it corrects what you type, and this program shows its settings and its "
    "log.";
const std::string setUpOnWayland =
    "fcitx5 is set up. Log out and back in, and the Parlivox addon corrects every window.";

TEST_F(WelcomeWindowSetupTest, OnX11WithoutFcitx5TheWindowHasNoInputMethod) {
    onDesktop("x11/fresh");
    sandbox->systemRoot = sandbox->root / "bare-system";
    setup.emplace(sandbox->context(), processes, runtime);

    openWithSetup();

    EXPECT_EQ(permissionsPart(),
              (std::vector<std::string>{"Accessibility", "(Open System Settings)", accessibilityNote, "---"}));
    EXPECT_EQ(setupController->content()->setupButton(), nullptr);
}

TEST_F(WelcomeWindowSetupTest, OnWaylandWithoutFcitx5ItSaysWhatIsMissing) {
    onDesktop("sway/fresh");
    sandbox->systemRoot = sandbox->root / "bare-system";
    setup.emplace(sandbox->context(), processes, runtime);

    auto& window = openWithSetup();

    EXPECT_EQ(permissionsPart(),
              (std::vector<std::string>{
                  "Accessibility", "(Open System Settings)", accessibilityNote, "Input Method", "[image]", "fcitx5",
                  "fcitx5 is not installed, so only X11 windows (XWayland) are corrected. Install it (sudo apt "
                  "install fcitx5), then set it up here.",
                  "---"}));
    EXPECT_EQ(imageOf(*window.setupIcon()), setupSymbol(Symbols::Symbol::xmarkCircleFill, QColor(0xff, 0x3b, 0x30)));
}

TEST_F(WelcomeWindowSetupTest, TheButtonOpensTheSetupsDialogWhichListsTheChangesAndMakesThem) {
    onDesktop("x11/partial");
    const auto before = test::SetupSandbox::files(sandbox->home);
    const auto expected = test::SetupSandbox::files(test::SetupSandbox::fixtures() / "x11/partial/after");
    auto& window = openWithSetup();
    EXPECT_EQ(permissionsPart(),
              (std::vector<std::string>{"Accessibility", "(Open System Settings)", accessibilityNote, "Input Method",
                                        "[image]", "fcitx5", "(Set Up fcitx5)", x11Choice, "---"}));
    // On X11 fcitx5 is a choice, not something missing.
    EXPECT_EQ(imageOf(*window.setupIcon()), setupSymbol(Symbols::Symbol::infoCircleFill, QColor(0x8e, 0x8e, 0x93)));
    // The buttons stand one above the other.
    EXPECT_EQ(window.setupButton()->width(), window.openSettingsButton().width());
    EXPECT_EQ(placeOf(*window.setupButton(), window).right(), placeOf(window.openSettingsButton(), window).right());

    window.setupButton()->click();

    auto* dialog = window.setupDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->introduction().text().toStdString(),
              "On XFCE (X11) Parlivox corrects every window by itself, and can work inside the input method fcitx5 "
              "instead, for the applications that use it. The setup makes these changes and keeps a copy of every "
              "file it changes (parlivox --setup --undo puts them back):");
    EXPECT_EQ(dialog->changes().text().toStdString(),
              "• to do: im-config starts fcitx5 and sets the environment at login (~/.xinputrc)\n"
              "• to do: fcitx5 has the layouts of the X server: us, ru (~/.config/fcitx5/profile)\n"
              "• to do: a lone Shift does not switch fcitx5's input method (~/.config/fcitx5/config: "
              "[Hotkey/AltTriggerKeys])\n"
              "• to do: every window has the same layout (~/.config/fcitx5/config: [Behavior] ShareInputState=All)");
    ASSERT_NE(dialog->makeChangesButton(), nullptr);
    EXPECT_TRUE(dialog->makeChangesButton()->isEnabled());
    // Nothing changes before the user says yes.
    EXPECT_EQ(test::SetupSandbox::files(sandbox->home), before);
    const int heightBefore = setupController->window()->height();

    dialog->makeChangesButton()->click();

    EXPECT_EQ(test::SetupSandbox::files(sandbox->home, sandbox->backupFolder()), expected);
    EXPECT_EQ(dialog->introduction().text(), "fcitx5 is set up.");
    const auto said = dialog->changes().text().toStdString();
    EXPECT_EQ(said.rfind("• done: im-config starts fcitx5", 0), 0u) << said;
    EXPECT_NE(said.find("parlivox --setup --undo puts them back."), std::string::npos) << said;
    EXPECT_EQ(dialog->makeChangesButton(), nullptr);
    EXPECT_EQ(permissionsPart(),
              (std::vector<std::string>{"Accessibility", "(Open System Settings)", accessibilityNote, "Input Method",
                                        "[image]", "fcitx5",
                                        "fcitx5 is set up. Log out and back in, and the Parlivox addon corrects the "
                                        "applications that use fcitx5.",
                                        "---"}));
    EXPECT_EQ(imageOf(*window.setupIcon()),
              setupSymbol(Symbols::Symbol::checkmarkCircleFill, QColor(0x34, 0xc7, 0x59)));
    EXPECT_NE(setupController->window()->height(), heightBefore);
    EXPECT_EQ(setupController->window()->height(), setupController->content()->heightForWidth(WelcomeWindow::width));
}

TEST_F(WelcomeWindowSetupTest, TheSetupsDialogCancelledChangesNothing) {
    onDesktop("x11/partial");
    const auto before = test::SetupSandbox::files(sandbox->home);
    auto& window = openWithSetup();
    window.setupButton()->click();
    ASSERT_NE(window.setupDialog(), nullptr);

    window.setupDialog()->buttons().button(QDialogButtonBox::Cancel)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(window.setupDialog(), nullptr);
    EXPECT_EQ(test::SetupSandbox::files(sandbox->home), before);
    EXPECT_TRUE(window.setupButton()->isVisibleTo(setupController->window()));
}

TEST_F(WelcomeWindowSetupTest, WhereAStepCannotBeMadeTheDialogMakesNone) {
    onDesktop("x11/partial");
    // A system with fcitx5 but without im-config.
    const auto system = sandbox->root / "system";
    std::filesystem::copy(sandbox->systemRoot, system, std::filesystem::copy_options::recursive);
    std::filesystem::remove(system / "usr/bin/im-launch");
    sandbox->systemRoot = system;
    setup.emplace(sandbox->context(), processes, runtime);
    auto& window = openWithSetup();

    window.setupButton()->click();

    auto& dialog = *window.setupDialog();
    const auto introduction = dialog.introduction().text().toStdString();
    EXPECT_NE(introduction.find("The setup changes nothing until every step can be made:"), std::string::npos)
        << introduction;
    EXPECT_EQ(dialog.changes().text().toStdString().rfind("• not possible: im-config starts fcitx5", 0), 0u)
        << dialog.changes().text().toStdString();
    EXPECT_FALSE(dialog.makeChangesButton()->isEnabled());
}

TEST_F(WelcomeWindowSetupTest, SetUpAlreadyTheRowIsGreenWithNothingToPress) {
    onDesktop("kde/done");

    auto& window = openWithSetup();

    // Set up, but not yet in use: the addon runs once the user logs in again.
    EXPECT_EQ(permissionsPart(),
              (std::vector<std::string>{"Accessibility", "(Open System Settings)", accessibilityNote, "Input Method",
                                        "[image]", "fcitx5", setUpOnWayland, "---"}));
    EXPECT_EQ(imageOf(*window.setupIcon()),
              setupSymbol(Symbols::Symbol::checkmarkCircleFill, QColor(0x34, 0xc7, 0x59)));
}

TEST_F(WelcomeWindowSetupTest, OnWaylandNotSetUpTheRowIsRed) {
    onDesktop("sway/fresh");

    auto& window = openWithSetup();

    EXPECT_EQ(permissionsPart(),
              (std::vector<std::string>{
                  "Accessibility", "(Open System Settings)", accessibilityNote, "Input Method", "[image]", "fcitx5",
                  "(Set Up fcitx5)",
                  "The Parlivox addon of fcitx5 is not running, so only X11 windows (XWayland) are corrected. Set up "
                  "fcitx5 here or with parlivox --setup, then log in again.",
                  "---"}));
    EXPECT_EQ(imageOf(*window.setupIcon()), setupSymbol(Symbols::Symbol::xmarkCircleFill, QColor(0xff, 0x3b, 0x30)));
}

TEST_F(WelcomeWindowSetupTest, TheRowSaysWhetherTheAddonIsActiveAndFollowsItWhileOpen) {
    onDesktop("kde/done");
    addon.present = true;
    openWithSetup();
    EXPECT_EQ(permissionsPart(), (std::vector<std::string>{"Accessibility", "(Open System Settings)", accessibilityNote,
                                                           "Input Method", "[image]", "fcitx5", addonActive, "---"}));

    addon.disappear();

    EXPECT_EQ(permissionsPart(),
              (std::vector<std::string>{"Accessibility", "(Open System Settings)", accessibilityNote, "Input Method",
                                        "[image]", "fcitx5", setUpOnWayland, "---"}));
}

TEST_F(WelcomeWindowSetupTest, OnX11TheRowFollowsTheAddon) {
    onDesktop("x11/partial");
    auto& window = openWithSetup();
    EXPECT_EQ(window.setupState()->text().toStdString(), x11Choice);
    const int heightBefore = setupController->window()->height();

    addon.appear();

    EXPECT_EQ(window.setupState()->text().toStdString(), addonActive);
    EXPECT_FALSE(window.setupButton()->isVisibleTo(setupController->window()));
    EXPECT_EQ(imageOf(*window.setupIcon()),
              setupSymbol(Symbols::Symbol::checkmarkCircleFill, QColor(0x34, 0xc7, 0x59)));
    // As tall as its content, which has just changed.
    EXPECT_NE(setupController->window()->height(), heightBefore);
    EXPECT_EQ(setupController->window()->height(), setupController->content()->heightForWidth(WelcomeWindow::width));
}

/// The window in a language, with the catalogue the program installs.
class InLanguage {
public:
    explicit InLanguage(const std::string& language) {
        if (language == "en") return;
        const auto file = QString::fromUtf8(PARLIVOX_SHARE_DIR) + "/parlivox/translations/parlivox_" +
                          QString::fromStdString(language) + ".qm";
        if (!translator_.load(file)) throw std::runtime_error("cannot load " + file.toStdString());
        QCoreApplication::installTranslator(&translator_);
        installed_ = true;
    }
    ~InLanguage() {
        if (installed_) QCoreApplication::removeTranslator(&translator_);
    }
    InLanguage(const InLanguage&) = delete;
    InLanguage& operator=(const InLanguage&) = delete;

private:
    QTranslator translator_;
    bool installed_ = false;
};

/// What a laptop's 1366x768 screen leaves a window, its title bar included.
constexpr int laptopWindowHeight = 640;
/// A title bar, as window managers draw them.
constexpr int titleBar = 32;

TEST_F(WelcomeWindowSetupTest, FitsALaptopInEveryLanguage) {
    for (const std::string language : {"en", "ru"}) {
        const InLanguage inLanguage(language);
        // The tallest it gets: at launch, the permission missing, the input method to set up.
        for (const char* desktop : {"x11/partial", "sway/fresh", "kde/done"}) {
            onDesktop(desktop);
            setupController->showWindow(true);
            ASSERT_FALSE(setupController->isScrolling()) << language << " " << desktop;
            const int height = setupController->window()->height();
            EXPECT_LE(height + titleBar, laptopWindowHeight) << language << " " << desktop << ": " << height;
        }
    }
}

}  // namespace
}  // namespace parlivox::ui
