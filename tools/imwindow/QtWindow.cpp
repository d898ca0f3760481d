// SPDX-License-Identifier: GPL-3.0-or-later
// A Qt text window for tests of the input method, the same on X11 and Wayland: what its fields
// hold goes to standard output, one line per change, and commands come on standard input, as
// for the GTK window (see GtkWindow.cpp): text, select, focus, quit; "ready", "text N TEXT",
// "ok"/"error", and "key 0xSYM" with the keysym of every key press a field receives. Options:
// --fields N (1), --password (field 0 takes one).

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

void say(const QByteArray& line) {
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

QByteArray escaped(const QString& text) {
    QByteArray out;
    for (const char c : text.toUtf8()) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

QString unescaped(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            ++i;
            out += text[i] == u'n' ? QChar(u'\n') : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

class Window : public QWidget {
public:
    Window(int fieldCount, bool password) {
        setWindowTitle(QStringLiteral("parlivox-imwindow"));
        resize(500, 120);
        auto* layout = new QVBoxLayout(this);
        for (int i = 0; i < fieldCount; ++i) {
            auto* field = new QLineEdit(this);
            if (i == 0 && password) field->setEchoMode(QLineEdit::Password);
            layout->addWidget(field);
            connect(field, &QLineEdit::textChanged, this,
                    [i](const QString& text) { say("text " + QByteArray::number(i) + " " + escaped(text)); });
            field->installEventFilter(this);
            fields_.push_back(field);
        }
        // The fields at the top, as in the GTK window: a click aimed there finds them.
        layout->addStretch();
        input_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(input_, &QSocketNotifier::activated, this, [this] { readInput(); });
        auto* announce = new QTimer(this);
        connect(announce, &QTimer::timeout, this, [this, announce] {
            if (!fields_.front()->hasFocus()) return;
            announce->stop();
            say("ready");
        });
        announce->start(10);
    }

    void start() {
        show();
        activateWindow();
        fields_.front()->setFocus();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // On xcb and Wayland a key's native virtual key is its keysym.
        if (event->type() == QEvent::KeyPress)
            say("key 0x" + QByteArray::number(static_cast<QKeyEvent*>(event)->nativeVirtualKey(), 16));
        return QWidget::eventFilter(watched, event);
    }

private:
    void readInput() {
        char buffer[4096];
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (count <= 0) {
            input_->setEnabled(false);
            QApplication::quit();
            return;
        }
        pending_.append(buffer, count);
        for (qsizetype end; (end = pending_.indexOf('\n')) >= 0;) {
            const QString line = QString::fromUtf8(pending_.left(end));
            pending_.remove(0, end + 1);
            run(line);
        }
    }

    void run(const QString& line) {
        const qsizetype space = line.indexOf(u' ');
        const QString command = line.left(space);
        const QString rest = space < 0 ? QString() : line.mid(space + 1);
        QLineEdit* field = fields_[focused_];
        if (command == u"text") {
            field->setText(unescaped(rest));
            field->end(false);
        } else if (command == u"select") {
            const auto numbers = rest.split(u' ');
            if (numbers.size() != 2) return say("error select START LEN");
            field->setSelection(numbers[0].toInt(), numbers[1].toInt());
        } else if (command == u"focus") {
            const int index = rest.toInt();
            if (index < 0 || index >= static_cast<int>(fields_.size())) return say("error no such field");
            focused_ = static_cast<std::size_t>(index);
            // Out and in again, so the input method hears it even for the field it had.
            fields_[focused_]->clearFocus();
            activateWindow();
            fields_[focused_]->setFocus();
        } else if (command == u"quit") {
            QApplication::quit();
        } else {
            return say("error unknown command: " + command.toUtf8());
        }
        say("ok");
    }

    std::vector<QLineEdit*> fields_;
    std::size_t focused_ = 0;
    QSocketNotifier* input_ = nullptr;
    QByteArray pending_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    int fieldCount = 1;
    bool password = false;
    const QStringList arguments = QApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == u"--password") password = true;
        if (arguments[i] == u"--fields" && i + 1 < arguments.size()) fieldCount = std::max(1, arguments[++i].toInt());
    }
    Window window(fieldCount, password);
    window.start();
    return QApplication::exec();
}
