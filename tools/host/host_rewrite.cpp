/*
 * Turns a user's triangle file into the exchange form the tool reads, with an optional label that
 * is checked before the file is parsed.
 */
#include "host/host_rewrite.h"

#include "exchange/exchange_records.h"
#include "host/host_files.h"
#include "host/user_input.h"

namespace scarpix::host {

void CheckLabel(const std::string& label) {
    // A label of exactly LabelLength characters passes, and so does an empty one.
    if (label.size() > LabelLength) {
        Fail("the label \"" + label + "\" is longer than " + std::to_string(LabelLength) +
             " characters, the length scarpix compares");
    }
    if (label.find_first_of("\"\r\n") != std::string::npos) {
        Fail("a label cannot hold a double quote or a line end");
    }
}

std::string RewriteTriangleFile(std::string_view bytes, const std::string& name,
                                const std::optional<std::string>& label) {
    if (label) CheckLabel(*label);
    return TriangleExchangeFile(ReadUserTriangles(bytes, name, Precision::Double), name, label);
}

}  // namespace scarpix::host
