// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QtPasteboard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <optional>
#include <string>

namespace parlivox::app {
namespace {

// The offscreen platform keeps the clipboard in this process; crossing to other X clients is
// the end-to-end tests' part.

QClipboard& clipboard() { return *QGuiApplication::clipboard(); }

// A PNG signature and a header chunk: bytes that are not text and contain a NUL.
const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

TEST(QtPasteboard, PlainTextRoundTrip) {
    QtPasteboard pasteboard;
    for (const std::string text : {"hello", "привет, мир", "line one\nline two", ""}) {
        pasteboard.clearContents();
        pasteboard.setString(text);
        EXPECT_EQ(pasteboard.string(), std::optional<std::string>(text)) << text;
        EXPECT_EQ(clipboard().text().toStdString(), text) << "what Qt itself reads";
    }
}

TEST(QtPasteboard, EveryTypeComesBackByteForByte) {
    QtPasteboard pasteboard;
    // What a Qt application puts there when it copies text with its formatting, a picture and files.
    auto* copied = new QMimeData;
    copied->setText(QStringLiteral("Привет"));
    copied->setHtml(QStringLiteral("<b>Привет</b>"));
    copied->setData(QStringLiteral("image/png"), QByteArray(png.data(), static_cast<qsizetype>(png.size())));
    copied->setUrls({QUrl(QStringLiteral("file:///home/u/a.txt")), QUrl(QStringLiteral("file:///home/u/b c.png"))});
    clipboard().setMimeData(copied);

    const auto saved = pasteboard.contents();
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved.at("text/plain"), "Привет");
    EXPECT_EQ(saved.at("text/html"), "<b>Привет</b>");
    EXPECT_EQ(saved.at("image/png"), png);
    EXPECT_THAT(saved.at("text/uri-list"), ::testing::HasSubstr("file:///home/u/b%20c.png"));

    pasteboard.clearContents();
    pasteboard.setString("ghbdtn");
    EXPECT_EQ(pasteboard.contents(), (platform::Pasteboard::Contents{{"text/plain", "ghbdtn"}}));

    pasteboard.setContents(saved);
    EXPECT_EQ(pasteboard.contents(), saved);
    EXPECT_EQ(pasteboard.string(), "Привет");
    const QMimeData* restored = clipboard().mimeData();
    EXPECT_EQ(restored->html().toStdString(), "<b>Привет</b>") << "Qt readers see the types they know";
    EXPECT_EQ(restored->urls().size(), 2);
}

TEST(QtPasteboard, BytesThatQtWouldRewriteComeBackAsGiven) {
    QtPasteboard pasteboard;
    // As another program may offer them: QMimeData would turn LF into CRLF in a file list, escape
    // its comment and decode the text through a QString.
    const platform::Pasteboard::Contents saved{
        {"text/uri-list", "file:///home/u/a.txt\n# picked\nfile:///home/u/b%20c.png\n"},
        {"text/plain", std::string("not \xff UTF-8\0tail", 16)},
        {"application/x-custom", std::string("\0\1\2", 3)},
        {"COMPOUND_TEXT", "\x1b-Ahello"},
    };
    pasteboard.setContents(saved);
    EXPECT_EQ(pasteboard.contents(), saved);
}

TEST(QtPasteboard, SetStringKeepsOtherTypesAndReplacesEveryPlainTextVariant) {
    QtPasteboard pasteboard;
    pasteboard.setContents(
        {{"text/html", "<i>old</i>"}, {"text/plain", "old"}, {"text/plain;charset=utf-8", "old"}, {"image/png", png}});
    pasteboard.setString("new");
    EXPECT_EQ(pasteboard.contents(),
              (platform::Pasteboard::Contents{{"image/png", png}, {"text/html", "<i>old</i>"}, {"text/plain", "new"}}));
    EXPECT_EQ(pasteboard.string(), "new");
}

TEST(QtPasteboard, NoStringWithoutPlainText) {
    QtPasteboard pasteboard;
    pasteboard.setContents({{"image/png", png}});
    EXPECT_EQ(pasteboard.string(), std::nullopt) << "an image alone";
    pasteboard.setContents({{"text/uri-list", "file:///home/u/a.txt\n"}});
    EXPECT_EQ(pasteboard.string(), std::nullopt) << "a file list alone";
    pasteboard.setString("text");
    pasteboard.clearContents();
    EXPECT_EQ(pasteboard.string(), std::nullopt);
    EXPECT_TRUE(pasteboard.contents().empty());
    clipboard().clear();
    EXPECT_EQ(pasteboard.string(), std::nullopt) << "a clipboard nobody owns";
    EXPECT_TRUE(pasteboard.contents().empty());
}

TEST(QtPasteboard, TypesWhoseBytesCannotBringItBackAreLeftOut) {
    QtPasteboard pasteboard;
    auto* copied = new QMimeData;
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    copied->setImageData(image);  // "application/x-qt-image", a QImage rather than bytes
    copied->setData(QStringLiteral("image/png"), QByteArray(png.data(), static_cast<qsizetype>(png.size())));
    copied->setData(QStringLiteral("image/ppm"), QByteArray("\x01\x00\x40\x00", 4));  // a server pixmap id
    copied->setData(QStringLiteral("TARGETS"), QByteArray("\x04\x00\x00\x00", 4));
    clipboard().setMimeData(copied);
    EXPECT_EQ(pasteboard.contents(), (platform::Pasteboard::Contents{{"image/png", png}}));

    const std::string ppm("P6\n1 1\n255\n\xff\x00\x00", 14);
    pasteboard.setContents({{"image/ppm", ppm}});
    EXPECT_EQ(pasteboard.contents(), (platform::Pasteboard::Contents{{"image/ppm", ppm}})) << "a real PPM stays";
}

}  // namespace
}  // namespace parlivox::app
