/*
 * Writes a drawing as the text of an R12 DXF file, built up in one string. Everything goes out
 * through Group as pairs of a code and a value. WriteDxf first works out which layers are used and
 * puts their names into the file's code page, because the layer table comes before the entities
 * that refer to it. Contours, triangles, nodes, sheet lines and texts follow in that order. A
 * layer name that cannot be written stops the work through Fail, while a text only has its
 * unwritable letters replaced.
 */
#include "host/files/dxf_writer.h"

#include <cmath>
#include <string_view>
#include <tuple>
#include <utility>

#include "host/base/host_text.h"
#include "host/files/host_files.h"

namespace scarpix::host {

namespace {

// The shortest text that reads back as the same value; "0" for what is no
// finite number, which no drawing holds.
std::string Number(double value) { return ShortestText(std::isfinite(value) ? value : 0.0); }

// A pair takes exactly two lines, so a line break within a value would shift every pair after it;
// LayerName refuses control characters and TextValue blanks them for that reason.
void Group(std::string& dxf, int code, std::string_view value) {
    dxf += std::to_string(code);
    dxf += "\r\n";
    dxf += value;
    dxf += "\r\n";
}

// The y and z codes follow from the x code by tens: first = 11 writes 11, 21 and 31.
void Point(std::string& dxf, int first, const Corner<double>& corner) {
    Group(dxf, first, Number(corner.x));
    Group(dxf, first + 10, Number(corner.y));
    Group(dxf, first + 20, Number(corner.z));
}

// The name in the drawing's code page, Windows-1252 (as R12 drawings are
// read): UTF-8 letters of Latin-1 become one byte each.
std::string LayerName(const std::string& name) {
    if (name.empty()) Fail("a DXF layer needs a name");
    std::string ansi;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 32 || std::string_view("<>/\\\":;?*|=`").find(name[i]) != std::string_view::npos) {
            Fail("\"" + name + "\" is not a DXF layer name: it holds \"" + std::string(1, name[i]) + "\"");
        }
        if (byte < 0x80) {
            ansi += name[i];
            continue;
        }
        // A name that ends in the middle of a letter gives 0 here, which fails the test for a
        // continuation byte below.
        const unsigned next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0u;
        // Lets through U+00A0 to U+00FF alone. After 0xC2, bytes below 0xA0 are control codes in
        // Latin-1 but other characters in Windows-1252, so they are refused.
        if ((byte != 0xC2 && byte != 0xC3) || (next & 0xC0u) != 0x80u || (byte == 0xC2 && next < 0xA0)) {
            Fail("\"" + name + "\" is not a DXF layer name: only letters of Windows-1252 (Latin-1) are written");
        }
        // The two low bits of the first byte and the six of the second make the code: "é", 0xC3
        // 0xA9, becomes 0xE9.
        ansi += static_cast<char>(((byte & 0x03u) << 6) | (next & 0x3Fu));
        ++i;
    }
    return ansi;
}

void LayerTable(std::string& dxf, const std::vector<std::pair<std::string, int>>& layers) {
    Group(dxf, 0, "SECTION");
    Group(dxf, 2, "TABLES");
    Group(dxf, 0, "TABLE");
    Group(dxf, 2, "LAYER");
    Group(dxf, 70, std::to_string(layers.size()));
    for (const auto& [name, colour] : layers) {
        Group(dxf, 0, "LAYER");
        Group(dxf, 2, name);
        Group(dxf, 70, "0");
        Group(dxf, 62, std::to_string(colour));
        Group(dxf, 6, "CONTINUOUS");
    }
    Group(dxf, 0, "ENDTAB");
    Group(dxf, 0, "ENDSEC");
}

// A 3D polyline: POLYLINE (flag 8), its VERTEX entities (flag 32), SEQEND.
void Polyline(std::string& dxf, const DxfContour& contour, const std::string& layer) {
    Group(dxf, 0, "POLYLINE");
    Group(dxf, 8, layer);
    // Announces that VERTEX entities follow, up to the SEQEND.
    Group(dxf, 66, "1");
    // Only the height of this point matters; the x and y of the line are in its vertices, each
    // with a z of its own.
    Point(dxf, 10, {0, 0, contour.elevation});
    Group(dxf, 70, "8");
    for (const Corner<double>& vertex : contour.vertices) {
        Group(dxf, 0, "VERTEX");
        Group(dxf, 8, layer);
        Point(dxf, 10, vertex);
        Group(dxf, 70, "32");
    }
    Group(dxf, 0, "SEQEND");
    Group(dxf, 8, layer);
}

// A triangle is a 3DFACE whose fourth corner repeats the third.
void Face(std::string& dxf, const Triangle<double>& triangle, const std::string& layer) {
    Group(dxf, 0, "3DFACE");
    Group(dxf, 8, layer);
    Point(dxf, 10, triangle.p1);
    Point(dxf, 11, triangle.p2);
    Point(dxf, 12, triangle.p3);
    Point(dxf, 13, triangle.p3);
}

// The text in the drawing's code page: letters beyond Latin-1 as "?".
std::string TextValue(const std::string& text) {
    std::string ansi;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            // Control characters turn into blanks, which keeps the value on one line.
            ansi += byte < 32 ? ' ' : text[i];
            continue;
        }
        const unsigned next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
        const bool latin =
            (byte == 0xC2 && next >= 0xA0 && next < 0xC0) || (byte == 0xC3 && (next & 0xC0u) == 0x80u);
        // One "?" stands for a whole letter, as the loop below passes over its remaining bytes:
        // the three bytes of "€" give a single "?".
        ansi += latin ? static_cast<char>(((byte & 0x03u) << 6) | (next & 0x3Fu)) : '?';
        while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0u) == 0x80u) ++i;
    }
    return ansi;
}

// The sheet's layers, each once, in the order its lines and texts name them.
void AddSheetLayers(const DxfDrawing& drawing, std::vector<std::pair<std::string, int>>& layers) {
    const auto add = [&layers](const std::string& name, int colour) {
        const std::string written = LayerName(name);
        // Compares the converted names, the form the table holds. A sheet layer that shares a name
        // with a contour, TIN or node layer adds no entry, and the colour entered first stays.
        for (const auto& layer : layers) {
            if (layer.first == written) return;
        }
        layers.emplace_back(written, colour);
    };
    for (const DxfSheetLine& line : drawing.sheetLines) add(line.layer, line.colour);
    for (const DxfText& text : drawing.texts) add(text.layer, text.colour);
}

}  // namespace

std::string WriteDxf(const DxfDrawing& drawing) {
    // A copy, because the names in use are replaced by their converted form below; the entities
    // then refer to the same bytes as the table.
    DxfLayers names = drawing.layers;
    bool plain = false, index = false;
    for (const DxfContour& contour : drawing.contours) (contour.index ? index : plain) = true;
    // Index contours stand out in colour 1 (red) beside the others' 3 (green).
    std::vector<std::pair<std::string, int>> layers;
    for (const auto& [used, name, colour] :
         {std::tuple{plain, &names.contour, 3}, std::tuple{index, &names.contourIndex, 1},
          std::tuple{!drawing.triangles.empty(), &names.tin, 8},
          std::tuple{!drawing.nodes.empty(), &names.nodes, 5}}) {
        // The name of an unused layer is neither checked nor listed, so a bad one does no harm
        // while nothing is drawn on it.
        if (!used) continue;
        *name = LayerName(*name);
        layers.emplace_back(*name, colour);
    }
    AddSheetLayers(drawing, layers);

    std::string dxf;
    Group(dxf, 0, "SECTION");
    Group(dxf, 2, "HEADER");
    Group(dxf, 9, "$ACADVER");
    Group(dxf, 1, "AC1009");
    Group(dxf, 9, "$DWGCODEPAGE");
    // Must agree with the bytes LayerName and TextValue produce, or letters such as "é" would be
    // read as others.
    Group(dxf, 3, "ANSI_1252");
    Group(dxf, 0, "ENDSEC");
    LayerTable(dxf, layers);
    Group(dxf, 0, "SECTION");
    Group(dxf, 2, "ENTITIES");
    for (const DxfContour& contour : drawing.contours) {
        Polyline(dxf, contour, contour.index ? names.contourIndex : names.contour);
    }
    for (const Triangle<double>& triangle : drawing.triangles) Face(dxf, triangle, names.tin);
    for (const Corner<double>& node : drawing.nodes) {
        Group(dxf, 0, "POINT");
        Group(dxf, 8, names.nodes);
        Point(dxf, 10, node);
    }
    for (const DxfSheetLine& line : drawing.sheetLines) {
        // The conversion already succeeded in AddSheetLayers, so it gives the same bytes as the
        // table's entry.
        const std::string layer = LayerName(line.layer);
        Group(dxf, 0, "POLYLINE");
        Group(dxf, 8, layer);
        Group(dxf, 66, "1");
        Point(dxf, 10, {0, 0, 0});
        // Flag 0 makes this an open 2D polyline, so its vertices go without the flag 32 that those
        // of a 3D polyline carry.
        Group(dxf, 70, "0");
        for (const Corner<double>& vertex : line.points) {
            Group(dxf, 0, "VERTEX");
            Group(dxf, 8, layer);
            Point(dxf, 10, vertex);
        }
        Group(dxf, 0, "SEQEND");
        Group(dxf, 8, layer);
    }
    for (const DxfText& text : drawing.texts) {
        Group(dxf, 0, "TEXT");
        Group(dxf, 8, LayerName(text.layer));
        Point(dxf, 10, text.at);
        Group(dxf, 40, Number(text.height));
        Group(dxf, 1, TextValue(text.text));
    }
    Group(dxf, 0, "ENDSEC");
    // Marks the end of the file and comes after the last section is closed.
    Group(dxf, 0, "EOF");
    return dxf;
}

}  // namespace scarpix::host
