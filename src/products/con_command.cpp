#include "products/con_command.h"

namespace scarpix {

void ConCommand(std::string& commandLine) {
    (void)commandLine;  // not built yet
}

}  // namespace scarpix
