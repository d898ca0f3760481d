#include "ui/WelcomeWindow.h"

#include "ui/AppIcon.h"
#include "ui/TextStyle.h"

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
    return permissions;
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
    const int size = title3Size();
    permissionIcon_->setPixmap(
        accessibilityGranted_
            ? Symbols::pixmap(Symbols::Symbol::checkmarkCircleFill, size, QColor(0x34, 0xc7, 0x59), devicePixelRatioF())
            : Symbols::pixmap(Symbols::Symbol::xmarkCircleFill, size, QColor(0xff, 0x3b, 0x30), devicePixelRatioF()));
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
