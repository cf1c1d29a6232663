/*
 * Turns earthworks results into text built whole in memory: three CSV tables and one LandXML
 * document. Each function takes finished rows and returns a string; they share no state and may be
 * called in any order. Computed numbers pass through Value, and names through CsvField in the CSV
 * and XmlEscaped in the XML, so a name cannot break the structure around it.
 */
#include "host/files/earthworks_files.h"

#include <cmath>

#include "host/base/host_text.h"

namespace scarpix::host {

namespace {

// Six decimals: a millimetre's thousandth at projected coordinates, never
// a long tail of rounding.
std::string Value(double value) { return ShortDecimal(value, 6); }

// The comma goes before the value, so a row starts with a bare first column and ends without a
// trailing comma. An empty value still writes its comma and keeps the later columns in place.
void Cell(std::string& csv, const std::string& value) {
    csv += ',';
    csv += value;
}

// A comma, a quote or a line break makes the field quoted, with inner quotes doubled: Pit "A"
// becomes "Pit ""A""".
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

}  // namespace

std::string SectionsCsv(const std::vector<SectionRow>& rows, bool withDesign) {
    std::string csv = withDesign ? "chainage,x,y,cut_area,fill_area,cut,fill,total_cut,total_fill,mass_haul\n"
                                 : "chainage,x,y,ground_width\n";
    for (const SectionRow& row : rows) {
        const survey::EndAreaRow& a = row.areas;
        csv += Value(a.chainage) + "," + Value(row.x) + "," + Value(row.y);
        if (withDesign) {
            // The order must stay that of the header above, from cut_area to mass_haul.
            for (const double v : {a.cutArea, a.fillArea, a.cut, a.fill, a.totalCut, a.totalFill, a.massHaul})
                Cell(csv, Value(v));
        } else {
            Cell(csv, Value(row.groundWidth));
        }
        csv += "\n";
    }
    return csv;
}

std::string ProfileCsv(const ProfileTable& table) {
    std::string csv = "chainage";
    for (const std::string& name : table.names) Cell(csv, CsvField(name));
    csv += "\n";
    // `heights` must have a row for each chainage, its values in the order of `names`.
    for (std::size_t r = 0; r < table.chainages.size(); ++r) {
        csv += Value(table.chainages[r]);
        for (const double z : table.heights[r]) Cell(csv, std::isnan(z) ? std::string() : Value(z));
        csv += "\n";
    }
    return csv;
}

std::string ZonesCsv(const std::vector<ZoneRow>& zones) {
    std::string csv = "zone,cut,fill,net,cut_area,fill_area\n";
    for (const ZoneRow& zone : zones) {
        const survey::ExactVolumes& v = zone.volumes;
        csv += CsvField(zone.name);
        for (const double value : {v.cut, v.fill, v.net, v.cutArea, v.fillArea}) Cell(csv, Value(value));
        csv += "\n";
    }
    return csv;
}

std::string CrossSectionsLandXml(const std::string& name, const std::vector<Corner<double>>& alignment,
                                 const std::vector<CrossSectionXml>& sections) {
    std::string lines;
    // Horizontal length: the points (0,0), (3,4), (3,4), (3,10) give 5 + 0 + 6 = 11 and two Line
    // elements.
    double length = 0;
    for (std::size_t i = 1; i < alignment.size(); ++i) {
        const Corner<double>& a = alignment[i - 1];
        const Corner<double>& b = alignment[i];
        const double d = std::hypot(b.x - a.x, b.y - a.y);
        // Skips a repeated point; as a negation the test also skips a NaN distance, which would
        // spoil the sum.
        if (!(d > 0)) continue;
        length += d;
        lines += "        <Line><Start>" + Value(a.y) + " " + Value(a.x) + "</Start><End>" + Value(b.y) + " " +
                 Value(b.x) + "</End></Line>\n";
    }
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">\n"
        "  <Units><Metric linearUnit=\"meter\" areaUnit=\"squareMeter\" volumeUnit=\"cubicMeter\"/></Units>\n"
        "  <Alignments>\n    <Alignment name=\"" +
        XmlEscaped(name) + "\" length=\"" + Value(length) + "\" staStart=\"0\">\n      <CoordGeom>\n" + lines +
        "      </CoordGeom>\n      <CrossSects>\n";
    for (const CrossSectionXml& section : sections) {
        xml += "        <CrossSect sta=\"" + Value(section.chainage) + "\"";
        if (!section.description.empty()) xml += " desc=\"" + XmlEscaped(section.description) + "\"";
        xml += ">\n";
        // A surface in several pieces gives several elements of the same name, so a gap in it is
        // not bridged by a line.
        for (const auto& [surface, pieces] : section.surfaces) {
            for (const survey::SectionPiece& piece : pieces) {
                xml += "          <CrossSectSurf name=\"" + XmlEscaped(surface) + "\"><PntList2D>";
                for (std::size_t k = 0; k < piece.points.size(); ++k) {
                    if (k > 0) xml += ' ';
                    xml += Value(piece.points[k].chainage) + " " + Value(piece.points[k].z);
                }
                xml += "</PntList2D></CrossSectSurf>\n";
            }
        }
        xml += "        </CrossSect>\n";
    }
    xml += "      </CrossSects>\n    </Alignment>\n  </Alignments>\n</LandXML>\n";
    return xml;
}

}  // namespace scarpix::host
