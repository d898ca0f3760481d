// SPDX-License-Identifier: GPL-3.0-or-later
// A text window for tests of programs that edit text in other applications: one focused field
// whose text, caret and selection are published on the window's own X properties after every
// change, driven through commands on standard input, one per line:
//   text TEXT          the whole text (\n, \t and \\ are escapes), caret at the end
//   text-repeat N TEXT the text N times over, caret at the end
//   select START LEN   select, in UTF-16 units
//   caret POS          move the caret, in UTF-16 units
//   focus              bring the window forward and focus the field
//   clipboard-set-rich rich content on the clipboard: plain text, HTML, a PNG image, a file list
//   clipboard-set-text TEXT
//   clipboard-dump     "format MIME SIZE FNV1A64" for each format another client would read
//   clipboard-text     the clipboard's text, as "text TEXT" (LineEscapes.h), or "none"
//   clipboard-clear    empties the clipboard, as a password manager does after a while
//   clipboard-clear-after MS   the same MS ms later
//   clipboard-keep-filled      from now on puts the last text back whenever the clipboard is
//                      left empty, as clipboard managers do that never let it be empty
//   freeze MS          answer, then handle nothing (X events, AT-SPI requests, commands) for MS ms
//   freeze-on-paste MS the same when the next Ctrl+V comes, before it pastes: busy just then
//   grab               hold the keyboard as a screen locker does; answers "ok grab STATUS" (0: held)
//   ungrab             let it go
//   quit
// Each command is answered by one line starting "ok" or "error". The window also quits when its
// standard input ends. With --no-accessibility it stays off AT-SPI whatever the desktop says.

#include "backends/x11/Xcb.h"
#include "tools/imwindow/LineEscapes.h"

#include <QtGui/qguiapplication_platform.h>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCommandLineParser>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

void say(const QByteArray& line) {
    const QByteArray bytes = line + '\n';
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            write(STDOUT_FILENO, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        done += written;
    }
}

QString unescaped(const QString& text) {
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\' || i + 1 == text.size()) {
            result += text[i];
            continue;
        }
        const QChar next = text[++i];
        result += next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next;
    }
    return result;
}

QByteArray fnv1a(const QByteArray& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ull;
    }
    return QByteArray::number(static_cast<qulonglong>(hash), 16).rightJustified(16, '0');
}

/// One "format" line per format, in the order the data lists them. Qt lists the targets of the X
/// selection protocol among the formats of another client's data; they are no content.
int describeFormats(const QMimeData& data) {
    static const QStringList protocolTargets{"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS"};
    int count = 0;
    for (const QString& format : data.formats()) {
        if (protocolTargets.contains(format)) continue;
        const QByteArray bytes = data.data(format);
        say("format " + format.toUtf8() + ' ' + QByteArray::number(bytes.size()) + ' ' + fnv1a(bytes));
        ++count;
    }
    return count;
}

constexpr qsizetype maxFreeze = 600000;

bool hasArgument(int argc, char** argv, const char* argument) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], argument) == 0) return true;
    }
    return false;
}

class TestWindow : public QWidget {
public:
    enum class Field { line, multiline, password };

    TestWindow(Field field, const QString& title, const QString& text) {
        setWindowTitle(title);
        resize(600, 200);
        auto* layout = new QVBoxLayout(this);
        if (field == Field::multiline) {
            plain_ = new QPlainTextEdit(this);
            layout->addWidget(plain_);
            plain_->installEventFilter(this);
            connect(plain_, &QPlainTextEdit::textChanged, this, &TestWindow::publish);
            connect(plain_, &QPlainTextEdit::cursorPositionChanged, this, &TestWindow::publish);
            connect(plain_, &QPlainTextEdit::selectionChanged, this, &TestWindow::publish);
        } else {
            line_ = new QLineEdit(this);
            if (field == Field::password) line_->setEchoMode(QLineEdit::Password);
            layout->addWidget(line_);
            line_->installEventFilter(this);
            connect(line_, &QLineEdit::textChanged, this, &TestWindow::publish);
            connect(line_, &QLineEdit::cursorPositionChanged, this, &TestWindow::publish);
            connect(line_, &QLineEdit::selectionChanged, this, &TestWindow::publish);
        }
        setText(text);

        connection_ = qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        textAtom_ = atom("_PARLIVOX_TEXT");
        cursorAtom_ = atom("_PARLIVOX_CURSOR");
        utf8Atom_ = atom("UTF8_STRING");

        input_ = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        connect(input_.get(), &QSocketNotifier::activated, this, &TestWindow::readInput);
        connect(qApp, &QApplication::focusChanged, this, [this] { announceWhenFocused(); });
    }

    void start() {
        winId();  // the X window exists from here on, so its properties can be set
        publish();
        show();
        focusField();
        announceWhenFocused();
    }

private:
    QWidget* field() const { return line_ ? static_cast<QWidget*>(line_) : plain_; }

    QString text() const { return line_ ? line_->text() : plain_->toPlainText(); }

    void setText(const QString& text) {
        if (line_) {
            line_->setText(text);
            line_->end(false);
        } else {
            plain_->setPlainText(text);
            plain_->moveCursor(QTextCursor::End);
        }
    }

    /// Caret, selection start and selection length; with nothing selected the selection starts at the caret.
    std::array<qsizetype, 3> cursor() const {
        if (line_) {
            if (!line_->hasSelectedText()) return {line_->cursorPosition(), line_->cursorPosition(), 0};
            return {line_->cursorPosition(), line_->selectionStart(), line_->selectionLength()};
        }
        const QTextCursor cursor = plain_->textCursor();
        return {cursor.position(), cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
    }

    bool select(qsizetype start, qsizetype length) {
        if (start < 0 || length < 0 || start + length > text().size()) return false;
        if (line_) {
            line_->setSelection(static_cast<int>(start), static_cast<int>(length));
        } else {
            QTextCursor cursor = plain_->textCursor();
            cursor.setPosition(static_cast<int>(start));
            cursor.setPosition(static_cast<int>(start + length), QTextCursor::KeepAnchor);
            plain_->setTextCursor(cursor);
        }
        return true;
    }

    bool moveCaret(qsizetype position) {
        if (position < 0 || position > text().size()) return false;
        if (line_) {
            line_->deselect();
            line_->setCursorPosition(static_cast<int>(position));
        } else {
            QTextCursor cursor = plain_->textCursor();
            cursor.setPosition(static_cast<int>(position));
            plain_->setTextCursor(cursor);
        }
        return true;
    }

    void focusField() {
        activateWindow();
        raise();
        field()->setFocus();
    }

    void announceWhenFocused() {
        if (announced_ || !field()->hasFocus()) return;
        announced_ = true;
        settle();
        say("window 0x" + QByteArray::number(static_cast<qulonglong>(winId()), 16));
    }

    xcb_atom_t atom(const char* name) {
        const auto cookie = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(qstrlen(name)), name);
        const auto reply = parlivox::x11::own(xcb_intern_atom_reply(connection_, cookie, nullptr));
        if (!reply) qFatal("cannot intern %s", name);
        return reply->atom;
    }

    void publish() {
        if (!connection_ || !testAttribute(Qt::WA_WState_Created)) return;
        const QByteArray text = this->text().toUtf8();
        const auto [caret, start, length] = cursor();
        const QByteArray position =
            QByteArray::number(caret) + ' ' + QByteArray::number(start) + ' ' + QByteArray::number(length);
        const auto window = static_cast<xcb_window_t>(winId());
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, textAtom_, utf8Atom_, 8,
                            static_cast<std::uint32_t>(text.size()), text.constData());
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, cursorAtom_, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(position.size()), position.constData());
        xcb_flush(connection_);
    }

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

    /// Waits until the server has applied this window's property changes, so that whoever reads
    /// the answer next finds them in place.
    void settle() {
        const auto reply =
            parlivox::x11::own(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    void answer(const QByteArray& line) {
        settle();
        say(line);
    }

    void run(const QString& line) {
        const qsizetype space = line.indexOf(u' ');
        const QString command = line.left(space);
        const QString argument = space < 0 ? QString() : line.mid(space + 1);
        const QStringList numbers = argument.split(u' ', Qt::SkipEmptyParts);
        // Every number a command takes, all valid and none more: else the command answers an error.
        bool valid = true;
        const auto number = [&](qsizetype index, qsizetype count) -> qsizetype {
            bool ok = false;
            const qsizetype value = index < numbers.size() ? numbers[index].toLongLong(&ok) : 0;
            valid = valid && ok && numbers.size() == count;
            return value;
        };
        if (command == u"text") {
            setText(unescaped(argument));
            answer("ok text");
        } else if (command == u"text-repeat") {
            // A long text without sending it: "text-repeat COUNT PIECE".
            const qsizetype space = argument.indexOf(u' ');
            bool ok = false;
            const qsizetype count = argument.left(space).toLongLong(&ok);
            if (!ok || space < 0 || count < 0 || count > 10'000'000) {
                answer("error text-repeat: bad count");
                return;
            }
            setText(unescaped(argument.mid(space + 1)).repeated(count));
            answer("ok text-repeat");
        } else if (command == u"select") {
            const qsizetype start = number(0, 2);
            const qsizetype length = number(1, 2);
            answer(valid && select(start, length) ? "ok select" : "error select: bad range");
        } else if (command == u"caret") {
            const qsizetype position = number(0, 1);
            answer(valid && moveCaret(position) ? "ok caret" : "error caret: bad position");
        } else if (command == u"focus") {
            focusField();
            answer("ok focus");
        } else if (command == u"clipboard-set-rich") {
            answer("ok clipboard-set-rich " + QByteArray::number(setRichClipboard()));
        } else if (command == u"clipboard-set-text") {
            QGuiApplication::clipboard()->setText(unescaped(argument));
            answer("ok clipboard-set-text");
        } else if (command == u"clipboard-dump") {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            answer("ok clipboard-dump " + QByteArray::number(data ? describeFormats(*data) : 0));
        } else if (command == u"clipboard-text") {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            if (data && data->hasText()) {
                answer("text " + QByteArray::fromStdString(parlivox::imwindow::escaped(data->text().toStdString())));
            } else {
                answer("none");
            }
            answer("ok clipboard-text");
        } else if (command == u"clipboard-clear") {
            QGuiApplication::clipboard()->clear();
            answer("ok clipboard-clear");
        } else if (command == u"clipboard-clear-after") {
            const qsizetype milliseconds = number(0, 1);
            if (!valid || milliseconds < 0) {
                answer("error clipboard-clear-after: bad duration");
                return;
            }
            QTimer::singleShot(static_cast<int>(milliseconds), this, [] { QGuiApplication::clipboard()->clear(); });
            answer("ok clipboard-clear-after");
        } else if (command == u"clipboard-keep-filled") {
            keepClipboardFilled();
            answer("ok clipboard-keep-filled");
        } else if (command == u"freeze-on-paste") {
            const qsizetype milliseconds = number(0, 1);
            if (!valid || milliseconds < 0 || milliseconds > maxFreeze) {
                answer("error freeze-on-paste: bad duration");
                return;
            }
            freezeOnPaste_ = milliseconds;
            answer("ok freeze-on-paste");
        } else if (command == u"freeze") {
            const qsizetype milliseconds = number(0, 1);
            if (!valid || milliseconds < 0 || milliseconds > maxFreeze) {
                answer("error freeze: bad duration");
                return;
            }
            answer("ok freeze");
            // The event loop stops here, as in a program that hangs: X events and AT-SPI requests wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        } else if (command == u"grab") {
            const int status = grabKeyboard();
            answer(status < 0 ? QByteArray("error grab: no reply") : "ok grab " + QByteArray::number(status));
        } else if (command == u"ungrab") {
            ungrabKeyboard();
            answer("ok ungrab");
        } else if (command == u"quit") {
            answer("ok quit");
            QApplication::quit();
        } else {
            answer("error unknown command: " + command.toUtf8());
        }
    }

    /// Holds the keyboard as a screen locker or a password prompt does. The grab window is one of
    /// its own that Qt knows nothing of: keys grabbed on the Qt window would still reach the field.
    /// The X grab status (0 when held), or -1 without a reply.
    int grabKeyboard() {
        if (grabWindow_ == XCB_NONE) {
            const auto geometry = parlivox::x11::own(xcb_get_geometry_reply(
                connection_, xcb_get_geometry(connection_, static_cast<xcb_window_t>(winId())), nullptr));
            if (!geometry) return -1;
            grabWindow_ = xcb_generate_id(connection_);
            // Out of sight and unmanaged; mapped, since only a viewable window can hold a grab.
            const std::uint32_t overrideRedirect = 1;
            xcb_create_window(connection_, XCB_COPY_FROM_PARENT, grabWindow_, geometry->root, -1, -1, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                              &overrideRedirect);
            xcb_map_window(connection_, grabWindow_);
        }
        const auto reply = parlivox::x11::own(xcb_grab_keyboard_reply(
            connection_,
            xcb_grab_keyboard(connection_, 0, grabWindow_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr));
        return reply ? reply->status : -1;
    }

    void ungrabKeyboard() {
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        if (grabWindow_ != XCB_NONE) xcb_destroy_window(connection_, grabWindow_);
        grabWindow_ = XCB_NONE;
        xcb_flush(connection_);
    }

    void keepClipboardFilled() {
        auto* clipboard = QGuiApplication::clipboard();
        if (const QMimeData* data = clipboard->mimeData(); data && !data->text().isEmpty()) keptText_ = data->text();
        connect(clipboard, &QClipboard::dataChanged, this, [this, clipboard] {
            const QMimeData* data = clipboard->mimeData();
            const QString text = data ? data->text() : QString();
            if (!text.isEmpty()) {
                keptText_ = text;
            } else if (!keptText_.isEmpty()) {
                clipboard->setText(keptText_);
            }
        });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (freezeOnPaste_ > 0 && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::exchange(freezeOnPaste_, 0)));
        }
        return QWidget::eventFilter(watched, event);
    }

    /// Puts the rich content on the clipboard and describes it, as a reader should find it.
    int setRichClipboard() {
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");

        auto data = std::make_unique<QMimeData>();
        data->setText(QStringLiteral("rich text"));
        data->setHtml(QStringLiteral("<b>rich</b> text"));
        data->setImageData(image);
        // Explicit bytes: other clients then read this very PNG, not one encoded on request.
        data->setData(QStringLiteral("image/png"), png);
        data->setData(QStringLiteral("text/uri-list"), "file:///tmp/a.txt\r\n");
        const int count = describeFormats(*data);
        QGuiApplication::clipboard()->setMimeData(data.release());
        return count;
    }

    QLineEdit* line_ = nullptr;
    QPlainTextEdit* plain_ = nullptr;
    std::unique_ptr<QSocketNotifier> input_;
    QByteArray pending_;
    bool announced_ = false;
    xcb_connection_t* connection_ = nullptr;
    xcb_atom_t textAtom_ = XCB_NONE;
    xcb_atom_t cursorAtom_ = XCB_NONE;
    xcb_atom_t utf8Atom_ = XCB_NONE;
    xcb_window_t grabWindow_ = XCB_NONE;
    QString keptText_;  // what keeps the clipboard filled
    qsizetype freezeOnPaste_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // Qt connects to the accessibility bus when the session bus leads it there; without a session
    // bus it looks nowhere else, not even at the address on the root window (AT_SPI_BUS). Decided
    // before Qt starts, as Qt reads these once.
    if (hasArgument(argc, argv, "--no-accessibility")) {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
        unsetenv("AT_SPI_BUS_ADDRESS");
        unsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    }
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("A text window that shows its text, caret and selection on X properties.");
    parser.addHelpOption();
    const QCommandLineOption title("title", "The window title.", "title", "Parlivox test window");
    const QCommandLineOption text("text", "The field's initial text.", "text");
    const QCommandLineOption multiline("multiline", "A multi-line plain text field.");
    const QCommandLineOption password("password", "A password field.");
    const QCommandLineOption noAccessibility("no-accessibility", "Stay off AT-SPI.");
    parser.addOptions({title, text, multiline, password, noAccessibility});
    parser.process(application);
    if (!application.nativeInterface<QNativeInterface::QX11Application>()) {
        std::fputs("parlivox-testwindow needs the xcb platform (QT_QPA_PLATFORM=xcb)\n", stderr);
        return 2;
    }

    const auto field = parser.isSet(multiline)  ? TestWindow::Field::multiline
                       : parser.isSet(password) ? TestWindow::Field::password
                                                : TestWindow::Field::line;
    TestWindow window(field, parser.value(title), parser.value(text));
    window.start();
    return application.exec();
}
