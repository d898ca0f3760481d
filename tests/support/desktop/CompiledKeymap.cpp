// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/desktop/CompiledKeymap.h"

#include "backends/xkb/XkbHandles.h"

#include <xkbcommon/xkbcommon.h>

#include <stdexcept>

namespace parlivox::x11::test {

std::shared_ptr<const X11Keymap> compiledKeymap(const std::string& layouts, const std::string& variants,
                                                const std::string& model, const std::string& options) {
    const xkb::ContextPtr context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    const xkb_rule_names names{"evdev", model.c_str(), layouts.c_str(), variants.c_str(), options.c_str()};
    const xkb::KeymapPtr keymap(xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) throw std::runtime_error("cannot compile " + layouts);
    std::string property =
        std::string("evdev") + '\0' + model + '\0' + layouts + '\0' + variants + '\0' + options + '\0';
    return X11Keymap::fromKeymap(keymap.get(), RulesNames::parse(property));
}

}  // namespace parlivox::x11::test
