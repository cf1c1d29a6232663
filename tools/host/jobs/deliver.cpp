#include "host/jobs/deliver.h"

#include "exchange/exchange_file.h"
#include "host/base/host_text.h"
#include "host/files/gis_export.h"
#include "host/files/host_files.h"

namespace scarpix::host {

namespace {

// The exchange form to its file, or to standard output for "-".
void WriteExchange(const Output& output, const std::string& bytes) {
    if (output.file == "-") {
        *output.standardOutput << bytes;
        output.standardOutput->flush();
    } else {
        WriteFileBytes(output.file, bytes);
    }
}

// Exports the result in the format of the file's name; says how much it holds.
std::string Export(const JobResult& result, const Output& output) {
    const ExportOptions options{output.crs, result.layer, result.origin.x, result.origin.y};
    switch (result.shape) {
        case ResultShape::Lines:
            ExportLines(output.file, result.lines, options);
            return Plural(result.lines.size(), result.one, result.many);
        case ResultShape::Triangles:
            ExportTriangles(output.file, result.triangles, options);
            return Plural(result.triangles.size(), result.one, result.many);
        case ResultShape::Nodes:
            break;
    }
    const std::int64_t empty = ExportNodes(output.file, result.plan, result.nodes, result.valueName, options);
    return Plural(result.nodes.size(), result.one, result.many) +
           (empty > 0 ? ", " + std::to_string(empty) + " without a value are NoData" : std::string());
}

JobResult Lines(std::vector<std::vector<Corner<double>>> lines, std::string exchange, const char* one,
                const char* many, const char* layer) {
    JobResult result;
    result.shape = ResultShape::Lines;
    result.lines = std::move(lines);
    result.exchange = std::move(exchange);
    result.exchangeWhat = Plural(result.lines.size(), one, many);
    result.one = one;
    result.many = many;
    result.layer = layer;
    return result;
}

JobResult Nodes(const GridPlan& plan, std::vector<Corner<double>> nodes, std::string exchange,
                std::string exchangeWhat, const char* layer, const char* valueName) {
    JobResult result;
    result.shape = ResultShape::Nodes;
    result.plan = plan;
    result.nodes = std::move(nodes);
    result.exchange = std::move(exchange);
    result.exchangeWhat = std::move(exchangeWhat);
    result.one = "grid node";
    result.many = "grid nodes";
    result.layer = layer;
    result.valueName = valueName;
    return result;
}

}  // namespace

void Deliver(const JobResult& result, const Output& output) {
    if (output.file.empty()) return;
    const OutputFormat format = FormatOfPath(output.file);
    std::string what = result.exchangeWhat;
    if (format == OutputFormat::Exchange) {
        WriteExchange(output, result.exchange);
    } else {
        what = Export(result, output);
    }
    if (output.file == "-" || output.messages == nullptr) return;
    *output.messages << "written: " << output.file.string() << " (" << FormatName(format) << ", " << what << ")\n";
}

JobResult ResultOf(const Surface& triangulated) {
    JobResult result;
    result.shape = ResultShape::Triangles;
    result.triangles = CornersOf(triangulated);
    result.exchange = triangulated.tinFile;
    result.exchangeWhat = Plural(result.triangles.size(), "triangle", "triangles");
    result.one = "triangle";
    result.many = "triangles";
    result.layer = "tin";
    result.limits = triangulated.limits;
    return result;
}

JobResult ResultOf(const ContoursJob& job) {
    // ENH writes nothing without segments: its empty header then.
    JobResult result = Lines(job.polylines, job.polylineFile.empty() ? std::string("\r\n") : job.polylineFile,
                             "contour line", "contour lines", "contours");
    result.limits = job.limits;
    return result;
}

JobResult SegmentsOf(const ContoursJob& job) {
    JobResult result = Lines(SegmentLines(job.contourFile), job.contourFile, "contour segment", "contour segments",
                             "contour_segments");
    result.limits = job.limits;
    return result;
}

JobResult ResultOf(const VolumeJob& job) {
    JobResult result = Nodes(job.grid.plan, job.differences, ResultFile(job.run, PointFileName),
                             Plural(job.differences.size(), "grid node", "grid nodes"), "difference", "difference");
    result.limits = job.limits;
    return result;
}

JobResult ResultOf(const GridJob& job) {
    JobResult result = Nodes(job.grid.plan, GridNodes(job.grid.plan, job.triangles), job.triangleFile,
                             Plural(job.triangles.size(), "triangle", "triangles"), "grid", "elevation");
    result.limits = job.limits;
    return result;
}

}  // namespace scarpix::host
