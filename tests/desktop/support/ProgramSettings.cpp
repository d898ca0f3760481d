#include "support/ProgramSettings.h"

namespace parlivox::test {

xsession::Environment withoutWelcomeWindow(const xsession::ConfigHome& config) {
    config.write("parlivox/parlivox.conf", "[General]\nshowWelcomeOnLaunch=false\n");
    return config.environment();
}

}  // namespace parlivox::test
