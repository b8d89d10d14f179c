// kv840d: the plant service. See kv840d --help.
#include "service_cli.h"
#include "settings_paths.h"

#include <iostream>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const bool installed = kv840::programLayout() == kv840::ProgramLayout::Installed;
    return kv840::service::runService(args, installed, std::cout, std::cerr);
}
