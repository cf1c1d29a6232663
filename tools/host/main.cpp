// scarpix-host: a reference host for scarpix. See --help.
#include <cerrno>
#include <cstring>
#include <iostream>

#include "host/cli/host_cli.h"
#include "host/process/heap.h"
#include "host/process/host_process.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    scarpix::host::PrepareHeap();
    scarpix::host::GuardStandardStreams();
    scarpix::host::CleanUpOnSignals();
    const int code = scarpix::host::HostMain(arguments, std::cout, std::cerr);
    // What went to standard output must have arrived.
    errno = 0;
    std::cout.flush();
    if (!std::cout) {
        const int reason = errno;
        std::cerr << "scarpix-host: standard output: cannot be written"
                  << (reason != 0 ? std::string(": ") + std::strerror(reason) : std::string()) << "\n";
        return scarpix::host::HostFailed;
    }
    return code;
}
