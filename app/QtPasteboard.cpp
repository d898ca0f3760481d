// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QtPasteboard.h"

#include <QtGui/qguiapplication_platform.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QList>
#include <QMimeData>
#include <QPair>
#include <QStringList>

#include <xcb/xcb.h>

namespace parlivox::app {

namespace {

const QString plainText = QStringLiteral("text/plain");
const QString plainTextUtf8 = QStringLiteral("text/plain;charset=utf-8");

QClipboard* clipboard() {
    // The clipboard goes with the application; asking for it without one only draws a warning.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
    return QGuiApplication::clipboard();
}

const QMimeData* currentData() {
    auto* board = clipboard();
    return board ? board->mimeData(QClipboard::Clipboard) : nullptr;
}

bool isPlainText(const QString& format) {
    return format == plainText || format.startsWith(plainText + QLatin1Char(';'));
}

// Types that Qt lists but whose bytes would not bring the contents back:
// - "application/x-qt-image" is Qt's own view of the image/* types; it reads as a QImage, not
//   bytes, and the image/* types it comes from are saved themselves;
// - "BITMAP" is an X owner's BITMAP target, which holds a server drawable, not an image file;
// - the selection protocol's own targets hold no content: they answer with atoms of this server or
//   ask the owner to act (DELETE, INSERT_*); Qt answers them itself for what we own.
// Asking for them at all is what must be avoided, so they go by name.
bool isRestorable(const QString& format) {
    static const QStringList unrestorable{
        QStringLiteral("application/x-qt-image"),
        QStringLiteral("BITMAP"),
        QStringLiteral("TARGETS"),
        QStringLiteral("MULTIPLE"),
        QStringLiteral("TIMESTAMP"),
        QStringLiteral("SAVE_TARGETS"),
        QStringLiteral("DELETE"),
        QStringLiteral("INSERT_SELECTION"),
        QStringLiteral("INSERT_PROPERTY"),
    };
    return !unrestorable.contains(format);
}

// Qt reads an X owner's PIXMAP target as "image/ppm": from a Qt owner that is a real PPM file,
// from others a server pixmap id, useless once that owner frees it.
bool holdsContent(const QString& format, const QByteArray& bytes) {
    if (format != QLatin1String("image/ppm")) return true;
    return bytes.startsWith("P3") || bytes.startsWith("P6");
}

/// Every type of `data` that can be put back, with its bytes.
QList<QPair<QString, QByteArray>> restorableContents(const QMimeData& data) {
    QList<QPair<QString, QByteArray>> kept;
    for (const QString& format : data.formats()) {
        if (!isRestorable(format)) continue;
        QByteArray bytes = data.data(format);
        if (holdsContent(format, bytes)) kept.append({format, std::move(bytes)});
    }
    return kept;
}

}  // namespace

/// Mime data that hands out exactly the bytes it was given. QMimeData itself parses a
/// text/uri-list into URLs and writes it back its own way (CRLF line ends, comments made URLs).
class QtPasteboard::ExactMimeData final : public QMimeData {
public:
    explicit ExactMimeData(std::shared_ptr<Counts> counts) : counts_(std::move(counts)) {}

    void add(const QString& format, const QByteArray& bytes) {
        if (!formats_.contains(format)) formats_.append(format);
        bytes_.insert(format, bytes);
    }

    QStringList formats() const override { return formats_; }
    bool hasFormat(const QString& format) const override { return bytes_.contains(format); }

protected:
    QVariant retrieveData(const QString& format, QMetaType) const override {
        auto found = bytes_.constFind(format);
        if (found == bytes_.constEnd()) return QVariant();
        if (!counts_->readingOurselves) ++counts_->reads;
        return QVariant(*found);
    }

private:
    std::shared_ptr<Counts> counts_;
    QStringList formats_;
    QHash<QString, QByteArray> bytes_;
};

QtPasteboard::QtPasteboard() : context_(std::make_unique<QObject>()) {
    if (auto* board = clipboard()) {
        QObject::connect(board, &QClipboard::dataChanged, context_.get(), [counts = counts_] { ++counts->changes; });
    }
}

QtPasteboard::~QtPasteboard() = default;

std::uint32_t QtPasteboard::x11Client() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return 0;
    return xcb_get_setup(x11->connection())->resource_id_base;
}

template <typename Read>
auto QtPasteboard::readOurselves(Read&& read) {
    counts_->readingOurselves = true;
    auto result = read();
    counts_->readingOurselves = false;
    return result;
}

std::optional<std::string> QtPasteboard::string() {
    return readOurselves([]() -> std::optional<std::string> {
        const QMimeData* data = currentData();
        // The two names QMimeData::text() reads; a file list alone is not text.
        if (!data || !(data->hasFormat(plainText) || data->hasFormat(plainTextUtf8))) return std::nullopt;
        return data->text().toStdString();
    });
}

void QtPasteboard::clearContents() {
    // Owned with nothing on it rather than given up: some clipboard managers fill a clipboard
    // nobody owns with what it held before.
    if (auto* board = clipboard()) board->setMimeData(new ExactMimeData(counts_));
}

void QtPasteboard::setString(const std::string& text) {
    auto* board = clipboard();
    if (!board) return;
    auto* data = new ExactMimeData(counts_);
    // After clearContents(), as the engine does it, nothing is left to keep; otherwise every other
    // type stays, each plain-text variant giving way to the new text.
    readOurselves([&] {
        if (const QMimeData* current = board->mimeData(QClipboard::Clipboard)) {
            for (const auto& [format, bytes] : restorableContents(*current)) {
                if (!isPlainText(format)) data->add(format, bytes);
            }
        }
        return 0;
    });
    data->add(plainText, QByteArray::fromStdString(text));
    board->setMimeData(data);
}

platform::Pasteboard::Contents QtPasteboard::contents() {
    return readOurselves([] {
        Contents saved;
        const QMimeData* data = currentData();
        if (!data) return saved;
        for (const auto& [format, bytes] : restorableContents(*data)) saved[format.toStdString()] = bytes.toStdString();
        return saved;
    });
}

void QtPasteboard::setContents(const Contents& contents) {
    auto* board = clipboard();
    if (!board) return;
    auto* data = new ExactMimeData(counts_);
    for (const auto& [format, bytes] : contents) {
        data->add(QString::fromStdString(format), QByteArray::fromStdString(bytes));
    }
    board->setMimeData(data);
}

}  // namespace parlivox::app
