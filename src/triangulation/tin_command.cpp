#include "triangulation/tin_command.h"

namespace scarpix {

void TinCommand(std::string& commandLine) {
    (void)commandLine;  // not built yet
}

}  // namespace scarpix
