// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WelcomeWindow.h"

#include "shell/Locations.h"

#include "ui/AppIcon.h"
#include "ui/TextStyle.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace parlivox::ui {

namespace {

// Between the window's parts and around them: tighter than a dialog's, so that the window fits a
// laptop's screen in every language with room for more settings.
constexpr int margin = 18;
constexpr int partSpacing = 12;
constexpr int iconSize = 64;
constexpr int markSpacing = 8;

QLabel* label(const QString& text, const QFont& font, QWidget* parent) {
    auto* shown = new QLabel(text, parent);
    shown->setFont(font);
    shown->setTextFormat(Qt::PlainText);
    return shown;
}

QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* shown = label(text, font, parent);
    TextStyle::makeSecondary(*shown);
    return shown;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QVBoxLayout* section(const QString& header, int spacing, QWidget* parent) {
    auto* stack = new QVBoxLayout;
    stack->setSpacing(spacing);
    stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    stack->addWidget(label(header, TextStyle::headline(), parent));
    return stack;
}

int title3Size() { return QFontMetrics(TextStyle::title3()).height(); }

enum class Mark { good, bad, note };

QPixmap markSymbol(Mark mark, qreal ratio) {
    const int size = title3Size();
    switch (mark) {
        case Mark::good:
            return Symbols::pixmap(Symbols::Symbol::checkmarkCircleFill, size, QColor(0x34, 0xc7, 0x59), ratio);
        case Mark::bad:
            return Symbols::pixmap(Symbols::Symbol::xmarkCircleFill, size, QColor(0xff, 0x3b, 0x30), ratio);
        case Mark::note:
            break;
    }
    return Symbols::pixmap(Symbols::Symbol::infoCircleFill, size, QColor(0x8e, 0x8e, 0x93), ratio);
}

/// A row of a status section: its mark, its name and, at the right margin, its button.
QHBoxLayout* statusRow(QLabel*& mark, const QString& name, QPushButton* button, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(markSpacing);
    mark = new QLabel(parent);
    mark->setFixedSize(title3Size(), title3Size());
    row->addWidget(mark, 0, Qt::AlignVCenter);
    row->addWidget(label(name, TextStyle::body(), parent), 0, Qt::AlignVCenter);
    row->addStretch(1);
    button->setFont(TextStyle::subheadline());
    row->addWidget(button, 0, Qt::AlignVCenter);
    return row;
}

/// A note under a status row, lined up with the row's name.
/// Where the never-convert list is, as the user would write it: with ~ for their home.
std::string neverConvertFile() {
    const auto file = shell::Locations::neverConvertList().string();
    const auto home = shell::Locations::home().string() + "/";
    return file.starts_with(home) ? "~/" + file.substr(home.size()) : file;
}

QLabel* rowNote(QWidget* parent) {
    auto* note = secondaryLabel({}, TextStyle::caption(), parent);
    note->setWordWrap(true);
    note->setContentsMargins(title3Size() + markSpacing, 0, 0, 0);
    return note;
}

}  // namespace

WelcomeWindow::WelcomeWindow(Services services, bool showDontShowCheckbox, QWidget* parent)
    : QWidget(parent), services_(services), accessibilityGranted_(services.permission.isGranted()) {
    setFixedWidth(width);
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(partSpacing);
    stack->setContentsMargins(margin, margin, margin, margin);
    stack->addLayout(header());
    stack->addWidget(divider(this));

    // The descriptions name the conversion key chosen, and follow it.
    auto* uses = section(tr("What it does"), 10, this);
    uses->addWidget(useCaseRow(Symbols::Symbol::arrowLeftArrowRight, tr("Convert last typed word"), wordUse_));
    uses->addWidget(useCaseRow(Symbols::Symbol::textCursor, tr("Convert selected text"), selectionUse_));
    uses->addWidget(useCaseRow(Symbols::Symbol::textLines, tr("Convert the whole phrase"), phraseUse_));
    stack->addLayout(uses);
    stack->addWidget(divider(this));
    stack->addLayout(permissionsSection());
    if (auto* inputMethod = inputMethodSection()) stack->addLayout(inputMethod);
    stack->addWidget(divider(this));
    stack->addLayout(settingsSection());

    if (showDontShowCheckbox) {
        stack->addWidget(divider(this));
        dontShowBox_ = new QCheckBox(tr("Don't show this window on launch"), this);
        dontShowBox_->setFont(TextStyle::subheadline());
        connect(dontShowBox_, &QCheckBox::toggled, this,
                [this](bool dontShow) { services_.settings.setShowWelcomeOnLaunch(!dontShow); });
        stack->addWidget(dontShowBox_);
    }
    // The buttons of the status rows stand one above the other: one width for all.
    if (setupButton_) {
        const int buttonWidth = std::max(openSettingsButton_->sizeHint().width(), setupButton_->sizeHint().width());
        openSettingsButton_->setFixedWidth(buttonWidth);
        setupButton_->setFixedWidth(buttonWidth);
    }
    showSettings();
    showPermission();
    settingsObserver_ = services_.settings.addObserver([this] { showSettings(); });
}

WelcomeWindow::~WelcomeWindow() { stopPolling(); }

QLayout* WelcomeWindow::header() {
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcon::icon().pixmap(QSize(iconSize, iconSize), devicePixelRatioF()));
    icon->setFixedSize(iconSize, iconSize);
    icon->setAlignment(Qt::AlignCenter);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    names->addStretch(1);
    names->addWidget(label(QStringLiteral("Parlivox"), TextStyle::title(), this));
    names->addWidget(secondaryLabel(tr("Manual keyboard layout switcher"), TextStyle::subheadline(), this));
    names->addStretch(1);
    row->addLayout(names, 1);
    return row;
}

QWidget* WelcomeWindow::useCaseRow(Symbols::Symbol symbol, const QString& title, QLabel*& description) {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("useCase"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    line->setAlignment(Qt::AlignTop);

    auto* icon = new QLabel(row);
    const int size = QFontMetrics(TextStyle::body()).height() + 4;
    icon->setPixmap(Symbols::pixmap(symbol, size, TextStyle::accent(palette()), devicePixelRatioF()));
    icon->setFixedWidth(24);
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    line->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(title, TextStyle::bodyMedium(), row));
    description = secondaryLabel({}, TextStyle::caption(), row);
    description->setWordWrap(true);
    texts->addWidget(description);
    line->addLayout(texts, 1);
    return row;
}

QLayout* WelcomeWindow::permissionsSection() {
    auto* permissions = section(tr("Permissions"), markSpacing, this);
    openSettingsButton_ = new QPushButton(tr("Open System Settings"), this);
    // The label is the one the program has everywhere; on Linux the button does something else.
    openSettingsButton_->setToolTip(
        tr("Turns on the desktop's accessibility bus, through which Parlivox reads selected text. Applications "
           "started after that show their text to it."));
    connect(openSettingsButton_, &QPushButton::clicked, this, [this] { services_.permission.openSettings(); });
    permissions->addLayout(statusRow(permissionIcon_, tr("Accessibility"), openSettingsButton_, this));
    permissionNote_ = rowNote(this);
    permissionNote_->setText(
        tr("Optional: with it on, selected text is converted in place rather than through the clipboard."));
    permissions->addWidget(permissionNote_);
    return permissions;
}

QLayout* WelcomeWindow::inputMethodSection() {
    auto* setup = services_.desktopSetup;
    // On X11 without fcitx5 the program needs nothing of it: the window has no such section.
    if (!setup || (!setup->fcitxInstalled() && setup->session().server != shell::DesktopSession::Server::wayland))
        return nullptr;
    auto* inputMethod = section(tr("Input Method"), markSpacing, this);
    setupButton_ = new QPushButton(tr("Set Up fcitx5"), this);
    connect(setupButton_, &QPushButton::clicked, this, &WelcomeWindow::openSetup);
    inputMethod->addLayout(statusRow(setupIcon_, QStringLiteral("fcitx5"), setupButton_, this));
    setupState_ = rowNote(this);
    inputMethod->addWidget(setupState_);
    showInputMethod();
    if (services_.addon) {
        addonObserver_ = services_.addon->addPresenceObserver([this] {
            showInputMethod();
            emit heightChanged();
        });
    }
    return inputMethod;
}

void WelcomeWindow::showInputMethod() {
    auto& setup = *services_.desktopSetup;
    const auto plan = setup.plan();
    const bool active = services_.addon && services_.addon->isPresent();
    const bool wayland = setup.session().server == shell::DesktopSession::Server::wayland;
    const bool complete = shell::DesktopSetup::isComplete(plan);
    Mark mark = Mark::note;
    QString state;
    if (active) {
        mark = Mark::good;
        state =
            tr("The Parlivox addon of fcitx5 is active: it corrects what you type, and this program shows its "
               "settings and its log.");
    } else if (!setup.fcitxInstalled()) {
        mark = Mark::bad;
        state =
            tr("fcitx5 is not installed, so only X11 windows (XWayland) are corrected. Install it (sudo apt "
               "install fcitx5), then set it up here.");
    } else if (complete) {
        mark = Mark::good;
        state = wayland ? tr("fcitx5 is set up. Log out and back in, and the Parlivox addon corrects every window.")
                        : tr("fcitx5 is set up. Log out and back in, and the Parlivox addon corrects the "
                             "applications that use fcitx5.");
    } else if (wayland) {
        mark = Mark::bad;
        state =
            tr("The Parlivox addon of fcitx5 is not running, so only X11 windows (XWayland) are corrected. Set "
               "up fcitx5 here or with parlivox --setup, then log in again.");
    } else {
        // On X11 the program corrects every window by itself: fcitx5 is a choice there, nothing lacking.
        state =
            tr("Parlivox corrects every window by itself. It can work inside the input method fcitx5 instead, "
               "for the applications that use it.");
    }
    setupIcon_->setPixmap(markSymbol(mark, devicePixelRatioF()));
    setupState_->setText(state);
    setupButton_->setVisible(!active && setup.fcitxInstalled() && !complete);
}

void WelcomeWindow::openSetup() {
    if (setupDialog_) {
        setupDialog_->raise();
        setupDialog_->activateWindow();
        return;
    }
    setupDialog_ = new SetupDialog(*services_.desktopSetup, this);
    setupDialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(setupDialog_, &SetupDialog::applied, this, [this] {
        showInputMethod();
        emit heightChanged();
    });
    setupDialog_->open();
}

QLayout* WelcomeWindow::settingsSection() {
    auto* settings = section(tr("Settings"), 10, this);
    launchAtStartBox_ = new QCheckBox(tr("Launch at Start"), this);
    launchAtStartBox_->setChecked(services_.loginItems.status() == platform::LoginItemStatus::enabled);
    connect(launchAtStartBox_, &QCheckBox::toggled, this, &WelcomeWindow::launchAtStartChanged);
    playSoundBox_ = new QCheckBox(tr("Play Sound on Switch"), this);
    connect(playSoundBox_, &QCheckBox::toggled, this,
            [this](bool play) { services_.settings.setPlaySoundOnSwitch(play); });
    autoConvertBox_ = new QCheckBox(tr("Convert automatically"), this);
    connect(autoConvertBox_, &QCheckBox::toggled, this,
            [this](bool convert) { services_.settings.setAutoConvert(convert); });
    settings->addLayout(arranged({launchAtStartBox_, playSoundBox_, autoConvertBox_, conversionKeyRow()}));
    // What the mode does and leaves alone, where the user looks when they wonder.
    autoConvertBox_->setToolTip(
        tr("Fixes a word as you finish it with Space when only the other layout makes a word of it; never code, "
           "abbreviations or terminals. A double Shift right after takes it back and adds the word to %1.")
            .arg(QString::fromStdString(neverConvertFile())));
    return settings;
}

QWidget* WelcomeWindow::conversionKeyRow() {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* name = label(tr("Conversion key"), TextStyle::body(), row);
    conversionKeyBox_ = new QComboBox(row);
    for (const auto key : allConversionKeys) conversionKeyBox_->addItem(choiceName(key));
    name->setBuddy(conversionKeyBox_);
    connect(conversionKeyBox_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(allConversionKeys.size()))
            services_.settings.setConversionKey(allConversionKeys[static_cast<std::size_t>(index)]);
    });
    row->setToolTip(
        tr("A single key converts the word by itself, and the phrase with Shift. Inside fcitx5 the "
           "application never gets Pause or Scroll Lock; on X11 it gets them too."));
    line->addWidget(name);
    line->addWidget(conversionKeyBox_);
    line->addStretch(1);
    return row;
}

QString WelcomeWindow::choiceName(ConversionKey key) {
    switch (key) {
        case ConversionKey::doubleShift:
            return tr("Double Shift");
        case ConversionKey::pause:
            return tr("Pause/Break");
        case ConversionKey::scrollLock:
            return tr("Scroll Lock");
        case ConversionKey::rightControl:
            return tr("Right Ctrl", "a choice");
        case ConversionKey::doubleRightControl:
            return tr("Right Ctrl twice", "a choice");
    }
    return {};
}

void WelcomeWindow::showUses(ConversionKey key) {
    QString press;
    switch (key) {
        case ConversionKey::doubleShift:
            press = tr("Shift twice");
            break;
        case ConversionKey::pause:
            press = tr("Pause");
            break;
        case ConversionKey::scrollLock:
            press = tr("Scroll Lock");
            break;
        case ConversionKey::rightControl:
            press = tr("Right Ctrl", "in a sentence");
            break;
        case ConversionKey::doubleRightControl:
            press = tr("Right Ctrl twice", "in a sentence");
            break;
    }
    wordUse_->setText(tr("Press %1 to convert the last word to the other layout").arg(press));
    selectionUse_->setText(tr("Select text and press %1 to convert it").arg(press));
    if (key == ConversionKey::doubleShift) {
        phraseUse_->setText(tr("Hold one Shift and tap the other twice to convert all typed since Enter or a click"));
    } else if (key == ConversionKey::doubleRightControl) {
        phraseUse_->setText(tr("Hold Shift and press Right Ctrl twice to convert all typed since Enter or a click"));
    } else {
        phraseUse_->setText(tr("Press Shift+%1 to convert all typed since Enter or a click").arg(press));
    }
}

QGridLayout* WelcomeWindow::arranged(const std::vector<QWidget*>& controls) {
    // Two to a row where both fit beside each other, so that more settings find room; else one.
    constexpr int spacing = 16;
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(spacing);
    grid->setVerticalSpacing(10);
    const int room = (width - 2 * margin - spacing) / 2;
    int row = 0;
    for (std::size_t i = 0; i < controls.size(); ++row) {
        const bool pair = i + 1 < controls.size() && controls[i]->sizeHint().width() <= room &&
                          controls[i + 1]->sizeHint().width() <= room;
        if (pair) {
            grid->addWidget(controls[i], row, 0);
            grid->addWidget(controls[i + 1], row, 1);
            i += 2;
        } else {
            grid->addWidget(controls[i], row, 0, 1, 2);
            i += 1;
        }
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return grid;
}

void WelcomeWindow::launchAtStartChanged(bool on) {
    const bool done = on ? services_.loginItems.registerItem() : services_.loginItems.unregisterItem();
    if (done) return;
    // Set back without asking again: a failing request must not start a series of them.
    const QSignalBlocker quiet(launchAtStartBox_);
    launchAtStartBox_->setChecked(!on);
}

void WelcomeWindow::showSettings() {
    if (const auto key = services_.settings.conversionKey(); key != shownKey_) {
        const QSignalBlocker quietKey(conversionKeyBox_);
        conversionKeyBox_->setCurrentIndex(static_cast<int>(
            std::find(allConversionKeys.begin(), allConversionKeys.end(), key) - allConversionKeys.begin()));
        const bool first = !shownKey_;
        showUses(key);
        shownKey_ = key;
        // Another key's words may take another line.
        if (!first) emit heightChanged();
    }
    const QSignalBlocker quietSound(playSoundBox_);
    playSoundBox_->setChecked(services_.settings.playSoundOnSwitch());
    const QSignalBlocker quietConvert(autoConvertBox_);
    autoConvertBox_->setChecked(services_.settings.autoConvert());
    if (dontShowBox_) {
        const QSignalBlocker quietWelcome(dontShowBox_);
        dontShowBox_->setChecked(!services_.settings.showWelcomeOnLaunch());
    }
}

void WelcomeWindow::showPermission() {
    // Selections are read without it too, through the clipboard: its absence is no fault.
    permissionIcon_->setPixmap(markSymbol(accessibilityGranted_ ? Mark::good : Mark::note, devicePixelRatioF()));
    const bool changed = permissionNote_->isVisibleTo(this) == accessibilityGranted_;
    openSettingsButton_->setVisible(!accessibilityGranted_);
    permissionNote_->setVisible(!accessibilityGranted_);
    if (changed) emit heightChanged();
}

void WelcomeWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    startPolling();
}

void WelcomeWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    stopPolling();
}

void WelcomeWindow::startPolling() {
    stopPolling();
    // Invalidated when the window hides or goes.
    pollTimer_ = services_.runtime.scheduleTimer(pollInterval, true, [this] { poll(); });
}

void WelcomeWindow::stopPolling() {
    if (!pollTimer_) return;
    pollTimer_->invalidate();
    pollTimer_.reset();
}

void WelcomeWindow::poll() {
    const bool granted = services_.permission.isGranted();
    if (granted != accessibilityGranted_) {
        accessibilityGranted_ = granted;
        showPermission();
    }
    if (granted) stopPolling();
}

}  // namespace parlivox::ui
