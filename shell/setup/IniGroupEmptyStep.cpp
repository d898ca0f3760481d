// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/setup/IniGroupEmptyStep.h"

#include "settings/IniFile.h"

namespace parlivox::shell {

IniGroupEmptyStep::IniGroupEmptyStep(Options options) : options_(std::move(options)) {}

SetupStep::Status IniGroupEmptyStep::check(const SetupFiles& files) const {
    const auto text = files.read(options_.file);
    const IniFile file(text.value_or(""));
    const bool done = text && file.hasGroup(options_.group) && file.entries(options_.group).empty();
    return {done ? State::done : State::needed};
}

void IniGroupEmptyStep::apply(SetupFiles& files) const {
    IniFile file(files.read(options_.file).value_or(""));
    file.clearGroup(options_.group);
    files.write(options_.file, file.text());
}

}  // namespace parlivox::shell
