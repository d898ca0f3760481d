// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/UserSetupContext.h"

// Before Qt's headers, whose "signals" keyword would rename a field of GDBus's.
#include <gio/gio.h>

#include "backends/x11/X11Keymap.h"
#include "shell/Locations.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QProcess>
#include <QStringList>

#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <memory>

namespace parlivox::app {

namespace {

template <typename T, void (*Free)(T*)>
struct Freed {
    void operator()(T* pointer) const { Free(pointer); }
};
template <typename T>
void unref(T* object) {
    g_object_unref(object);
}

}  // namespace

shell::SetupContext UserSetupContext::make() {
    return {
        .home = shell::Locations::home(),
        .configHome = shell::Locations::configHome(),
        .systemRoot = "/",
        .environment = [](const std::string& name) -> std::optional<std::string> {
            const char* value = std::getenv(name.c_str());
            return value ? std::optional<std::string>(value) : std::nullopt;
        },
        .asRoot = ::geteuid() == 0,
        .gnomeInputSources = [] { return gnomeInputSources(); },
        .xkbLayouts = [] { return xkbLayouts(); },
        .busOwner = busOwner,
        .run = [](const std::vector<std::string>& argv) { return run(argv); },
    };
}

std::vector<std::pair<std::string, std::string>> UserSetupContext::gnomeInputSources() {
    std::vector<std::pair<std::string, std::string>> sources;
    // GSettings aborts on a schema it does not know: asked first.
    auto* installed = g_settings_schema_source_get_default();
    if (!installed) return sources;
    std::unique_ptr<GSettingsSchema, Freed<GSettingsSchema, g_settings_schema_unref>> schema(
        g_settings_schema_source_lookup(installed, "org.gnome.desktop.input-sources", TRUE));
    if (!schema || !g_settings_schema_has_key(schema.get(), "sources")) return sources;
    std::unique_ptr<GSettings, Freed<GSettings, unref<GSettings>>> settings(
        g_settings_new_full(schema.get(), nullptr, nullptr));
    std::unique_ptr<GVariant, Freed<GVariant, g_variant_unref>> value(g_settings_get_value(settings.get(), "sources"));
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE("a(ss)"))) return sources;
    GVariantIter iterator;
    g_variant_iter_init(&iterator, value.get());
    const gchar* type = nullptr;
    const gchar* name = nullptr;
    while (g_variant_iter_next(&iterator, "(&s&s)", &type, &name)) sources.emplace_back(type, name);
    return sources;
}

std::optional<std::pair<std::string, std::string>> UserSetupContext::xkbLayouts(const std::string& display) {
    const char* name = display.empty() ? std::getenv("DISPLAY") : display.c_str();
    if (!name || !*name) return std::nullopt;
    std::unique_ptr<xcb_connection_t, Freed<xcb_connection_t, xcb_disconnect>> connection(xcb_connect(name, nullptr));
    if (xcb_connection_has_error(connection.get())) return std::nullopt;
    const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
    static constexpr char atomName[] = "_XKB_RULES_NAMES";
    std::unique_ptr<xcb_intern_atom_reply_t, Freed<void, std::free>> atom(xcb_intern_atom_reply(
        connection.get(), xcb_intern_atom(connection.get(), 1, sizeof atomName - 1, atomName), nullptr));
    if (!screen || !atom || atom->atom == XCB_NONE) return std::nullopt;
    std::unique_ptr<xcb_get_property_reply_t, Freed<void, std::free>> property(xcb_get_property_reply(
        connection.get(), xcb_get_property(connection.get(), 0, screen->root, atom->atom, XCB_ATOM_STRING, 0, 1024),
        nullptr));
    if (!property || property->format != 8) return std::nullopt;
    const auto names =
        x11::RulesNames::parse({static_cast<const char*>(xcb_get_property_value(property.get())),
                                static_cast<std::size_t>(xcb_get_property_value_length(property.get()))});
    const auto join = [](const std::vector<std::string>& parts) {
        std::string list;
        for (std::size_t i = 0; i < parts.size(); ++i) list += (i ? "," : "") + parts[i];
        return list;
    };
    return std::pair{join(names.layouts), join(names.variants)};
}

std::optional<std::int32_t> UserSetupContext::busOwner(const std::string& address, const std::string& name) {
    // A connection of its own to the bus named, never one started on demand.
    static std::atomic<int> connections{0};
    const auto connectionName = QStringLiteral("parlivox-setup-%1").arg(++connections);
    std::optional<std::int32_t> owner;
    {
        auto bus = QDBusConnection::connectToBus(QString::fromStdString(address), connectionName);
        if (bus.isConnected() && bus.interface()) {
            const QDBusReply<uint> pid = bus.interface()->servicePid(QString::fromStdString(name));
            if (pid.isValid()) owner = static_cast<std::int32_t>(pid.value());
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return owner;
}

bool UserSetupContext::run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    if (argv.empty()) return false;
    QStringList arguments;
    for (std::size_t i = 1; i < argv.size(); ++i) arguments << QString::fromStdString(argv[i]);
    QProcess process;
    process.setProgram(QString::fromStdString(argv.front()));
    process.setArguments(arguments);
    // A program that puts itself in the background (fcitx5 -d) keeps none of ours open.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(static_cast<int>(timeout.count()))) return false;
    if (!process.waitForFinished(static_cast<int>(timeout.count()))) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace parlivox::app
