// ekbridge: answers one reminders operation with one JSON line on standard
// output and exit status 0, whatever the outcome. Standard error stays empty;
// the caller reads failures from the JSON.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <libical/ical.h>

#include "commands.h"

int main(int argc, char** argv) {
    // libical must report problems through its return values, never abort.
    icalerror_set_errors_are_fatal(0);

    std::string line;
    try {
        std::vector<std::string_view> args(argv, argv + argc);
        line = ekbridge::run(args);
    } catch (const std::exception& e) {
        line = ekbridge::error_answer(std::string("Unexpected failure: ") + e.what());
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return 0;
}
