#include "products/vol_command.h"

namespace scarpix {

void VolCommand(std::string& commandLine) {
    (void)commandLine;  // not built yet
}

}  // namespace scarpix
