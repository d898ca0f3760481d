// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/setup/FileContentStep.h"

namespace parlivox::shell {

FileContentStep::FileContentStep(Options options) : options_(std::move(options)) {}

SetupStep::Status FileContentStep::check(const SetupFiles& files) const {
    const auto text = files.read(options_.file);
    const bool done = text && (*text == options_.text || (options_.doesTheJob && options_.doesTheJob(*text)));
    return {done ? State::done : State::needed};
}

void FileContentStep::apply(SetupFiles& files) const { files.write(options_.file, options_.text); }

}  // namespace parlivox::shell
