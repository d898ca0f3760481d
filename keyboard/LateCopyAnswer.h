// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Pasteboard.h"
#include "runtime/Runtime.h"

#include <memory>
#include <optional>

namespace parlivox {

/// A copy the program asked for and gave up on: when the application in front answers it after
/// all (a busy one, seconds later), its answer would replace the user's pasteboard. It is put
/// back at once then, but not once another program has written to the pasteboard (its content
/// stands), nor once the user has done anything (a copy then may be theirs), nor after
/// `watchTime`. Main thread; one instance, owned by the keyboard monitor.
class LateCopyAnswer {
public:
    static constexpr double watchTime = 10.0;
    static constexpr double lookInterval = 0.05;

    explicit LateCopyAnswer(runtime::Runtime& runtime) : runtime_(runtime) {}
    ~LateCopyAnswer() { forget(); }
    LateCopyAnswer(const LateCopyAnswer&) = delete;
    LateCopyAnswer& operator=(const LateCopyAnswer&) = delete;

    /// Watches for the answer to a copy sent when the pasteboard's writes were `before`; `saved`
    /// is what it held then.
    void await(std::optional<platform::Pasteboard::Contents> saved, const platform::Pasteboard::Writes& before);
    /// The user typed or clicked.
    void userActed() { forget(); }
    void forget();
    bool isAwaiting() const { return watch_ != nullptr; }

private:
    struct Watch {
        std::optional<platform::Pasteboard::Contents> saved;
        platform::Pasteboard::Writes before;
        double waited = 0;
    };
    void look();

    runtime::Runtime& runtime_;
    std::shared_ptr<Watch> watch_;
};

}  // namespace parlivox
