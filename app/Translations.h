// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Translatable.h"

#include <QLocale>
#include <QString>
#include <QTranslator>

#include <filesystem>

namespace parlivox::app {

/// The program's texts in the user's language (Qt Linguist's compiled catalogues, chosen by the
/// locale: LC_ALL, LC_MESSAGES, LANG), with Qt's own for the dialogs and menus Qt draws. English
/// where there is none.
class Translations {
public:
    /// Loads parlivox_LANG.qm from `directory` and Qt's qtbase_LANG.qm from Qt's translations.
    Translations(const QLocale& locale, const std::filesystem::path& directory);

    /// Where the program's catalogues are installed (and built).
    static std::filesystem::path directory();

    /// A text marked in `context`, translated; usable before the application exists.
    QString translate(const char* context, const char* text) const;
    /// translate() as the Qt-free parts take it.
    platform::Translate function() const;
    /// Makes tr() and QCoreApplication::translate() use them; once the application exists.
    void install();

private:
    QTranslator program_;
    QTranslator qt_;
    bool programLoaded_ = false;
    bool qtLoaded_ = false;
};

}  // namespace parlivox::app
