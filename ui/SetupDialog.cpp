// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SetupDialog.h"

#include "ui/TextStyle.h"

#include <QCoreApplication>
#include <QStringList>
#include <QVBoxLayout>

namespace parlivox::ui {

namespace {

QString translated(const shell::SetupMessage& message) {
    return QString::fromStdString(message.shown([](const char* context, const char* text) {
        return QCoreApplication::translate(context, text).toStdString();
    }));
}

QString bulleted(const QStringList& lines) {
    QStringList shown;
    for (const auto& line : lines) shown << QStringLiteral("• ") + line;
    return shown.join(QLatin1Char('\n'));
}

QLabel* wrapped(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

SetupDialog::SetupDialog(shell::DesktopSetup& setup, QWidget* parent) : QDialog(parent), setup_(setup) {
    setWindowTitle(tr("Set Up fcitx5"));
    setFixedWidth(width);
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(12);
    stack->setContentsMargins(20, 20, 20, 20);
    introduction_ = wrapped(this);
    stack->addWidget(introduction_);
    changes_ = wrapped(this);
    changes_->setFont(TextStyle::subheadline());
    stack->addWidget(changes_);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    makeChanges_ = buttons_->addButton(tr("Make These Changes"), QDialogButtonBox::AcceptRole);
    connect(buttons_, &QDialogButtonBox::accepted, this, &SetupDialog::apply);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    stack->addWidget(buttons_);

    const auto plan = setup_.plan();
    const bool wayland = setup_.session().server == shell::DesktopSession::Server::wayland;
    const bool possible = shell::DesktopSetup::isPossible(plan);
    const auto desktop = QString::fromStdString(setup_.session().description());
    QString introduction =
        wayland ? tr("On %1 Parlivox works inside the input method fcitx5.").arg(desktop)
                : tr("On %1 Parlivox corrects every window by itself, and can work inside the input method fcitx5 "
                     "instead, for the applications that use it.")
                      .arg(desktop);
    introduction += QLatin1Char(' ');
    introduction += possible ? tr("The setup makes these changes and keeps a copy of every file it changes "
                                  "(parlivox --setup --undo puts them back):")
                             : tr("The setup changes nothing until every step can be made:");
    introduction_->setText(introduction);
    QStringList lines;
    for (const auto& line : plan) {
        if (line.state != shell::SetupStep::State::done) lines << translated(line.text);
    }
    changes_->setText(bulleted(lines));
    makeChanges_->setEnabled(possible && shell::DesktopSetup::hasWork(plan));
    makeChanges_->setDefault(makeChanges_->isEnabled());
    fit();
}

void SetupDialog::fit() { setFixedSize(width, layout()->totalHeightForWidth(width)); }

void SetupDialog::apply() {
    const auto outcome = setup_.apply();
    QStringList lines;
    for (const auto& line : outcome.lines) lines << translated(line);
    introduction_->setText(outcome.succeeded ? tr("fcitx5 is set up.") : tr("The setup did not succeed."));
    changes_->setText(bulleted(lines));
    buttons_->clear();
    makeChanges_ = nullptr;
    buttons_->addButton(QDialogButtonBox::Close);
    fit();
    emit applied();
}

}  // namespace parlivox::ui
