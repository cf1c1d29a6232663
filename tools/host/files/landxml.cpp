/*
 * Turns LandXML text into a surface and back, and a surface's faces into triangles. Reading runs
 * expat over the text with one Reading shared by the callbacks: a start tag opens an element, its
 * text gathers piece by piece, and the end tag turns that text into a point, a face or vertices.
 * Faces stay as point ids until parsing is over, when ResolveFaces makes them indexes. Writing
 * works from the number texts, not the values, and puts northing first again.
 */
#include "host/files/landxml.h"

#include <expat.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>

#include "exchange/free_format_input.h"
#include "host/base/host_text.h"
#include "host/files/host_files.h"

namespace scarpix::host {

namespace {

// Where the reader is in the document, and what it collects.
struct Reading {
    // Both strings are kept by reference, so they must outlive the Reading.
    Reading(const std::string& file, const std::string& asked) : name(file), wanted(asked) {}
    const std::string& name;    // of the file, for the messages
    const std::string& wanted;  // the surface asked for; empty: the first
    XML_Parser parser = nullptr;
    std::vector<std::string> surfaces;  // every surface's name
    // Set between the start and end tags of the chosen surface; outside it only surface names are
    // gathered.
    bool inWanted = false;
    bool done = false;                                        // the wanted surface is read
    std::string element;                                      // of the text being collected, empty when none
    std::string text;                                         // the text of that element
    std::string id;                                           // of the <P> being read
    bool invisible = false;                                   // of the <F> being read
    // Points at one of the two vectors inside surface, not at a line, so it stays valid as lines
    // are added.
    std::vector<SurfaceLine>* lines = nullptr;                // of the <Breakline> or <Boundary> being read
    std::unordered_map<std::string, std::size_t> pointLines;  // each point id's line
    // Runs parallel to faceLines: entry f of both belongs to the same visible face.
    std::vector<std::array<std::string, 3>> faceIds;
    std::vector<std::size_t> faceLines;
    LandXmlSurface surface;
    // Holds the message of a HostError caught in a callback until Parse can raise it again.
    std::optional<std::string> failure;
};

// Drops a namespace prefix, so "lx:Surface" and "Surface" both give "Surface". The result is a
// view into expat's own string, valid only during the callback.
std::string_view LocalName(const XML_Char* name) {
    const std::string_view full(name);
    const std::size_t colon = full.rfind(':');
    return colon == std::string_view::npos ? full : full.substr(colon + 1);
}

// Expat gives names and values alternately, ended by a null, hence the steps of two. A missing
// attribute and an empty one both come back as an empty string.
std::string Attribute(const XML_Char** attributes, std::string_view wanted) {
    for (std::size_t i = 0; attributes[i] != nullptr; i += 2) {
        if (LocalName(attributes[i]) == wanted) return attributes[i + 1];
    }
    return {};
}

std::string Where(const Reading& reading) {
    return reading.name + " line " + std::to_string(XML_GetCurrentLineNumber(reading.parser));
}

// Splits at blanks, tabs and line ends; runs of them count as one, so " 4  7 " gives "4" and "7",
// and blank text gives no words.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t\r\n", at);
        if (start == std::string_view::npos) break;
        at = std::min(text.find_first_of(" \t\r\n", start), text.size());
        words.emplace_back(text.substr(start, at - start));
    }
    return words;
}

// The text is checked first, so a refused number fails with its line in the message before the
// free-format reading sees it.
double Value(const Reading& reading, const std::string& text) {
    if (!IsUserNumber(text, Precision::Double)) Fail(Where(reading) + ": \"" + text + "\" is not a number");
    double value = 0;
    ReadFreeFormat(text, {&value}, "");
    return value;
}

// Northing, easting, elevation triples as x, y, z.
void ReadTriples(const Reading& reading, std::string_view text, std::vector<std::array<std::string, 3>>& texts,
                 std::vector<Corner<double>>& values) {
    const std::vector<std::string> words = Words(text);
    // Empty text is refused too, although 0 is a multiple of 3.
    if (words.empty() || words.size() % 3 != 0) {
        Fail(Where(reading) + ": " + std::to_string(words.size()) +
             " numbers found; points are northing, easting, elevation, three numbers each");
    }
    for (std::size_t i = 0; i < words.size(); i += 3) {
        // The first two words change places: "10 20 5" (northing 10, easting 20) is stored as x
        // 20, y 10, z 5. Both lists are appended to, in step, so entry i of one matches entry i of
        // the other.
        texts.push_back({words[i + 1], words[i], words[i + 2]});
        values.push_back({Value(reading, words[i + 1]), Value(reading, words[i]), Value(reading, words[i + 2])});
    }
}

void StartElement(Reading& reading, std::string_view element, const XML_Char** attributes) {
    if (element == "Surface") {
        const std::string surfaceName = Attribute(attributes, "name");
        reading.surfaces.push_back(surfaceName);
        // With no name asked for, the first surface is taken. Once one has been read, done keeps
        // later ones out, even one with the same name.
        reading.inWanted = !reading.done && (reading.wanted.empty() || reading.wanted == surfaceName);
        if (reading.inWanted) reading.surface.name = surfaceName;
        return;
    }
    if (!reading.inWanted) return;
    if (element == "P" || element == "F" || element == "PntList3D") {
        reading.element = std::string(element);
        // The text of the element before is dropped here, since OnText only appends.
        reading.text.clear();
        if (element == "P") reading.id = Attribute(attributes, "id");
        // Any other value, or no attribute at all, leaves the face visible.
        if (element == "F") reading.invisible = Attribute(attributes, "i") == "1";
    } else if (element == "Breakline" || element == "Boundary") {
        const bool breakline = element == "Breakline";
        reading.lines = breakline ? &reading.surface.breaklines : &reading.surface.boundaries;
        // The line is added without vertices; the point lists inside the element fill it through
        // lines->back().
        reading.lines->push_back(
            {Attribute(attributes, "name"), Attribute(attributes, breakline ? "brkType" : "bndType"), {}, {}});
    } else if (element == "PntList2D") {
        // Refused rather than skipped, because otherwise the line would come out without its
        // vertices.
        Fail(Where(reading) + ": a line without elevations (PntList2D); only PntList3D is read");
    }
}

void EndText(Reading& reading, std::string_view element) {
    LandXmlSurface& surface = reading.surface;
    if (element == "P") {
        // Without an id a point is named by its place, from 1.
        SurfacePoint point{reading.id.empty() ? std::to_string(surface.points.size() + 1) : reading.id, {}, {}};
        std::vector<std::array<std::string, 3>> texts;
        std::vector<Corner<double>> values;
        ReadTriples(reading, reading.text, texts, values);
        // Six numbers pass ReadTriples as two points, so the count is checked again here.
        if (texts.size() != 1) Fail(Where(reading) + ": a point holds three numbers, northing, easting, elevation");
        point.text = texts[0];
        point.value = values[0];
        const auto line = static_cast<std::size_t>(XML_GetCurrentLineNumber(reading.parser));
        // emplace leaves an existing entry alone, so on a duplicate, first still holds the earlier
        // line. Ids made from places count as well: an unnamed third point clashes with one given
        // the id "3".
        const auto [first, added] = reading.pointLines.emplace(point.id, line);
        if (!added) {
            Fail(Where(reading) + ": point id \"" + point.id + "\" is given twice (first on line " +
                 std::to_string(first->second) + "); a face could not tell which point it names");
        }
        surface.points.push_back(std::move(point));
    } else if (element == "F") {
        const std::vector<std::string> ids = Words(reading.text);
        // Checked before visibility, so a malformed face fails even when it is invisible.
        if (ids.size() != 3)
            Fail(Where(reading) + ": a face names three points, " + std::to_string(ids.size()) + " found");
        if (!reading.invisible) {
            reading.faceIds.push_back({ids[0], ids[1], ids[2]});
            reading.faceLines.push_back(static_cast<std::size_t>(XML_GetCurrentLineNumber(reading.parser)));
        }
    } else {
        if (reading.lines == nullptr) return;  // a point list of something else
        // Appends to the newest line, so several point lists in one breakline join into one run of
        // vertices.
        ReadTriples(reading, reading.text, reading.lines->back().text, reading.lines->back().value);
    }
}

// Expat is a C library, so a HostError must not pass through it: the message is stored and the
// parser stopped for good, which makes XML_Parse return an error to Parse.
void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    Reading& reading = *static_cast<Reading*>(data);
    try {
        StartElement(reading, LocalName(name), attributes);
    } catch (const HostError& error) {
        reading.failure = error.message;
        XML_StopParser(reading.parser, XML_FALSE);
    }
}

void XMLCALL OnEnd(void* data, const XML_Char* name) {
    Reading& reading = *static_cast<Reading*>(data);
    const std::string_view element = LocalName(name);
    try {
        // Only the end of the element being collected counts; the end tag of a child inside it has
        // another name and is passed over.
        if (reading.inWanted && element == reading.element) {
            // Cleared before the text is used, so that characters between elements are no longer
            // gathered.
            reading.element.clear();
            EndText(reading, element);
        }
        if (element == "Breakline" || element == "Boundary") reading.lines = nullptr;
        if (element == "Surface" && reading.inWanted) {
            reading.inWanted = false;
            // Parsing goes on to the end of the document, so later surface names are still listed
            // and the rest must still be well-formed.
            reading.done = true;
        }
    } catch (const HostError& error) {
        reading.failure = error.message;
        XML_StopParser(reading.parser, XML_FALSE);
    }
}

// Expat may hand over one run of text in several calls, and without a closing zero, so the pieces
// are appended by length.
void XMLCALL OnText(void* data, const XML_Char* text, int length) {
    Reading& reading = *static_cast<Reading*>(data);
    if (!reading.element.empty()) reading.text.append(text, static_cast<std::size_t>(length));
}

// Fills the Reading and gives it back. The parser is owned here and freed on return as well as
// when Fail throws.
Reading& Parse(Reading& reading, std::string_view xml) {
    const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                              &XML_ParserFree);
    if (!parser) Fail("no memory to read " + reading.name);
    reading.parser = parser.get();
    XML_SetUserData(parser.get(), &reading);
    XML_SetElementHandler(parser.get(), OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser.get(), OnText);
    // Fed in pieces: expat takes an int length.
    constexpr std::size_t Piece = 1 << 24;
    bool ok = true;
    std::size_t at = 0;
    bool last = false;
    // Pieces are at most 16 MiB: 40 MiB goes in as 16, 16 and 8, the last one marked final. Empty
    // input still makes one final call, so expat reports the missing root element.
    while (ok && !last) {
        const std::string_view piece = xml.substr(at, Piece);
        at += piece.size();
        last = at >= xml.size();
        ok = XML_Parse(parser.get(), piece.data(), static_cast<int>(piece.size()), last ? XML_TRUE : XML_FALSE) ==
             XML_STATUS_OK;
    }
    // Comes before the test of ok: a stopped parser also fails, but its own error text would only
    // say that parsing was aborted.
    if (reading.failure) Fail(*reading.failure);
    if (!ok) {
        Fail(Where(reading) + ": not LandXML as written (" + XML_ErrorString(XML_GetErrorCode(parser.get())) + ")");
    }
    // The parser is freed on return, so the pointer is not left behind.
    reading.parser = nullptr;
    return reading;
}

// Names A and B give "A", "B", each in double quotes.
std::string Listed(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "\"" : ", \"") + n + "\"";
    return list;
}

// The faces' point ids as indexes into the points.
void ResolveFaces(Reading& reading) {
    // Built only after parsing, so a face may come before its points in the document. EndText has
    // refused duplicate ids, so every point gets its own entry.
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < reading.surface.points.size(); ++i) index.emplace(reading.surface.points[i].id, i);
    for (std::size_t f = 0; f < reading.faceIds.size(); ++f) {
        std::array<std::size_t, 3> face{};
        for (std::size_t c = 0; c < 3; ++c) {
            const auto found = index.find(reading.faceIds[f][c]);
            if (found == index.end()) {
                // The parser is gone by now, hence the line number saved with the face.
                Fail(reading.name + " line " + std::to_string(reading.faceLines[f]) + ": the face names point \"" +
                     reading.faceIds[f][c] + "\", which the surface does not hold");
            }
            face[c] = found->second;
        }
        reading.surface.faces.push_back(face);
    }
}

// A point's id as written: its own, else its place from 1.
std::string IdOf(const LandXmlSurface& surface, std::size_t i) {
    // The numbering matches the one EndText gives to points without an id.
    return surface.points[i].id.empty() ? std::to_string(i + 1) : surface.points[i].id;
}

void AppendEscaped(std::string& xml, std::string_view text) { xml += XmlEscaped(text); }

// A point id as a face names it: one word of characters XML holds.
void CheckId(const std::string& id) {
    // A blank inside an id would split it: a face naming "12 A" would be read back as naming two
    // points.
    const bool plain = !id.empty() && IsXmlText(id) && std::none_of(id.begin(), id.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    });
    if (!plain)
        Fail(
            "the point id \"" + id +
            "\" cannot be written in LandXML: a face names its points by ids without blanks or control characters");
}

void AppendLines(std::string& xml, const std::vector<SurfaceLine>& lines, const char* element,
                 const char* typeAttribute) {
    for (const SurfaceLine& line : lines) {
        xml += std::string("        <") + element + " name=\"";
        AppendEscaped(xml, line.name);
        xml += std::string("\" ") + typeAttribute + "=\"";
        AppendEscaped(xml, line.type);
        xml += "\"><PntList3D>";
        for (std::size_t i = 0; i < line.text.size(); ++i) {
            // Stored as x, y, z and written as y, x, z, undoing the swap of ReadTriples.
            xml += (i ? " " : "") + line.text[i][1] + " " + line.text[i][0] + " " + line.text[i][2];
        }
        xml += std::string("</PntList3D></") + element + ">\n";
    }
}

}  // namespace

std::vector<std::string> LandXmlSurfaceNames(std::string_view xml, const std::string& name) {
    // XML cannot hold this character, so no surface is ever chosen and numbers and faces go
    // unchecked. It is a named local because Reading keeps a reference to it.
    const std::string none = "\x01";  // no surface is named so
    Reading reading{name, none};
    return Parse(reading, xml).surfaces;
}

LandXmlSurface ReadLandXml(std::string_view xml, const std::string& name, const std::string& surface) {
    Reading reading{name, surface};
    Parse(reading, xml);
    // With an empty name, any surface in the document would have been read, so the second message
    // arises only for a name that was asked for.
    if (!reading.done) {
        if (reading.surfaces.empty()) Fail(name + " holds no LandXML surface");
        Fail(name + " holds no surface named \"" + surface + "\"; its surfaces: " + Listed(reading.surfaces));
    }
    // Must come before the surface is moved out, since it works on the points and faces in the
    // Reading.
    ResolveFaces(reading);
    return std::move(reading.surface);
}

std::string WriteLandXml(const LandXmlSurface& surface, std::string_view date, std::string_view time) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\"";
    if (!date.empty()) xml += " date=\"" + std::string(date) + "\"";
    if (!time.empty()) xml += " time=\"" + std::string(time) + "\"";
    xml +=
        ">\n  <Units><Metric linearUnit=\"meter\" areaUnit=\"squareMeter\" volumeUnit=\"cubicMeter\"/></Units>\n"
        "  <Surfaces>\n    <Surface name=\"";
    AppendEscaped(xml, surface.name);
    xml += "\">\n";
    // The source data and its two groups are written only when they have lines, so a bare surface
    // gets no empty elements.
    if (!surface.breaklines.empty() || !surface.boundaries.empty()) {
        xml += "      <SourceData>\n";
        if (!surface.boundaries.empty()) {
            xml += "       <Boundaries>\n";
            AppendLines(xml, surface.boundaries, "Boundary", "bndType");
            xml += "       </Boundaries>\n";
        }
        if (!surface.breaklines.empty()) {
            xml += "       <Breaklines>\n";
            AppendLines(xml, surface.breaklines, "Breakline", "brkType");
            xml += "       </Breaklines>\n";
        }
        xml += "      </SourceData>\n";
    }
    xml += "      <Definition surfType=\"TIN\">\n        <Pnts>\n";
    for (std::size_t i = 0; i < surface.points.size(); ++i) {
        const SurfacePoint& point = surface.points[i];
        // Checking here covers the faces too, as they are written with the ids of these same
        // points.
        CheckId(IdOf(surface, i));
        xml += "          <P id=\"";
        AppendEscaped(xml, IdOf(surface, i));
        xml += "\">" + point.text[1] + " " + point.text[0] + " " + point.text[2] + "</P>\n";
    }
    xml += "        </Pnts>\n        <Faces>\n";
    for (const std::array<std::size_t, 3>& face : surface.faces) {
        // Indexes become ids again, so each must be below the number of points. Face {0, 1, 2}
        // over points without ids gives "1 2 3".
        xml += "          <F>" + XmlEscaped(IdOf(surface, face[0])) + " " + XmlEscaped(IdOf(surface, face[1])) +
               " " + XmlEscaped(IdOf(surface, face[2])) + "</F>\n";
    }
    xml += "        </Faces>\n      </Definition>\n    </Surface>\n  </Surfaces>\n</LandXML>\n";
    return xml;
}

std::vector<UserTriangle> SurfaceTriangles(const LandXmlSurface& surface) {
    std::vector<UserTriangle> triangles;
    triangles.reserve(surface.faces.size());
    for (const std::array<std::size_t, 3>& face : surface.faces) {
        UserTriangle triangle;
        // Lets the loop reach the three named corners by number.
        Corner<double>* corners[] = {&triangle.value.p1, &triangle.value.p2, &triangle.value.p3};
        std::array<std::string_view, 9> texts;
        for (std::size_t c = 0; c < 3; ++c) {
            const SurfacePoint& point = surface.points[face[c]];
            // Nine texts in corner order, x, y, z each: the y of the third corner (c 2, k 1) lands
            // at 7.
            for (std::size_t k = 0; k < 3; ++k) texts[3 * c + k] = point.text[k];
            *corners[c] = point.value;
        }
        triangle.text = TriangleTexts(texts);
        triangles.push_back(std::move(triangle));
    }
    return triangles;
}

}  // namespace scarpix::host
