#include "products/enh_command.h"

namespace scarpix {

void EnhCommand(std::string& commandLine) {
    (void)commandLine;  // not built yet
}

}  // namespace scarpix
