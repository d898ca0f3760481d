#include "app/QtDefaultsStore.h"

#include "shell/Locations.h"

#include <QStringList>

namespace parlivox::app {

QtDefaultsStore::QtDefaultsStore(const std::filesystem::path& file)
    : settings_(QString::fromStdString(file.string()), QSettings::IniFormat) {}

std::filesystem::path QtDefaultsStore::userFile() { return shell::Locations::configHome() / "parlivox" / "parlivox.conf"; }

std::optional<platform::DefaultsValue> QtDefaultsStore::object(const std::string& key) {
    return typed(settings_.value(QString::fromStdString(key)));
}

void QtDefaultsStore::setBool(bool value, const std::string& key) {
    settings_.setValue(QString::fromStdString(key), value);
    // At once: the program may be killed rather than quit, and the next launch must see it.
    settings_.sync();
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
