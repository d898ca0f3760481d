// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Translations.h"

#include "shell/Locations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace parlivox::app {

Translations::Translations(const QLocale& locale, const std::filesystem::path& directory) {
    programLoaded_ = program_.load(locale, QStringLiteral("parlivox"), QStringLiteral("_"),
                                   QString::fromStdString(directory.string()));
    // Only with ours: Qt's buttons in Russian around English texts would be worse than neither.
    if (programLoaded_)
        qtLoaded_ = qt_.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

std::filesystem::path Translations::directory() { return shell::Locations::dataDirectory() / "translations"; }

QString Translations::translate(const char* context, const char* text) const {
    const QString translated = program_.translate(context, text);
    return translated.isEmpty() ? QString::fromUtf8(text) : translated;
}

platform::Translate Translations::function() const {
    return [this](const char* context, const char* text) { return translate(context, text).toStdString(); };
}

void Translations::install() {
    if (qtLoaded_) QCoreApplication::installTranslator(&qt_);
    if (programLoaded_) QCoreApplication::installTranslator(&program_);
}

}  // namespace parlivox::app
