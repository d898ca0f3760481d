// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/LayoutDesk.h"

#include "backends/xkb/XkbLayout.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace parlivox::test {

namespace {

std::string fixtureText(const std::string& fileName) {
    const std::string path = std::string(PARLIVOX_SOURCE_DIR) + "/tests/fixtures/" + fileName;
    std::ifstream file(path);
    if (!file) throw std::runtime_error("missing fixture " + path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

std::string fixtureKeymap(const std::string& fileName) { return fixtureText(fileName); }

std::shared_ptr<const xkb::XkbComposeTable> fixtureCompose(const std::string& fileName) {
    return xkb::XkbComposeTable::fromText(fixtureText(fileName));
}

platform::InputSourceRef LayoutDesk::addFixture(const std::string& fileName, const std::string& identifier,
                                                std::vector<std::string> languages) {
    sim::SimInputSource source;
    source.setIdentifier(identifier)
        .setType(platform::keyboardLayoutType)
        .setLanguages(std::move(languages))
        .setSelectCapable(true)
        .setLayoutData(xkb::XkbLayoutData::fromKeymapText(fixtureKeymap(fileName)));
    return sources.addSource(std::move(source));
}

}  // namespace parlivox::test
