// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fcitx5/KdeKeyboardService.h"

#include "tools/xsession/Wait.h"

#include <fcitx-utils/dbus/bus.h>
#include <fcitx-utils/dbus/objectvtable.h>
#include <fcitx-utils/event.h>
#include <fcitx-utils/eventdispatcher.h>

#include <future>
#include <stdexcept>

namespace parlivox::fcitx5::testing {

struct KdeKeyboardService::Loop {
    fcitx::EventLoop loop;
    fcitx::EventDispatcher dispatcher;
};

namespace {

using LayoutNames = fcitx::dbus::DBusStruct<std::string, std::string, std::string>;

/// KWin's object: what it answers is the service's.
class LayoutsObject : public fcitx::dbus::ObjectVTable<LayoutsObject> {
public:
    LayoutsObject(std::vector<LayoutNames> layouts, std::function<void(unsigned)> selected)
        : layouts_(std::move(layouts)), selected_(std::move(selected)) {}

    std::vector<LayoutNames> getLayoutsList() { return layouts_; }
    bool setLayout(std::uint32_t index) {
        selected_(index);
        return index < layouts_.size();
    }

private:
    std::vector<LayoutNames> layouts_;
    std::function<void(unsigned)> selected_;

    FCITX_OBJECT_VTABLE_METHOD(getLayoutsList, "getLayoutsList", "", "a(sss)");
    FCITX_OBJECT_VTABLE_METHOD(setLayout, "setLayout", "u", "b");
};

}  // namespace

KdeKeyboardService::KdeKeyboardService(const std::string& busAddress, std::vector<Layout> layouts)
    : layouts_(std::move(layouts)), loop_(std::make_unique<Loop>()) {
    std::promise<std::string> started;
    auto failure = started.get_future();
    thread_ = std::thread([this, busAddress, &started] {
        fcitx::dbus::Bus bus(busAddress);
        std::vector<LayoutNames> names;
        // Without the variant: KWin names only the layout, the description tells the variant.
        for (const auto& layout : layouts_) names.emplace_back(layout.shortName, "", layout.longName);
        LayoutsObject object(std::move(names), [this](unsigned index) {
            std::lock_guard lock(mutex_);
            selected_.push_back(index);
        });
        if (!bus.isOpen()) {
            started.set_value("cannot reach the bus at " + busAddress);
            return;
        }
        bus.attachEventLoop(&loop_->loop);
        loop_->dispatcher.attach(&loop_->loop);
        if (!bus.addObjectVTable("/Layouts", "org.kde.KeyboardLayouts", object) ||
            !bus.requestName("org.kde.keyboard", fcitx::Flags<fcitx::dbus::RequestNameFlag>(0))) {
            started.set_value("cannot own org.kde.keyboard");
            return;
        }
        started.set_value("");
        loop_->loop.exec();
        bus.detachEventLoop();
    });
    if (const auto error = failure.get(); !error.empty()) {
        thread_.join();
        throw std::runtime_error(error);
    }
}

KdeKeyboardService::~KdeKeyboardService() {
    loop_->dispatcher.schedule([this] { loop_->loop.exit(); });
    thread_.join();
}

std::vector<unsigned> KdeKeyboardService::selected() const {
    std::lock_guard lock(mutex_);
    return selected_;
}

bool KdeKeyboardService::waitForSelections(std::size_t count, std::chrono::milliseconds timeout) const {
    return xsession::waitUntil([&] { return selected().size() >= count; }, timeout, std::chrono::milliseconds(5));
}

}  // namespace parlivox::fcitx5::testing
