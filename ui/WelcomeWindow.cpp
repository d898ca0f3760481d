#include "ui/WelcomeWindow.h"

#include "ui/AppIcon.h"
#include "ui/TextStyle.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace parlivox::ui {

namespace {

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

QPixmap statusSymbol(bool good, qreal ratio) {
    const int size = title3Size();
    return good ? Symbols::pixmap(Symbols::Symbol::checkmarkCircleFill, size, QColor(0x34, 0xc7, 0x59), ratio)
                : Symbols::pixmap(Symbols::Symbol::xmarkCircleFill, size, QColor(0xff, 0x3b, 0x30), ratio);
}

QString translated(const shell::SetupMessage& message) {
    return QString::fromStdString(message.shown([](const char* context, const char* text) {
        return QCoreApplication::translate(context, text).toStdString();
    }));
}

}  // namespace

WelcomeWindow::WelcomeWindow(Services services, bool showDontShowCheckbox, QWidget* parent)
    : QWidget(parent), services_(services), accessibilityGranted_(services.permission.isGranted()) {
    setFixedWidth(width);
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(20);
    stack->setContentsMargins(24, 24, 24, 24);

    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcon::icon().pixmap(QSize(80, 80), devicePixelRatioF()));
    icon->setFixedSize(80, 80);
    icon->setAlignment(Qt::AlignCenter);
    stack->addWidget(icon, 0, Qt::AlignHCenter);
    stack->addWidget(label(QStringLiteral("Parlivox"), TextStyle::title(), this), 0, Qt::AlignHCenter);
    stack->addWidget(secondaryLabel(tr("Manual keyboard layout switcher"), TextStyle::subheadline(), this), 0,
                     Qt::AlignHCenter);
    stack->addWidget(divider(this));

    auto* uses = section(tr("What it does"), 12, this);
    uses->addWidget(useCaseRow(Symbols::Symbol::arrowLeftArrowRight, tr("Convert last typed word"),
                               tr("Press Shift twice to convert the last word to the other layout")));
    uses->addWidget(useCaseRow(Symbols::Symbol::textCursor, tr("Convert selected text"),
                               tr("Select text and press Shift twice to convert it")));
    stack->addLayout(uses);
    stack->addWidget(divider(this));
    stack->addLayout(permissionsSection());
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
    showSettings();
    showPermission();
    settingsObserver_ = services_.settings.addObserver([this] { showSettings(); });
}

WelcomeWindow::~WelcomeWindow() { stopPolling(); }

QWidget* WelcomeWindow::useCaseRow(Symbols::Symbol symbol, const QString& title, const QString& description) {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    line->setAlignment(Qt::AlignTop);

    auto* icon = new QLabel(row);
    const int size = QFontMetrics(TextStyle::body()).height() + 4;
    icon->setPixmap(Symbols::pixmap(symbol, size, palette().color(QPalette::Highlight), devicePixelRatioF()));
    icon->setFixedWidth(24);
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    line->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(title, TextStyle::bodyMedium(), row));
    auto* explained = secondaryLabel(description, TextStyle::caption(), row);
    explained->setWordWrap(true);
    texts->addWidget(explained);
    line->addLayout(texts, 1);
    return row;
}

QLayout* WelcomeWindow::permissionsSection() {
    auto* permissions = section(tr("Permissions"), 10, this);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    permissionIcon_ = new QLabel(this);
    permissionIcon_->setFixedSize(title3Size(), title3Size());
    row->addWidget(permissionIcon_, 0, Qt::AlignVCenter);
    row->addWidget(label(tr("Accessibility"), TextStyle::body(), this), 0, Qt::AlignVCenter);
    row->addStretch(1);
    openSettingsButton_ = new QPushButton(tr("Open System Settings"), this);
    openSettingsButton_->setFont(TextStyle::subheadline());
    // The label is the one the program has everywhere; on Linux the button does something else.
    openSettingsButton_->setToolTip(
        tr("Turns on the desktop's accessibility bus, through which Parlivox reads selected text. Applications "
           "started after that show their text to it."));
    connect(openSettingsButton_, &QPushButton::clicked, this, [this] { services_.permission.openSettings(); });
    row->addWidget(openSettingsButton_, 0, Qt::AlignVCenter);
    permissions->addLayout(row);
    addSetupRow(*permissions);
    return permissions;
}

void WelcomeWindow::addSetupRow(QVBoxLayout& section) {
    auto* setup = services_.desktopSetup;
    // On X11 without fcitx5 the program needs nothing of it: the window stays as it always was.
    if (!setup || (!setup->fcitxInstalled() && setup->session().server != shell::DesktopSession::Server::wayland))
        return;
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    setupIcon_ = new QLabel(this);
    setupIcon_->setFixedSize(title3Size(), title3Size());
    row->addWidget(setupIcon_, 0, Qt::AlignVCenter);
    row->addWidget(label(tr("Input Method"), TextStyle::body(), this), 0, Qt::AlignVCenter);
    row->addStretch(1);
    setupButton_ = new QPushButton(tr("Set Up fcitx5"), this);
    setupButton_->setFont(TextStyle::subheadline());
    connect(setupButton_, &QPushButton::clicked, this, [this] { setUp(); });
    row->addWidget(setupButton_, 0, Qt::AlignVCenter);
    section.addLayout(row);
    setupDetails_ = secondaryLabel({}, TextStyle::caption(), this);
    setupDetails_->setWordWrap(true);
    section.addWidget(setupDetails_);
    addonState_ = secondaryLabel({}, TextStyle::caption(), this);
    addonState_->setWordWrap(true);
    section.addWidget(addonState_);
    showSetup(setup->plan());
    showAddon();
    if (services_.addon) {
        addonObserver_ = services_.addon->addPresenceObserver([this] {
            showAddon();
            fitHeight();
        });
    }
}

void WelcomeWindow::showAddon() {
    const bool active = services_.addon && services_.addon->isPresent();
    const bool wayland = services_.desktopSetup->session().server == shell::DesktopSession::Server::wayland;
    if (active) {
        addonState_->setText(
            tr("The Parlivox addon of fcitx5 is active: it corrects what you type, and this "
               "program shows its settings and its log."));
    } else if (wayland) {
        addonState_->setText(
            tr("The Parlivox addon of fcitx5 is not running, so only X11 windows (XWayland) are "
               "corrected. Set up fcitx5 here or with parlivox --setup, then log in again."));
    }
    addonState_->setVisible(active || wayland);
}

void WelcomeWindow::fitHeight() {
    if (auto* top = window(); top != this) top->setFixedSize(width, heightForWidth(width));
}

void WelcomeWindow::showSetup(const std::vector<shell::DesktopSetup::Line>& plan) {
    const bool complete = shell::DesktopSetup::isComplete(plan);
    const bool wayland = services_.desktopSetup->session().server == shell::DesktopSession::Server::wayland;
    // On X11 the program corrects every window by itself: fcitx5 is a choice there, nothing lacking.
    setupIcon_->setPixmap(complete || wayland ? statusSymbol(complete, devicePixelRatioF())
                                              : Symbols::pixmap(Symbols::Symbol::infoCircleFill, title3Size(),
                                                                QColor(0x8e, 0x8e, 0x93), devicePixelRatioF()));
    const bool work = shell::DesktopSetup::hasWork(plan);
    setupButton_->setVisible(work);
    // Pressing the button is the consent: what it would change is there to read beside it.
    QStringList lines;
    if (work) {
        const auto desktop = QString::fromStdString(services_.desktopSetup->session().description());
        lines << (wayland ? tr("On %1 Parlivox works inside the input method fcitx5. The button makes these changes "
                               "and keeps a copy of every file it changes (parlivox --setup --undo puts them back):")
                                .arg(desktop)
                          : tr("On %1 Parlivox corrects every window by itself, and can work inside the input "
                               "method fcitx5 instead, for the applications that use it. The button makes these "
                               "changes and keeps a copy of every file it changes (parlivox --setup --undo puts "
                               "them back):")
                                .arg(desktop));
    }
    for (const auto& line : plan) {
        if (line.state != shell::SetupStep::State::done) lines << QStringLiteral("• ") + translated(line.text);
    }
    setupDetails_->setText(lines.join(QLatin1Char('\n')));
    setupDetails_->setVisible(!lines.isEmpty());
}

void WelcomeWindow::setUp() {
    const auto outcome = services_.desktopSetup->apply();
    const auto plan = services_.desktopSetup->plan();
    showSetup(plan);
    QStringList lines;
    for (const auto& line : outcome.lines) lines << translated(line);
    setupDetails_->setText(lines.join(QLatin1Char('\n')));
    setupDetails_->setVisible(true);
    fitHeight();
}

QLayout* WelcomeWindow::settingsSection() {
    auto* settings = section(tr("Settings"), 16, this);
    launchAtStartBox_ = new QCheckBox(tr("Launch at Start"), this);
    launchAtStartBox_->setChecked(services_.loginItems.status() == platform::LoginItemStatus::enabled);
    connect(launchAtStartBox_, &QCheckBox::toggled, this, &WelcomeWindow::launchAtStartChanged);
    settings->addWidget(launchAtStartBox_);
    playSoundBox_ = new QCheckBox(tr("Play Sound on Switch"), this);
    connect(playSoundBox_, &QCheckBox::toggled, this,
            [this](bool play) { services_.settings.setPlaySoundOnSwitch(play); });
    settings->addWidget(playSoundBox_);
    return settings;
}

void WelcomeWindow::launchAtStartChanged(bool on) {
    const bool done = on ? services_.loginItems.registerItem() : services_.loginItems.unregisterItem();
    if (done) return;
    // Set back without asking again: a failing request must not start a series of them.
    const QSignalBlocker quiet(launchAtStartBox_);
    launchAtStartBox_->setChecked(!on);
}

void WelcomeWindow::showSettings() {
    const QSignalBlocker quietSound(playSoundBox_);
    playSoundBox_->setChecked(services_.settings.playSoundOnSwitch());
    if (dontShowBox_) {
        const QSignalBlocker quietWelcome(dontShowBox_);
        dontShowBox_->setChecked(!services_.settings.showWelcomeOnLaunch());
    }
}

void WelcomeWindow::showPermission() {
    permissionIcon_->setPixmap(statusSymbol(accessibilityGranted_, devicePixelRatioF()));
    openSettingsButton_->setVisible(!accessibilityGranted_);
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
