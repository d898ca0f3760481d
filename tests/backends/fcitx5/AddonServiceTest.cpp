// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/fcitx5/AddonService.h"

#include "backends/fcitx5/Fcitx5Runtime.h"
#include "support/TestSupport.h"
#include "support/fcitx5/LoopWait.h"
#include "tools/xsession/SessionBus.h"

#include <gtest/gtest.h>

#include <fcitx-utils/dbus/matchrule.h>
#include <fcitx-utils/dbus/message.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace parlivox::fcitx5 {
namespace {

using namespace std::chrono_literals;
using testing::runUntil;

/// The addon's service on a private session bus, on fcitx5's loop with a runtime and a log of its
/// own, and a client of the program's kind on the same bus and loop.
class AddonServiceTest : public ::testing::Test {
protected:
    AddonServiceTest() {
        bus.attachEventLoop(&loop);
        client.attachEventLoop(&loop);
        logger->setEnabled(true);
    }

    /// A call to the service's object and its reply, without blocking the loop that answers it.
    fcitx::dbus::Message call(const char* method, const std::function<void(fcitx::dbus::Message&)>& arguments = {}) {
        auto message =
            client.createMethodCall(AddonBusNames::name, AddonBusNames::path, AddonBusNames::interface, method);
        if (arguments) arguments(message);
        std::optional<fcitx::dbus::Message> reply;
        auto pending = message.callAsync(2'000'000, [&](fcitx::dbus::Message& answer) {
            reply.emplace(std::move(answer));
            return true;
        });
        if (!runUntil(loop, [&] { return reply.has_value(); }))
            throw std::runtime_error(std::string("no reply to ") + method);
        return std::move(*reply);
    }

    template <typename T>
    T answer(const char* method) {
        auto reply = call(method);
        EXPECT_FALSE(reply.isError()) << method << ": " << reply.errorName() << " " << reply.errorMessage();
        T value{};
        reply >> value;
        return value;
    }

    std::string owner() { return client.serviceOwner(AddonBusNames::name, 2'000'000); }

    void log(const std::string& message) {
        logger->log(message);
        runUntil(loop,
                 [&] { return !logger->entries().empty() && test::messageOf(logger->entries().back()) == message; });
    }

    xsession::SessionBus session{{}};
    fcitx::EventLoop loop;
    Fcitx5Runtime runtime{loop};
    std::shared_ptr<Logger> logger = Logger::create(runtime);
    fcitx::dbus::Bus bus{session.address()};
    fcitx::dbus::Bus client{session.address()};
};

TEST_F(AddonServiceTest, OwnsTheNameWhileItLivesAndSaysTheEngineIsActive) {
    EXPECT_EQ(owner(), "");
    {
        AddonService service(bus, *logger);
        EXPECT_EQ(owner(), bus.uniqueName());
        EXPECT_TRUE(answer<bool>("IsActive"));
    }
    EXPECT_TRUE(runUntil(loop, [&] { return owner().empty(); }));
}

TEST_F(AddonServiceTest, ASecondEngineIsRefusedTheName) {
    AddonService first(bus, *logger);
    fcitx::dbus::Bus other(session.address());
    other.attachEventLoop(&loop);

    EXPECT_THROW((AddonService{other, *logger}), std::runtime_error);
    EXPECT_EQ(owner(), bus.uniqueName());
}

TEST_F(AddonServiceTest, EachPublishedLineIsASignalInOrderAndTheRecentOnesAreThereOnRequest) {
    log("before the service");
    AddonService service(bus, *logger);
    std::vector<std::string> signalled;
    auto match = client.addMatch(
        fcitx::dbus::MatchRule(AddonBusNames::name, AddonBusNames::path, AddonBusNames::interface, "LogLine"),
        [&](fcitx::dbus::Message& message) {
            std::string line;
            message >> line;
            signalled.push_back(test::messageOf(line));
            return true;
        });
    // The match reaches the bus with the loop's next turn.
    answer<bool>("IsActive");

    logger->log("Buffer: append 'g'");
    logger->log("Buffer: append 'h'");
    ASSERT_TRUE(runUntil(loop, [&] { return signalled.size() >= 2; })) << signalled.size();
    log("Conversion: 'gh' -> 'пр'");
    ASSERT_TRUE(runUntil(loop, [&] { return signalled.size() >= 3; }));

    EXPECT_EQ(signalled,
              (std::vector<std::string>{"Buffer: append 'g'", "Buffer: append 'h'", "Conversion: 'gh' -> 'пр'"}));
    const auto recent = answer<std::vector<std::string>>("RecentLines");
    EXPECT_EQ(recent, logger->entries());
    ASSERT_EQ(recent.size(), 4u);
    EXPECT_EQ(test::messageOf(recent.front()), "before the service");
}

TEST_F(AddonServiceTest, LoggingIsSwitchedFromTheBusAndEveryChangeIsSignalled) {
    AddonService service(bus, *logger);
    std::vector<std::string> heard;
    const auto listen = [&](const char* signal, std::function<std::string(fcitx::dbus::Message&)> read) {
        return client.addMatch(
            fcitx::dbus::MatchRule(AddonBusNames::name, AddonBusNames::path, AddonBusNames::interface, signal),
            [&heard, read](fcitx::dbus::Message& message) {
                heard.push_back(read(message));
                return true;
            });
    };
    auto logging = listen("LoggingChanged", [](fcitx::dbus::Message& message) {
        bool on = false;
        message >> on;
        return std::string(on ? "on" : "off");
    });
    auto lines = listen("LogLine", [](fcitx::dbus::Message& message) {
        std::string line;
        message >> line;
        return test::messageOf(line);
    });
    EXPECT_TRUE(answer<bool>("IsLogging"));

    EXPECT_FALSE(call("SetLogging", [](fcitx::dbus::Message& message) { message << false; }).isError());
    EXPECT_FALSE(logger->isEnabled());
    EXPECT_FALSE(answer<bool>("IsLogging"));
    logger->log("typed while off");
    // Turned on inside the addon (fcitx5's own verbosity, say): the program hears it too.
    logger->setEnabled(true);
    // Asked for what it already is: no change, no signal.
    call("SetLogging", [](fcitx::dbus::Message& message) { message << true; });
    log("on again");

    // Signals come in the order they were sent: once the last is here, none is missing or extra.
    ASSERT_TRUE(runUntil(loop, [&] { return !heard.empty() && heard.back() == "on again"; }));
    EXPECT_EQ(heard, (std::vector<std::string>{"off", "on", "on again"}));
}

}  // namespace
}  // namespace parlivox::fcitx5
