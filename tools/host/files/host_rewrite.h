// The rewrite every host does between runs: a triangle file as TIN and TRN
// write it (")" directly after the ninth number) is not accepted by the
// readers of triangle files, so it is written again in the readers' form,
// with a label when the file is to be one surface of VOL.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/files/host_files.h"

namespace scarpix::host {

/// The content of a triangle file, in either exchange form or as a person
/// has it (see user_input.h), rewritten into the readers' form: "(", the nine
/// numbers as written, separated by blanks, a blank, the label in double
/// quotes when there is one, ")". A given label replaces every record's
/// label; without one each record keeps the label it had, if any.
std::string RewriteTriangleFile(std::string_view bytes, const std::string& name,
                                const std::optional<std::string>& label);

}  // namespace scarpix::host
