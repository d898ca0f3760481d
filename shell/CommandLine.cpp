#include "shell/CommandLine.h"

namespace parlivox::shell {

const char* CommandLine::usage() {
    return "Usage: parlivox [--log]\n"
           "Fixes text typed in the wrong keyboard layout: tap Shift twice to convert the last word,\n"
           "the selection or the copied text between English and Russian.\n"
           "\n"
           "  --log      print the diagnostic log on standard output\n"
           "  --help     show this help\n"
           "  --version  show the version\n";
}

CommandLine CommandLine::parse(const std::vector<std::string>& arguments) {
    CommandLine line;
    for (const auto& argument : arguments) {
        if (argument == "--log") {
            line.echoLog = true;
        } else if (argument == "--help" || argument == "-h") {
            line.exitStatus = 0;
            line.message = usage();
            return line;
        } else if (argument == "--version") {
            line.exitStatus = 0;
            line.message = "parlivox " PARLIVOX_VERSION "\n";
            return line;
        } else {
            line.exitStatus = 2;
            line.message = "parlivox: unknown option \"" + argument + "\"\n" + usage();
            return line;
        }
    }
    return line;
}

}  // namespace parlivox::shell
