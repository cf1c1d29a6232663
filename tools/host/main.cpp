// scarpix-host: a reference host for scarpix. See --help.
#include <iostream>

#include "host/cli/host_cli.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return scarpix::host::HostMain(arguments, std::cout, std::cerr);
}
