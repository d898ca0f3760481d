// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/setup/IniValueStep.h"

#include "settings/IniFile.h"

namespace parlivox::shell {

IniValueStep::IniValueStep(Options options) : options_(std::move(options)) {}

SetupStep::Status IniValueStep::check(const SetupFiles& files) const {
    const IniFile file(files.read(options_.file).value_or(""));
    return {file.value(options_.group, options_.key) == options_.value ? State::done : State::needed};
}

void IniValueStep::apply(SetupFiles& files) const {
    IniFile file(files.read(options_.file).value_or(""));
    file.setValue(options_.group, options_.key, options_.value);
    files.write(options_.file, file.text());
}

}  // namespace parlivox::shell
