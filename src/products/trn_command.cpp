#include "products/trn_command.h"

namespace scarpix {

void TrnCommand(std::string& commandLine) {
    (void)commandLine;  // not built yet
}

}  // namespace scarpix
