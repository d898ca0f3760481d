// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/desktop/QtWait.h"

#include "tools/xsession/Wait.h"

#include <QCoreApplication>

namespace parlivox::test {

bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    return xsession::waitUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            return condition();
        },
        timeout, std::chrono::milliseconds(1));
}

}  // namespace parlivox::test
