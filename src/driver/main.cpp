// Scarpix: one terrain command per run, named in the command file of the
// exchange directory (TEMP). Takes no command-line arguments.
#include "driver/command_driver.h"
#include "exchange/free_format_output.h"
#include "platform/platform.h"

int main() {
    const int exitCode = scarpix::RunCommandCycle();
    scarpix::EndConsoleOutput();
    scarpix::platform::ReleaseConsole();
    scarpix::platform::ExitProcess(exitCode);
}
