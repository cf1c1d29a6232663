/*
 * Builds a uniform JobResult from each kind of job and writes it where the output asks. The
 * ResultOf and SegmentsOf functions fill in shape, geometry, names and either ready exchange text
 * or callbacks that make it on demand. Deliver then picks the route by the file's format: exchange
 * text or blocks, the host's own DXF, CSV and LandXML writers, or the GIS export calls for the
 * rest. The callbacks hold references to the job or surface, so that object must stay alive and in
 * place until Deliver has returned.
 */
#include "host/jobs/deliver.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "exchange/exchange_file.h"
#include "host/base/host_text.h"
#include "host/files/gis_export.h"
#include "host/files/host_files.h"
#ifdef SCARPIX_HAVE_EXPAT
#include "host/files/landxml.h"
#endif

namespace scarpix::host {

namespace {

// The exchange form to its file, or to standard output for "-".
void WriteExchange(const Output& output, const std::string& bytes) {
    if (output.file == "-") {
        // A full disk or a closed standard output is a failure, never a
        // result that did not arrive reported as written.
        errno = 0;
        *output.standardOutput << bytes;
        // Pushes buffered bytes out now, so that a write that fails late is seen by the test
        // below; errno was cleared first so that an old error is not named.
        output.standardOutput->flush();
        if (!*output.standardOutput) {
            const int reason = errno;
            Fail("standard output: cannot be written" +
                 (reason != 0 ? ": " + std::string(std::strerror(reason)) : std::string()));
        }
    } else {
        WriteFileBytes(output.file, bytes);
    }
}

// Whether each line lies on an index level: every n-th multiple of the
// interval, counted from zero. None without an interval.
std::vector<bool> IndexLines(const JobResult& result, int every) {
    std::vector<bool> index;
    // The list is then empty rather than all false, which is why DxfOf checks its size. The
    // negated test also turns away a NaN interval.
    if (!(result.interval > 0) || every < 1) return index;
    for (const auto& line : result.lines) {
        const double level = line.empty() ? 0.5 : std::round(line.front().z / result.interval);
        // Keeps the cast to a 64-bit integer in range and turns NaN away. With an interval of 0.5
        // and every at 5, height 12.5 is level 25 and an index line, while height 12.0 is level 24
        // and is not.
        const bool whole = std::fabs(level) < 9e15;
        index.push_back(whole && std::int64_t(level) % every == 0);
    }
    return index;
}

std::string DxfOf(const JobResult& result, const Output& output) {
    DxfDrawing drawing;
    drawing.layers = output.dxfLayers;
    const std::vector<bool> index = IndexLines(result, output.indexEvery);
    for (std::size_t i = 0; i < result.lines.size(); ++i) {
        if (result.lines[i].empty()) continue;
        // The flag is looked up by the line's place in result.lines, so skipped empty lines do not
        // shift it. The first vertex gives the level for the whole line.
        drawing.contours.push_back({result.lines[i].front().z, i < index.size() && index[i], result.lines[i]});
    }
    drawing.triangles = result.triangles;
    drawing.nodes = result.nodes;
    return WriteDxf(drawing);
}

std::string CsvOf(const JobResult& result) {
    std::string text = "x,y,z," + result.valueName + "\n";
    for (const Corner<double>& n : result.nodes) {
        // The height is written twice, as z and under the value's own name, from one string so
        // that both agree.
        const std::string z = ShortestText(n.z);
        text += ShortestText(n.x) + "," + ShortestText(n.y) + "," + z + "," + z + "\n";
    }
    return text;
}

#ifdef SCARPIX_HAVE_EXPAT
// The TIN as one LandXML surface: each place once, in the order the
// triangles first name it.
std::string LandXmlOf(const JobResult& result, const std::string& name) {
    LandXmlSurface surface;
    surface.name = name;
    std::map<std::tuple<double, double, double>, std::size_t> known;
    for (const Triangle<double>& t : result.triangles) {
        std::array<std::size_t, 3> face{};
        std::size_t k = 0;
        for (const Corner<double>& c : {t.p1, t.p2, t.p3}) {
            // Emplace leaves a known place alone and returns its index; a new one takes the index
            // its point is about to get. Coordinates must match exactly. Two triangles sharing an
            // edge thus give four points, named 1 to 4, while the faces hold indices 0 to 3.
            const auto [at, added] = known.emplace(std::make_tuple(c.x, c.y, c.z), surface.points.size());
            if (added) {
                surface.points.push_back({std::to_string(surface.points.size() + 1),
                                          {ShortestText(c.x), ShortestText(c.y), ShortestText(c.z)},
                                          c});
            }
            face[k++] = at->second;
        }
        surface.faces.push_back(face);
    }
    const auto add = [](std::vector<SurfaceLine>& to, const std::vector<std::vector<Corner<double>>>& lines,
                        const char* kind, const char* first, const char* others) {
        for (const std::vector<Corner<double>>& line : lines) {
            // Numbered from the lines written so far; the first may carry another type than the
            // rest.
            SurfaceLine written{kind + std::to_string(to.size() + 1), to.empty() ? first : others, {}, line};
            for (const Corner<double>& c : line)
                written.text.push_back({ShortestText(c.x), ShortestText(c.y), ShortestText(c.z)});
            to.push_back(std::move(written));
        }
    };
    add(surface.breaklines, result.breaklines, "breakline ", "standard", "standard");
    // The rings as the triangulation took them, closed again as LandXML writes a ring.
    std::vector<std::vector<Corner<double>>> rings = result.boundaryRings;
    for (auto& ring : rings) {
        if (!ring.empty()) ring.push_back(ring.front());
    }
    // The first ring is written as outer and the others as void, so the outer boundary must come
    // first in boundaryRings.
    add(surface.boundaries, rings, "boundary ", "outer", "void");
    return WriteLandXml(surface);
}
#endif

// The formats the host writes itself, through the whole-or-nothing write.
std::string OwnExport(const JobResult& result, const Output& output, OutputFormat format) {
    if (format == OutputFormat::Dxf) {
        WriteFileBytes(output.file, DxfOf(result, output));
    } else if (format == OutputFormat::Csv) {
        WriteFileBytes(output.file, CsvOf(result));
    } else {
#ifdef SCARPIX_HAVE_EXPAT
        WriteFileBytes(output.file, LandXmlOf(result, output.file.stem().string()));
#endif
    }
    // Counted by the result's shape, not by the file's format.
    const std::size_t count = result.shape == ResultShape::Lines       ? result.lines.size()
                              : result.shape == ResultShape::Triangles ? result.triangles.size()
                                                                       : result.nodes.size();
    return Plural(count, result.one, result.many);
}

// Exports the result in the format of the file's name; says how much it holds.
std::string Export(const JobResult& result, const Output& output) {
    const OutputFormat format = FormatOfPath(output.file);
    if (format == OutputFormat::Dxf || format == OutputFormat::Csv || format == OutputFormat::LandXml)
        return OwnExport(result, output, format);
    const ExportOptions options{output.crs,           result.layer,    output.precision,
                                output.overwriteFile, result.origin.x, result.origin.y};
    switch (result.shape) {
        case ResultShape::Lines:
            ExportLines(output.file, result.lines, IndexLines(result, output.indexEvery), options);
            return Plural(result.lines.size(), result.one, result.many);
        case ResultShape::Triangles:
            ExportTriangles(output.file, result.triangles, options);
            return Plural(result.triangles.size(), result.one, result.many);
        case ResultShape::Nodes:
            break;
    }
    // Twelve nodes of which three have no value are described as "12 grid nodes, 3 without a value
    // are NoData".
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
    // Counted from result.lines, as the parameter has been moved from.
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
    // Blocks go straight to a file, so the whole text need not be built here first; standard
    // output takes it in one piece below.
    if (format == OutputFormat::Exchange && result.exchangeBlocks && output.file != "-") {
        WriteFileBlocks(output.file, result.exchangeBlocks);
    } else if (format == OutputFormat::Exchange) {
        // A callback wins over stored text, so a builder that sets exchangeOf may leave exchange
        // empty.
        WriteExchange(output, result.exchangeOf ? result.exchangeOf() : result.exchange);
    } else if (result.trianglesOf && result.triangles.empty()) {
        // The result is const, so the triangles are filled into a copy, whose callbacks still
        // refer to the same surface. Triangles already present skip this step.
        JobResult made = result;
        made.triangles = result.trianglesOf();
        what = Export(made, output);
    } else {
        what = Export(result, output);
    }
    // No message follows a result sent to standard output.
    if (output.file == "-" || output.messages == nullptr) return;
    *output.messages << "written: " << output.file.string() << " (" << FormatName(format) << ", " << what << ")\n";
}

JobResult ResultOf(const Surface& triangulated) {
    JobResult result;
    result.shape = ResultShape::Triangles;
    // The corners are made only for a format that takes them, the exchange form a block at a time.
    result.trianglesOf = [&triangulated]() { return CornersOf(triangulated); };
    result.exchangeOf = [&triangulated]() { return TinFileOf(triangulated); };
    result.exchangeBlocks = [&triangulated](const BlockSink& put) { TinFileBlocks(triangulated, put); };
    result.breaklines = triangulated.breaklines;
    result.boundaryRings = triangulated.boundaryRings;
    // Taken from the surface, since result.triangles stays empty until Deliver fills its copy.
    result.exchangeWhat = Plural(TriangleCount(triangulated), "triangle", "triangles");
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
    // The host's own lines are put into the exchange form only when delivered so.
    if (job.runs == 0) result.exchangeOf = [&job]() { return PolylineFileOf(job.polylines); };
    // IndexLines needs this to find index contours; no other builder here sets it.
    result.interval = job.interval.dz.value;
    result.limits = job.limits;
    return result;
}

JobResult SegmentsOf(const ContoursJob& job) {
    // Without a run the segments are made from the polylines; otherwise they are parsed from the
    // contour file, which also serves as the exchange text.
    if (job.runs == 0) {
        JobResult result =
            Lines(SegmentsOfLines(job.polylines), {}, "contour segment", "contour segments", "contour_segments");
        result.exchangeOf = [&job]() { return SegmentFileOf(job.polylines); };
        result.limits = job.limits;
        return result;
    }
    JobResult result = Lines(SegmentLines(job.contourFile), job.contourFile, "contour segment", "contour segments",
                             "contour_segments");
    result.limits = job.limits;
    return result;
}

JobResult ResultOf(const VolumeJob& job) {
    // A job of the host's engine writes its nodes itself; VOL's run has its file.
    const bool own = job.run.results.empty();
    JobResult result =
        Nodes(job.grid.plan, job.differences, own ? std::string() : ResultFile(job.run, PointFileName),
              Plural(job.differences.size(), "grid node", "grid nodes"), "difference", "difference");
    // Set just for the host's own nodes: Deliver prefers the callback, which would otherwise
    // replace VOL's file with rewritten text.
    if (own) result.exchangeOf = [&job]() { return NodeFileOf(job.differences); };
    result.limits = job.limits;
    // Reaches the exporters through the options built in Export.
    result.origin = job.grid.origin;
    return result;
}

JobResult ResultOf(const GridJob& job) {
    JobResult result = Nodes(job.grid.plan, job.nodes, {}, Plural(job.nodes.size(), "grid node", "grid nodes"),
                             "grid", "elevation");
    // The nodes are put into exchange text on request, so a GIS export does not pay for it.
    result.exchangeOf = [&job]() { return GridNodeFileOf(job.nodes); };
    result.limits = job.limits;
    result.origin = job.grid.origin;
    return result;
}

}  // namespace scarpix::host
