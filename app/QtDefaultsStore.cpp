// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QtDefaultsStore.h"

#include "shell/Locations.h"

#include <QStringList>

#include <system_error>

namespace parlivox::app {

QtDefaultsStore::QtDefaultsStore(const std::filesystem::path& file) : file_(file) {
    if (isUsable(file_)) settings_.emplace(QString::fromStdString(file_.string()), QSettings::IniFormat);
}

bool QtDefaultsStore::isUsable(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    std::error_code error;
    const auto status = fs::status(file, error);
    if (status.type() == fs::file_type::not_found) return true;
    if (error || status.type() != fs::file_type::regular) return false;
    const auto size = fs::file_size(file, error);
    return !error && size <= maxFileBytes;
}

std::filesystem::path QtDefaultsStore::userFile() {
    return shell::Locations::configHome() / "parlivox" / "parlivox.conf";
}

std::optional<platform::DefaultsValue> QtDefaultsStore::object(const std::string& key) {
    if (const auto kept = unsaved_.find(key); kept != unsaved_.end()) return kept->second;
    return settings_ ? typed(settings_->value(QString::fromStdString(key))) : std::nullopt;
}

void QtDefaultsStore::setBool(bool value, const std::string& key) { set(value, key); }

void QtDefaultsStore::setString(const std::string& value, const std::string& key) {
    set(QString::fromStdString(value), key);
}

void QtDefaultsStore::set(const QVariant& value, const std::string& key) {
    // Looked at again: whatever took the file's place since is not written into either.
    if (!settings_ || !isUsable(file_)) {
        unsaved_[key] = *typed(value);
        return;
    }
    unsaved_.erase(key);
    settings_->setValue(QString::fromStdString(key), value);
    // At once: the program may be killed rather than quit, and the next launch must see it.
    settings_->sync();
}

std::optional<platform::DefaultsValue> QtDefaultsStore::typed(const QVariant& value) {
    if (!value.isValid()) return std::nullopt;
    switch (value.typeId()) {
        // A value this program set keeps its type until the file is read again.
        case QMetaType::Bool:
            return value.toBool();
        case QMetaType::QStringList:
            return value.toStringList().join(QStringLiteral(", ")).toStdString();
        case QMetaType::QString:
            break;
        default:
            return value.toString().toStdString();
    }
    const QString text = value.toString();
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
    bool isNumber = false;
    if (const auto integer = text.toLongLong(&isNumber); isNumber) return static_cast<long long>(integer);
    if (const auto real = text.toDouble(&isNumber); isNumber) return real;
    return text.toStdString();
}

}  // namespace parlivox::app
