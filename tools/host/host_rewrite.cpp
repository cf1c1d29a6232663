#include "host/host_rewrite.h"

#include <vector>

#include "host/host_files.h"

namespace scarpix::host {

namespace {

constexpr int Decimals = 6;

void AppendCorner(std::string& record, const Corner<double>& corner) {
    for (const double value : {corner.x, corner.y, corner.z}) {
        if (record.size() > 1) record.push_back(' ');
        record += CompactFixed(value, Decimals);
    }
}

}  // namespace

void CheckLabel(const std::string& label) {
    if (label.size() > LabelLength) {
        Fail("the label \"" + label + "\" is longer than " + std::to_string(LabelLength) +
             " characters, the length scarpix compares");
    }
    if (label.find_first_of("\"\r\n") != std::string::npos) {
        Fail("a label cannot hold a double quote or a line end");
    }
}

std::string ReadersFormRecord(const Triangle<double>& triangle, const std::optional<std::string>& label) {
    std::string record = "(";
    AppendCorner(record, triangle.p1);
    AppendCorner(record, triangle.p2);
    AppendCorner(record, triangle.p3);
    record.push_back(' ');
    if (label) record += "\"" + *label + "\"";
    record.push_back(')');
    return record;
}

std::string RewriteTriangleFile(std::string_view bytes, const std::string& name,
                                const std::optional<std::string>& label) {
    if (label) CheckLabel(*label);
    std::vector<std::string> records;
    for (const LabelledTriangle& triangle : ParseTriangleFile(bytes, name)) {
        std::optional<std::string> kept = label;
        if (!kept && !triangle.label.empty()) kept = triangle.label;
        records.push_back(ReadersFormRecord(triangle.corners, kept));
    }
    return JoinRecords(records);
}

}  // namespace scarpix::host
