// kv840-soak [--minutes M | --seconds S] [--report-every S] [--db PATH]
#include "soak_run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Accepts only a whole decimal number with nothing after it, from 1 to 999999, so "12x", "" and
// "0" are all refused.
bool positive(const char* text, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value > 0 && value < 1000000;
}

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--minutes M | --seconds S] [--report-every S] [--db PATH]\n"
                 "Runs the panel's core, poller and database logger against the simulator\n"
                 "with faults injected (default 30 minutes) and checks that no answer is\n"
                 "mixed up, no row lost and no memory or descriptor leaked.\n",
                 program);
    return 2;
}

} // namespace

// Each option takes the next argument as its value. An unknown option, a missing value or a bad
// number prints the usage and exits with 2. Options not given keep the defaults of SoakOptions.
int main(int argc, char** argv) {
    kv840::soak::SoakOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        long value = 0;
        const bool hasValue = i + 1 < argc;
        if (arg == "--minutes" && hasValue && positive(argv[i + 1], value)) {
            options.duration = std::chrono::minutes(value);
        } else if (arg == "--seconds" && hasValue && positive(argv[i + 1], value)) {
            options.duration = std::chrono::seconds(value);
        } else if (arg == "--report-every" && hasValue && positive(argv[i + 1], value)) {
            options.reportEvery = std::chrono::seconds(value);
        } else if (arg == "--db" && hasValue) {
            // The path is taken as given, without checking.
            options.databasePath = QString::fromLocal8Bit(argv[i + 1]);
        } else {
            return usage(argv[0]);
        }
        // Skips the value just used.
        ++i;
    }
    return kv840::soak::runSoak(options);
}
