// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/setup/DesktopSetup.h"

#include "settings/IniFile.h"
#include "shell/Locations.h"
#include "shell/setup/ConfigLinesStep.h"
#include "shell/setup/FcitxGroupStep.h"
#include "shell/setup/FileContentStep.h"
#include "shell/setup/ImConfigStep.h"
#include "shell/setup/IniGroupEmptyStep.h"
#include "shell/setup/IniValueStep.h"
#include "shell/setup/UnavailableStep.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <system_error>

namespace parlivox::shell {

namespace fs = std::filesystem;
using State = SetupStep::State;
using Desktop = DesktopSession::Desktop;
using Server = DesktopSession::Server;

namespace {

constexpr const char* fcitxEntryName = "org.fcitx.Fcitx5.desktop";
constexpr double fcitxCheckInterval = 0.05;
// What sway and Hyprland read when the user has no configuration of their own.
constexpr const char* swayDefaults = "/etc/sway/config";
constexpr const char* hyprlandDefaults = "/usr/share/hyprland/hyprland.conf";

/// Whether any line of `text` matches `pattern` whole.
bool hasLine(const std::string& text, const char* pattern) {
    const std::regex line(pattern);
    std::istringstream lines(text);
    for (std::string each; std::getline(lines, each);) {
        if (std::regex_match(each, line)) return true;
    }
    return false;
}

/// The environment file every desktop that reads environment.d gets, with what its applications need.
std::string environmentFile(const std::vector<std::string>& variables) {
    std::string text = "# Written by parlivox --setup: applications reach fcitx5, the input method Parlivox works in\n";
    for (const auto& variable : variables) text += variable + "\n";
    return text;
}

/// An autostart entry starts fcitx5 while it names it and is not switched off.
bool startsFcitx(const std::string& text) {
    const IniFile entry(text);
    const auto exec = entry.value("Desktop Entry", "Exec").value_or("");
    return std::regex_search(exec, std::regex(R"((^|/)fcitx5(\s|$))")) &&
           entry.value("Desktop Entry", "Hidden") != "true" &&
           entry.value("Desktop Entry", "X-GNOME-Autostart-enabled") != "false";
}

/// What Qt and X11 applications need to reach fcitx5 on a compositor that does not start it itself.
const std::vector<std::string> fcitxEnvironment{"QT_IM_MODULE=fcitx", "XMODIFIERS=@im=fcitx"};

/// A shell's lines that export them.
std::string exported(const std::vector<std::string>& variables) {
    std::string lines;
    for (const auto& variable : variables) lines += "export " + variable + "\n";
    return lines;
}

/// Whether a shell profile exports them, however it quotes them.
bool exportsAll(const std::string& text, const std::vector<std::string>& variables) {
    return std::all_of(variables.begin(), variables.end(), [&](const std::string& variable) {
        const auto equals = variable.find('=');
        const auto name = variable.substr(0, equals);
        const auto value = std::regex_replace(variable.substr(equals + 1), std::regex(R"([@.])"), R"(\$&)");
        return hasLine(text, (R"(\s*export\s+)" + name + R"(=["']?)" + value + R"(["']?\s*(#.*)?)").c_str());
    });
}

/// The layouts, or their variants, as XKB lists them: "us,ru" and ",phonetic".
std::string xkbList(const std::vector<KeyboardLayout>& layouts, std::string KeyboardLayout::*part) {
    std::string list;
    for (std::size_t i = 0; i < layouts.size(); ++i) list += (i ? "," : "") + layouts[i].*part;
    return list;
}

/// sway's line that gives its keyboards these layouts, and the one of their variants if any.
std::string swayLayoutLine(const std::vector<KeyboardLayout>& layouts) {
    return "input type:keyboard xkb_layout " + xkbList(layouts, &KeyboardLayout::layout);
}
std::string swayInputLines(const std::vector<KeyboardLayout>& layouts) {
    std::string lines = swayLayoutLine(layouts) + "\n";
    const auto variants = xkbList(layouts, &KeyboardLayout::variant);
    if (variants.find_first_not_of(',') != std::string::npos)
        lines += "input type:keyboard xkb_variant " + variants + "\n";
    return lines;
}

std::string joined(const std::vector<KeyboardLayout>& layouts) {
    std::string text;
    for (const auto& layout : layouts) {
        if (!text.empty()) text += ", ";
        text += layout.variant.empty() ? layout.layout : layout.layout + "(" + layout.variant + ")";
    }
    return text;
}

}  // namespace

DesktopSetup::DesktopSetup(SetupContext context, platform::ProcessTable& processes, runtime::Runtime& runtime)
    : context_(std::move(context)),
      processes_(processes),
      runtime_(runtime),
      session_(DesktopSession::detect(context_.environment)),
      files_(context_.configHome / backupFolder, {context_.configHome, context_.home}) {
    // Where desktops look for applications: XDG_DATA_DIRS, else its default.
    auto directories = context_.environment("XDG_DATA_DIRS").value_or("");
    if (directories.empty()) directories = "/usr/local/share:/usr/share";
    std::istringstream list(directories);
    for (std::string directory; !fcitxEntry_ && std::getline(list, directory, ':');) {
        const fs::path entry = fs::path(directory) / "applications" / fcitxEntryName;
        std::error_code error;
        if (entry.is_absolute() && fs::is_regular_file(system(entry), error)) fcitxEntry_ = entry;
    }
}

DesktopSetup::~DesktopSetup() = default;

fs::path DesktopSetup::system(const fs::path& path) const { return context_.systemRoot / path.relative_path(); }

std::string DesktopSetup::shown(const fs::path& path) const {
    const auto relative = path.lexically_relative(context_.home);
    if (relative.empty() || *relative.begin() == "..") return path.string();
    return relative == "." ? "~" : "~/" + relative.string();
}

bool DesktopSetup::compositorStartsFcitx() const {
    return session_.desktop == Desktop::kde && session_.server == Server::wayland;
}

DesktopSetup::Layouts DesktopSetup::desktopLayouts() const {
    const auto userFile = [&](const fs::path& path) {
        try {
            return files_.read(path).value_or("");
        } catch (const SetupError&) {
            return std::string();
        }
    };
    Layouts found{{}, ""};
    switch (session_.desktop) {
        case Desktop::kde:
            found = {
                KeyboardLayouts::fromKxkbrc(userFile(context_.configHome / "kxkbrc")),
                PARLIVOX_TRANSLATABLE("DesktopSetup", "fcitx5 has the layouts of KDE's keyboard settings: %2 (%1)")};
            break;
        case Desktop::gnome:
            found = {KeyboardLayouts::fromGnomeSources(context_.gnomeInputSources()),
                     PARLIVOX_TRANSLATABLE("DesktopSetup", "fcitx5 has the layouts of GNOME's input sources: %2 (%1)")};
            break;
        case Desktop::sway:
            found = {KeyboardLayouts::fromSwayConfig(swayConfig()),
                     PARLIVOX_TRANSLATABLE("DesktopSetup", "fcitx5 has the layouts of sway's configuration: %2 (%1)")};
            if (found.layouts.empty()) {
                // What sway takes when its configuration names none.
                found.layouts = KeyboardLayouts::fromLists(context_.environment("XKB_DEFAULT_LAYOUT").value_or(""),
                                                           context_.environment("XKB_DEFAULT_VARIANT").value_or(""));
            }
            if (found.layouts.empty()) {
                found = {offeredSwayLayouts(),
                         PARLIVOX_TRANSLATABLE("DesktopSetup", "fcitx5 has the layouts the setup gives sway: %2 (%1)")};
            }
            break;
        case Desktop::hyprland: {
            auto text = userFile(context_.configHome / "hypr" / "hyprland.conf");
            if (text.empty()) text = SetupFiles::readOnly(system(hyprlandDefaults)).value_or("");
            found = {
                KeyboardLayouts::fromHyprlandConfig(text),
                PARLIVOX_TRANSLATABLE("DesktopSetup", "fcitx5 has the layouts of Hyprland's configuration: %2 (%1)")};
            break;
        }
        case Desktop::other:
            if (session_.server == Server::x11) {
                const auto lists = context_.xkbLayouts();
                found = {
                    lists ? KeyboardLayouts::fromLists(lists->first, lists->second) : std::vector<KeyboardLayout>{},
                    PARLIVOX_TRANSLATABLE("DesktopSetup", "fcitx5 has the layouts of the X server: %2 (%1)")};
            }
            break;
    }
    if (found.layouts.empty()) {
        // What the desktop falls back on, and what the system was installed with.
        found = {
            KeyboardLayouts::fromKeyboardDefaults(SetupFiles::readOnly(system("/etc/default/keyboard")).value_or("")),
            PARLIVOX_TRANSLATABLE("DesktopSetup", "fcitx5 has the layouts of the system's keyboard settings: %2 (%1)")};
    }
    return found;
}

std::string DesktopSetup::swayConfig() const {
    std::optional<std::string> text;
    try {
        text = files_.read(context_.configHome / "sway" / "config");
    } catch (const SetupError&) {
        text = "";
    }
    return text ? *text : SetupFiles::readOnly(system(swayDefaults)).value_or("");
}

std::vector<KeyboardLayout> DesktopSetup::offeredSwayLayouts() const {
    auto layouts =
        KeyboardLayouts::fromKeyboardDefaults(SetupFiles::readOnly(system("/etc/default/keyboard")).value_or(""));
    std::string language;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        language = context_.environment(variable).value_or("");
        if (!language.empty()) break;
    }
    return KeyboardLayouts::pairedWithCyrillic(std::move(layouts), language.substr(0, 2));
}

fs::path DesktopSetup::loginProfile() const {
    const auto shell = fs::path(context_.environment("SHELL").value_or("")).filename();
    if (shell == "zsh") return context_.home / ".zprofile";
    // bash reads the first of these it finds, and ~/.profile only without them.
    if (shell == "bash" || shell.empty()) {
        for (const char* name : {".bash_profile", ".bash_login"}) {
            std::error_code error;
            if (fs::exists(context_.home / name, error)) return context_.home / name;
        }
    }
    return context_.home / ".profile";
}

std::optional<SetupMessage> DesktopSetup::layoutsProblem(const std::vector<KeyboardLayout>& layouts) const {
    if (layouts.empty()) {
        return SetupMessage{PARLIVOX_TRANSLATABLE("DesktopSetup", "no keyboard layouts were found on this desktop")};
    }
    if (KeyboardLayouts::pairCyrillic(layouts)) return std::nullopt;
    const auto example = KeyboardLayouts::pairedWithCyrillic(layouts, "ru");
    switch (session_.desktop) {
        case Desktop::sway:
            return SetupMessage{
                PARLIVOX_TRANSLATABLE("DesktopSetup",
                                      "there is no Russian, Ukrainian or Belarusian layout beside another one: "
                                      "give sway one in %1, for example with the line: %2"),
                {shown(context_.configHome / "sway" / "config"), swayLayoutLine(example)}};
        case Desktop::hyprland:
            return SetupMessage{
                PARLIVOX_TRANSLATABLE("DesktopSetup",
                                      "there is no Russian, Ukrainian or Belarusian layout beside another one: "
                                      "give Hyprland one in %1, for example: kb_layout = %2"),
                {shown(context_.configHome / "hypr" / "hyprland.conf"), xkbList(example, &KeyboardLayout::layout)}};
        default:
            return SetupMessage{
                PARLIVOX_TRANSLATABLE("DesktopSetup",
                                      "there is no Russian, Ukrainian or Belarusian layout beside another one: add "
                                      "one in the desktop's keyboard settings, then run the setup again")};
    }
}

void DesktopSetup::addInputMethodSteps(std::vector<std::unique_ptr<SetupStep>>& steps) const {
    const auto& config = context_.configHome;
    const auto environmentD = config / "environment.d" / "90-parlivox-fcitx5.conf";
    const SetupMessage environmentDescription{
        PARLIVOX_TRANSLATABLE("DesktopSetup", "applications reach fcitx5 through the session's environment (%1)"),
        {shown(environmentD)}};
    const bool wayland = session_.server == Server::wayland;
    if (session_.desktop == Desktop::kde && wayland) {
        const auto kwinrc = config / "kwinrc";
        steps.push_back(std::make_unique<IniValueStep>(IniValueStep::Options{
            kwinrc,
            "Wayland",
            "InputMethod",
            fcitxEntry_->string(),
            {PARLIVOX_TRANSLATABLE("DesktopSetup",
                                   "KWin starts fcitx5 as the virtual keyboard (%1: [Wayland] InputMethod)"),
             {shown(kwinrc)}}}));
        // Wayland applications reach it through KWin; X11 ones through XIM.
        steps.push_back(std::make_unique<FileContentStep>(
            FileContentStep::Options{environmentD, environmentFile({"XMODIFIERS=@im=fcitx"}), environmentDescription}));
        // Else fcitx5 rewrites KDE's layout list to its group's default layout alone, and KDE's
        // indicator could not show the layout the addon switched to.
        const auto waylandConf = config / "fcitx5" / "conf" / "wayland.conf";
        steps.push_back(std::make_unique<IniValueStep>(IniValueStep::Options{
            waylandConf,
            "",
            "Allow Overriding System XKB Settings",
            "False",
            {PARLIVOX_TRANSLATABLE("DesktopSetup",
                                   "fcitx5 leaves KDE's layouts as they are, and KDE's indicator shows the layout in "
                                   "use (%1: Allow Overriding System XKB Settings=False)"),
             {shown(waylandConf)}},
            true}));
    } else if (session_.desktop == Desktop::gnome) {
        const auto entry = config / "autostart" / fcitxEntryName;
        steps.push_back(std::make_unique<FileContentStep>(FileContentStep::Options{
            entry,
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Fcitx 5\n"
            "Comment=The input method, started for Parlivox by parlivox --setup\n"
            "Exec=fcitx5\n"
            "TryExec=fcitx5\n"
            "Terminal=false\n"
            "NoDisplay=true\n",
            {PARLIVOX_TRANSLATABLE("DesktopSetup", "fcitx5 starts with the session (%1)"), {shown(entry)}},
            startsFcitx}));
        // GNOME Shell and GTK speak IBus, whose name fcitx5 takes over; Qt and X11 applications are told to speak it
        // too.
        steps.push_back(std::make_unique<FileContentStep>(FileContentStep::Options{
            environmentD, environmentFile({"QT_IM_MODULE=ibus", "XMODIFIERS=@im=ibus"}), environmentDescription}));
    } else if (session_.desktop == Desktop::sway) {
        // GTK speaks sway's text-input itself; Qt 6 before 6.7 does not, and X11 applications need XIM.
        steps.push_back(std::make_unique<FileContentStep>(
            FileContentStep::Options{environmentD, environmentFile(fcitxEnvironment), environmentDescription}));
        // A sway started from a text console never reads environment.d: the login shell's profile
        // gives it, and so every application it starts, the same.
        const auto profile = loginProfile();
        steps.push_back(std::make_unique<ConfigLinesStep>(ConfigLinesStep::Options{
            profile,
            exported(fcitxEnvironment),
            {PARLIVOX_TRANSLATABLE("DesktopSetup",
                                   "a sway started from a text console gives applications the same environment (%1)"),
             {shown(profile)}},
            [](const std::string& text) { return exportsAll(text, fcitxEnvironment); },
            std::nullopt,
            true}));
        const auto swayFile = config / "sway" / "config";
        // Debian's own configuration names no layout: sway, its bar and fcitx5 are given the same.
        if (KeyboardLayouts::fromSwayConfig(swayConfig()).empty() && !context_.environment("XKB_DEFAULT_LAYOUT")) {
            const auto layouts = offeredSwayLayouts();
            steps.push_back(std::make_unique<ConfigLinesStep>(ConfigLinesStep::Options{
                swayFile,
                swayInputLines(layouts),
                {PARLIVOX_TRANSLATABLE("DesktopSetup", "sway has the layouts %2 (%1: %3)"),
                 {shown(swayFile), joined(layouts), swayLayoutLine(layouts)}},
                [](const std::string& text) { return !KeyboardLayouts::fromSwayConfig(text).empty(); },
                system(swayDefaults)}));
        }
        steps.push_back(std::make_unique<ConfigLinesStep>(ConfigLinesStep::Options{
            swayFile,
            "exec fcitx5 -d\n",
            {PARLIVOX_TRANSLATABLE("DesktopSetup", "sway starts fcitx5 (%1)"), {shown(swayFile)}},
            [](const std::string& text) {
                return hasLine(text, R"(\s*exec(_always)?\s+(--no-startup-id\s+)?(\S*/)?fcitx5(\s.*)?)");
            },
            system(swayDefaults)}));
    } else if (session_.desktop == Desktop::hyprland) {
        const auto hyprlandConfig = config / "hypr" / "hyprland.conf";
        const auto defaults = system(hyprlandDefaults);
        steps.push_back(std::make_unique<ConfigLinesStep>(ConfigLinesStep::Options{
            hyprlandConfig,
            "env = QT_IM_MODULE,fcitx\nenv = XMODIFIERS,@im=fcitx\n",
            {PARLIVOX_TRANSLATABLE("DesktopSetup",
                                   "Hyprland gives applications the environment that reaches fcitx5 (%1)"),
             {shown(hyprlandConfig)}},
            [](const std::string& text) {
                return hasLine(text, R"(\s*env\s*=\s*QT_IM_MODULE\s*,\s*fcitx\s*)") &&
                       hasLine(text, R"(\s*env\s*=\s*XMODIFIERS\s*,\s*@im=fcitx\s*)");
            },
            defaults}));
        steps.push_back(std::make_unique<ConfigLinesStep>(ConfigLinesStep::Options{
            hyprlandConfig,
            "exec-once = fcitx5 -d\n",
            {PARLIVOX_TRANSLATABLE("DesktopSetup", "Hyprland starts fcitx5 (%1)"), {shown(hyprlandConfig)}},
            [](const std::string& text) { return hasLine(text, R"(\s*exec(-once)?\s*=\s*(\S*/)?fcitx5(\s.*)?)"); },
            defaults}));
    } else if (session_.server == Server::x11) {
        // Debian starts the input method of X sessions through im-config, which reads ~/.xinputrc.
        const auto xinputrc = context_.home / ".xinputrc";
        const SetupMessage description{
            PARLIVOX_TRANSLATABLE("DesktopSetup", "im-config starts fcitx5 and sets the environment at login (%1)"),
            {shown(xinputrc)}};
        std::error_code error;
        if (!fs::exists(system("/usr/bin/im-launch"), error)) {
            steps.push_back(std::make_unique<UnavailableStep>(
                description, SetupMessage{PARLIVOX_TRANSLATABLE("DesktopSetup",
                                                                "im-config is not installed: install it (sudo apt "
                                                                "install im-config) and run the setup again")}));
        } else if (!context_.asRoot && fs::exists(system("/usr/bin/im-config"), error)) {
            steps.push_back(std::make_unique<ImConfigStep>(ImConfigStep::Options{xinputrc, description, context_.run}));
        } else {
            // As root im-config would choose the input method of every user: root's own file is
            // written here instead.
            steps.push_back(std::make_unique<FileContentStep>(FileContentStep::Options{
                xinputrc,
                "# Written by parlivox --setup: fcitx5 is the input method (read by im-config at login)\n"
                "run_im fcitx5\n",
                description, ImConfigStep::startsFcitx}));
        }
    } else {
        const SetupMessage description{PARLIVOX_TRANSLATABLE("DesktopSetup", "fcitx5 is the desktop's input method")};
        if (wayland) {
            steps.push_back(std::make_unique<UnavailableStep>(
                description,
                SetupMessage{PARLIVOX_TRANSLATABLE("DesktopSetup",
                                                   "the setup does not know this Wayland desktop (%1): make fcitx5 "
                                                   "its input method as its documentation says"),
                             {session_.named.empty() ? "?" : session_.named}}));
        } else {
            steps.push_back(std::make_unique<UnavailableStep>(
                description,
                SetupMessage{PARLIVOX_TRANSLATABLE(
                    "DesktopSetup", "no desktop session was found (neither WAYLAND_DISPLAY nor DISPLAY is set)")}));
        }
    }
}

void DesktopSetup::addFcitxSteps(std::vector<std::unique_ptr<SetupStep>>& steps) const {
    const auto profile = context_.configHome / "fcitx5" / "profile";
    const auto layouts = desktopLayouts();
    const SetupMessage description{layouts.description, {shown(profile), joined(layouts.layouts)}};
    if (const auto problem = layoutsProblem(layouts.layouts)) {
        steps.push_back(std::make_unique<UnavailableStep>(description, *problem));
    } else {
        steps.push_back(
            std::make_unique<FcitxGroupStep>(FcitxGroupStep::Options{profile, layouts.layouts, description}));
    }
    const auto config = context_.configHome / "fcitx5" / "config";
    steps.push_back(std::make_unique<IniGroupEmptyStep>(IniGroupEmptyStep::Options{
        config,
        "Hotkey/AltTriggerKeys",
        {PARLIVOX_TRANSLATABLE("DesktopSetup",
                               "a lone Shift does not switch fcitx5's input method (%1: [Hotkey/AltTriggerKeys])"),
         {shown(config)}},
        true}));
    steps.push_back(std::make_unique<IniValueStep>(IniValueStep::Options{
        config,
        "Behavior",
        "ShareInputState",
        "All",
        {PARLIVOX_TRANSLATABLE("DesktopSetup", "every window has the same layout (%1: [Behavior] ShareInputState=All)"),
         {shown(config)}},
        true}));
}

std::vector<std::unique_ptr<SetupStep>> DesktopSetup::makeSteps() const {
    std::vector<std::unique_ptr<SetupStep>> steps;
    if (!fcitxInstalled()) return steps;
    addInputMethodSteps(steps);
    addFcitxSteps(steps);
    return steps;
}

std::optional<platform::RunningProcess> DesktopSetup::runningFcitx() {
    // The fcitx5 of this session is the one on its bus: fcitx5 of other sessions (or of
    // other configuration directories) never writes these files. Without a bus, none is asked
    // for: asking for the session bus where there is none would start one.
    auto bus = context_.environment("DBUS_SESSION_BUS_ADDRESS").value_or("");
    if (const auto runtime = context_.environment("XDG_RUNTIME_DIR"); bus.empty() && runtime && !runtime->empty()) {
        std::error_code error;
        if (fs::is_socket(fs::path(*runtime) / "bus", error)) bus = "unix:path=" + *runtime + "/bus";
    }
    if (bus.empty()) return std::nullopt;
    const auto pid = context_.busOwner(bus, "org.fcitx.Fcitx5");
    if (!pid) return std::nullopt;
    for (auto& process : processes_.runningProcesses()) {
        if (process.processIdentifier == *pid && process.executable &&
            fs::path(*process.executable).filename() == "fcitx5")
            return process;
    }
    return std::nullopt;
}

std::vector<DesktopSetup::Line> DesktopSetup::plan() {
    std::vector<Line> lines;
    if (!fcitxInstalled()) {
        lines.push_back({State::impossible,
                         {PARLIVOX_TRANSLATABLE("DesktopSetup",
                                                "fcitx5 is not installed: install it (sudo apt install fcitx5) and "
                                                "run the setup again")}});
        return lines;
    }
    bool changesFcitx = false;
    for (const auto& step : makeSteps()) {
        SetupStep::Status status;
        try {
            status = step->check(files_);
        } catch (const SetupError& error) {
            status = {State::impossible, error.message()};
        }
        const auto description = step->description();
        switch (status.state) {
            case State::done:
                lines.push_back(
                    {State::done, {PARLIVOX_TRANSLATABLE("DesktopSetup", "already done: %1"), {description}}});
                break;
            case State::needed:
                changesFcitx = changesFcitx || step->changesFcitx();
                lines.push_back({State::needed, {PARLIVOX_TRANSLATABLE("DesktopSetup", "to do: %1"), {description}}});
                break;
            case State::impossible:
                lines.push_back({State::impossible,
                                 {PARLIVOX_TRANSLATABLE("DesktopSetup", "not possible: %1 (%2)"),
                                  {description, status.reason.value_or(SetupMessage())}}});
                break;
        }
    }
    if (changesFcitx && runningFcitx()) {
        lines.push_back({State::needed,
                         {compositorStartsFcitx()
                              ? PARLIVOX_TRANSLATABLE("DesktopSetup",
                                                      "to do: fcitx5 is running; it is stopped while its files change "
                                                      "(KWin starts it again at the next login)")
                              : PARLIVOX_TRANSLATABLE("DesktopSetup",
                                                      "to do: fcitx5 is running; it is stopped while its files change "
                                                      "and started again afterwards")}});
    }
    return lines;
}

DesktopSetup::Outcome DesktopSetup::apply() {
    Outcome outcome;
    if (!fcitxInstalled()) {
        for (auto& line : plan()) outcome.lines.push_back(std::move(line.text));
        outcome.succeeded = false;
        return outcome;
    }
    struct Needed {
        std::unique_ptr<SetupStep> step;
        std::optional<SetupMessage> failure;
    };
    std::vector<Needed> needed;
    for (auto& step : makeSteps()) {
        try {
            const auto status = step->check(files_);
            if (status.state == State::done) continue;
            needed.push_back({std::move(step), status.reason});
        } catch (const SetupError& error) {
            needed.push_back({std::move(step), error.message()});
        }
    }
    if (needed.empty()) {
        outcome.lines.push_back({PARLIVOX_TRANSLATABLE("DesktopSetup", "Everything is set up already.")});
        return outcome;
    }
    // Everything or nothing: half a setup (fcitx5 started, but without the layouts) is worse than none.
    if (std::any_of(needed.begin(), needed.end(), [](const Needed& each) { return each.failure.has_value(); })) {
        for (const auto& [step, failure] : needed) {
            if (failure) {
                outcome.lines.push_back(
                    {PARLIVOX_TRANSLATABLE("DesktopSetup", "not possible: %1 (%2)"), {step->description(), *failure}});
            }
        }
        outcome.lines.push_back(nothingChanged());
        outcome.succeeded = false;
        return outcome;
    }

    // A running fcitx5 writes its profile when it quits: it goes first, so that it writes the old one.
    const bool changesFcitx = std::any_of(
        needed.begin(), needed.end(), [](const Needed& each) { return !each.failure && each.step->changesFcitx(); });
    const auto stopped = changesFcitx ? runningFcitx() : std::nullopt;
    if (stopped) {
        processes_.terminate(*stopped);
        const auto checks = static_cast<int>(std::lround(fcitxQuitWait / fcitxCheckInterval));
        for (int check = 0; check < checks && !processes_.isTerminated(*stopped); ++check)
            runtime_.pause(fcitxCheckInterval);
        if (!processes_.isTerminated(*stopped)) processes_.kill(*stopped);
        outcome.lines.push_back({PARLIVOX_TRANSLATABLE("DesktopSetup", "stopped fcitx5 while its files change")});
    }

    for (auto& [step, failure] : needed) {
        if (!failure) {
            try {
                step->apply(files_);
            } catch (const SetupError& error) {
                failure = error.message();
            }
        }
        if (failure) {
            outcome.succeeded = false;
            outcome.lines.push_back(
                {PARLIVOX_TRANSLATABLE("DesktopSetup", "failed: %1 (%2)"), {step->description(), *failure}});
        } else {
            outcome.lines.push_back({PARLIVOX_TRANSLATABLE("DesktopSetup", "done: %1"), {step->description()}});
        }
    }

    if (stopped && !compositorStartsFcitx()) {
        if (context_.run({"fcitx5", "-d"})) {
            outcome.lines.push_back({PARLIVOX_TRANSLATABLE("DesktopSetup", "started fcitx5 again")});
        } else {
            outcome.succeeded = false;
            outcome.lines.push_back(
                {PARLIVOX_TRANSLATABLE("DesktopSetup", "fcitx5 could not be started again: start it with fcitx5 -d")});
        }
    }
    if (!files_.kept().empty()) {
        outcome.lines.push_back(
            {PARLIVOX_TRANSLATABLE(
                 "DesktopSetup",
                 "The files as they were before are kept in %1; parlivox --setup --undo puts them back."),
             {shown(files_.backupDirectory())}});
    }
    outcome.lines.push_back(
        {PARLIVOX_TRANSLATABLE("DesktopSetup", "Log out and back in for the desktop to start fcitx5 this way.")});
    return outcome;
}

std::vector<SetupMessage> DesktopSetup::undoPlan() const {
    std::vector<SetupMessage> lines;
    // Newest first, as the undo goes.
    const auto list = files_.kept();
    for (auto kept = list.rbegin(); kept != list.rend(); ++kept) {
        lines.push_back(
            kept->kind == SetupFiles::Kept::Kind::created
                ? SetupMessage{PARLIVOX_TRANSLATABLE("DesktopSetup", "to remove: %1 (made by the setup)"),
                               {shown(kept->path)}}
                : SetupMessage{PARLIVOX_TRANSLATABLE("DesktopSetup", "to put back: %1"), {shown(kept->path)}});
    }
    return lines;
}

DesktopSetup::Outcome DesktopSetup::undo() {
    Outcome outcome;
    const auto undone = files_.undo();
    if (undone.empty()) {
        outcome.lines.push_back({PARLIVOX_TRANSLATABLE("DesktopSetup", "Nothing to undo.")});
        return outcome;
    }
    for (const auto& file : undone) {
        if (file.failure) {
            outcome.succeeded = false;
            outcome.lines.push_back({PARLIVOX_TRANSLATABLE("DesktopSetup", "failed to put back %1 (%2)"),
                                     {shown(file.path), *file.failure}});
            continue;
        }
        outcome.lines.push_back(
            file.kind == SetupFiles::Kept::Kind::created
                ? SetupMessage{PARLIVOX_TRANSLATABLE("DesktopSetup", "removed: %1"), {shown(file.path)}}
                : SetupMessage{PARLIVOX_TRANSLATABLE("DesktopSetup", "put back: %1"), {shown(file.path)}});
        if (file.keptAside) {
            outcome.lines.push_back(
                {PARLIVOX_TRANSLATABLE("DesktopSetup", "%1 had changed since the setup: that version is kept in %2"),
                 {shown(file.path), shown(*file.keptAside)}});
        }
    }
    return outcome;
}

SetupMessage DesktopSetup::nothingChanged() {
    return {PARLIVOX_TRANSLATABLE(
        "DesktopSetup", "Nothing was changed: the setup makes its changes only once it can make all of them.")};
}

bool DesktopSetup::isPossible(const std::vector<Line>& plan) {
    return std::none_of(plan.begin(), plan.end(), [](const Line& line) { return line.state == State::impossible; });
}

bool DesktopSetup::hasWork(const std::vector<Line>& plan) {
    return std::any_of(plan.begin(), plan.end(), [](const Line& line) { return line.state == State::needed; });
}

bool DesktopSetup::isComplete(const std::vector<Line>& plan) {
    return !plan.empty() &&
           std::all_of(plan.begin(), plan.end(), [](const Line& line) { return line.state == State::done; });
}

}  // namespace parlivox::shell
