/*
 * Checks a given label before parsing anything, then reads the triangles in double precision and
 * passes them straight to the writer of the exchange form.
 */
#include "host/files/host_rewrite.h"

#include "exchange/exchange_records.h"
#include "host/files/host_files.h"
#include "host/files/user_input.h"

namespace scarpix::host {

std::string RewriteTriangleFile(std::string_view bytes, const std::string& name,
                                const std::optional<std::string>& label) {
    if (label) CheckLabel(*label);
    return TriangleExchangeFile(ReadUserTriangles(bytes, name, Precision::Double), name, label);
}

}  // namespace scarpix::host
