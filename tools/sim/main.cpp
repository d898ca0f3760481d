// SPDX-License-Identifier: GPL-3.0-or-later
// parlivox-sim: runs the engine on the simulated desktop, driven by a script.
//   parlivox-sim [SCRIPT]    reads the script from SCRIPT, or from standard input
#include "runtime/VirtualRuntime.h"
#include "tools/sim/ScenarioRunner.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

namespace {

/// The whole of a file; none when it cannot be read (errno tells why).
std::optional<std::string> readAll(std::FILE* file) {
    std::string out;
    std::array<char, 65536> buffer{};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) out.append(buffer.data(), n);
    if (std::ferror(file)) return std::nullopt;
    return out;
}

std::optional<std::string> readScript(const std::string& path) {
    if (path == "-") return readAll(stdin);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    auto script = readAll(file);
    const int error = errno;
    std::fclose(file);
    errno = error;
    return script;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace parlivox;
    if (argc > 2) {
        std::cerr << "usage: parlivox-sim [SCRIPT]\n";
        return 2;
    }
    const std::string path = argc == 2 ? argv[1] : "-";
    const auto script = readScript(path);
    if (!script) {
        std::cerr << "error: cannot read " << simtool::printable(path) << ": " << std::strerror(errno) << "\n";
        return 2;
    }

    runtime::Runtime::installShared(std::make_shared<runtime::VirtualRuntime>());
    int status = 0;
    try {
        simtool::ScenarioRunner runner(std::cout);
        runner.run(simtool::parseScript(*script));
    } catch (const simtool::ScriptError& error) {
        std::cout.flush();
        std::cerr << "error: " << error.what() << "\n";
        status = 2;
    } catch (const std::exception& error) {
        std::cout.flush();
        std::cerr << "internal error: " << simtool::printable(error.what()) << "\n";
        status = 1;
    }
    // Output that never arrived is a failure, whatever the script did.
    if (!std::cout.flush() || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::cerr << "error: cannot write the output\n";
        return 1;
    }
    return status;
}
