// parlivox-sim: runs the engine on the simulated desktop, driven by a script.
//   parlivox-sim [SCRIPT]    reads the script from SCRIPT, or from standard input
#include "runtime/VirtualRuntime.h"
#include "tools/sim/ScenarioRunner.h"

#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv) {
    using namespace parlivox;
    if (argc > 2) {
        std::cerr << "usage: parlivox-sim [SCRIPT]\n";
        return 2;
    }
    std::stringstream script;
    if (argc == 2 && std::string(argv[1]) != "-") {
        std::ifstream file(argv[1], std::ios::binary);
        if (!file) {
            std::cerr << "error: cannot read " << argv[1] << "\n";
            return 2;
        }
        script << file.rdbuf();
    } else {
        script << std::cin.rdbuf();
    }

    runtime::Runtime::installShared(std::make_shared<runtime::VirtualRuntime>());
    try {
        simtool::ScenarioRunner runner(std::cout);
        runner.run(simtool::parseScript(script.str()));
    } catch (const simtool::ScriptError& error) {
        std::cout.flush();
        std::cerr << "error: " << error.what() << "\n";
        return 2;
    } catch (const std::exception& error) {
        std::cout.flush();
        std::cerr << "internal error: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
