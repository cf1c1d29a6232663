// LandXML surfaces: a TIN with breaklines and a boundary written and read
// back unchanged, and hand-written documents read with northing and easting
// in their places.
#ifdef SCARPIX_HAVE_EXPAT

#include "host/files/landxml.h"

#include <gtest/gtest.h>

#include "host/files/host_files.h"

namespace scarpix::host {
namespace {

// Builds a line whose numbers come from its own texts, so the two cannot disagree; each text
// triple is easting, northing, elevation. The loop reads line.text because the parameter has
// already been moved from. std::stod throws on a text that does not start with a number, so a
// mistyped fixture fails its test at once.
SurfaceLine Line(const char* name, const char* type, std::vector<std::array<std::string, 3>> text) {
    SurfaceLine line{name, type, std::move(text), {}};
    for (const auto& t : line.text) line.value.push_back({std::stod(t[0]), std::stod(t[1]), std::stod(t[2])});
    return line;
}

// The fixture is chosen to be awkward: its name needs escaping in XML, one number has an exponent,
// one has trailing zeros, and one elevation is negative. A writer that formatted the doubles anew
// instead of keeping the texts would change "150.25E0" or "5712400.0".
LandXmlSurface Hill() {
    LandXmlSurface surface;
    surface.name = "Hill & \"Dale\"";
    const std::vector<std::array<std::string, 3>> texts = {{"512310.120", "5712412.456", "148.999"},
                                                           {"512385.375", "5712483.897", "153.819"},
                                                           {"512300.000", "5712490.5", "150.25E0"},
                                                           {"512390.1", "5712400.0", "-0.001"}};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto& t = texts[i];
        std::string id = "P";  // (GCC 12 warns wrongly of "P" + std::to_string)
        // The ids run from P7 to P10 while the indices run from 0 to 3, so a face that confused an
        // id's number with an index would show.
        id += std::to_string(i + 7);
        surface.points.push_back({id, t, {std::stod(t[0]), std::stod(t[1]), std::stod(t[2])}});
    }
    // Faces hold indices into points, not ids. The two triangles share the edge from point 0 to
    // point 1, which is also the ridge breakline below.
    surface.faces = {{0, 1, 2}, {0, 3, 1}};
    surface.breaklines.push_back(Line("ridge", "standard", {texts[0], texts[1]}));
    // The ring is closed by repeating its first point at the end, and that repeated point must
    // survive the round trip too.
    surface.boundaries.push_back(Line("edge", "outer", {texts[0], texts[3], texts[1], texts[2], texts[0]}));
    return surface;
}

// Compares in order, so lines that come back rearranged fail as well. Elevations are compared
// through their texts only. A failed ASSERT_EQ leaves just this helper, and the calling test goes
// on.
void ExpectSameLines(const std::vector<SurfaceLine>& read, const std::vector<SurfaceLine>& written) {
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].name, written[i].name);
        EXPECT_EQ(read[i].type, written[i].type);
        EXPECT_EQ(read[i].text, written[i].text);
        for (std::size_t k = 0; k < read[i].value.size(); ++k) {
            EXPECT_EQ(read[i].value[k].x, written[i].value[k].x);
            EXPECT_EQ(read[i].value[k].y, written[i].value[k].y);
        }
    }
}

TEST(LandXml, TinWrittenAndReadBackKeepsTrianglesNumbersAndLines) {
    const LandXmlSurface hill = Hill();
    // Date and time are passed in as fixed values, so that the second writing further down can be
    // compared with this one byte for byte.
    const std::string xml = WriteLandXml(hill, "2024-05-01", "12:00:00");
    // <P> holds northing first.
    EXPECT_NE(xml.find("<P id=\"P7\">5712412.456 512310.120 148.999</P>"), std::string::npos) << xml;
    const LandXmlSurface read = ReadLandXml(xml, "hill.xml");
    EXPECT_EQ(read.name, hill.name);
    ASSERT_EQ(read.points.size(), hill.points.size());
    for (std::size_t i = 0; i < read.points.size(); ++i) {
        EXPECT_EQ(read.points[i].id, hill.points[i].id);
        // The texts are compared besides the values because two spellings of one number, such as
        // 150.25E0 and 150.25, give equal doubles.
        EXPECT_EQ(read.points[i].text, hill.points[i].text);
        EXPECT_EQ(read.points[i].value.x, hill.points[i].value.x);
        EXPECT_EQ(read.points[i].value.y, hill.points[i].value.y);
        EXPECT_EQ(read.points[i].value.z, hill.points[i].value.z);
    }
    EXPECT_EQ(read.faces, hill.faces);
    ExpectSameLines(read.breaklines, hill.breaklines);
    ExpectSameLines(read.boundaries, hill.boundaries);
    // Writing what was read must give the same document, which also covers whatever the
    // comparisons above leave out, such as the elevation values of the lines.
    EXPECT_EQ(WriteLandXml(read, "2024-05-01", "12:00:00"), xml);
    const std::vector<UserTriangle> triangles = SurfaceTriangles(read);
    ASSERT_EQ(triangles.size(), 2u);
    // Triangle 1 comes from the face {0, 3, 1}. Its texts run corner by corner, three to a corner,
    // so entries 3 and 4 are the easting and northing of its second corner, point 3.
    EXPECT_EQ(triangles[1].text[3], "512390.1");
    EXPECT_EQ(triangles[1].text[4], "5712400.0");
    EXPECT_EQ(triangles[1].value.p2.y, 5712400.0);
}

// Two surfaces, the second's points without ids (named by their place),
// an invisible face, a prefix on the elements.
const std::string TwoSurfaces = R"(<?xml version="1.0"?>
<LandXML xmlns="http://www.landxml.org/schema/LandXML-1.2" version="1.2">
 <Surfaces>
  <Surface name="Ground">
   <Definition surfType="TIN">
    <Pnts><P id="a">5712412.456 512310.123 148.999</P><P id="b">5712483.897 512385.375 153.819</P>
     <P id="c">5712490.5 512300 150</P></Pnts>
    <Faces><F>a b c</F><F i="1">c b a</F></Faces>
   </Definition>
  </Surface>
  <lx:Surface xmlns:lx="http://www.landxml.org/schema/LandXML-1.2" name="Design">
   <lx:SourceData><lx:Breaklines><lx:Breakline name="kerb" brkType="standard">
     <lx:PntList3D>5000010 20 1.5
       5000011 21 1.75</lx:PntList3D></lx:Breakline></lx:Breaklines></lx:SourceData>
   <lx:Definition surfType="TIN">
    <lx:Pnts><lx:P>5000000 10 1</lx:P><lx:P>5000000 30 2</lx:P><lx:P>5000020 10 3</lx:P></lx:Pnts>
    <lx:Faces><lx:F>1 2 3</lx:F></lx:Faces>
   </lx:Definition>
  </lx:Surface>
 </Surfaces>
</LandXML>
)";

TEST(LandXml, HandWrittenSurfacesReadWithEastingsAsX) {
    EXPECT_EQ(LandXmlSurfaceNames(TwoSurfaces, "f"), (std::vector<std::string>{"Ground", "Design"}));
    // With no surface named, the first one in the document is read.
    const LandXmlSurface ground = ReadLandXml(TwoSurfaces, "f");
    EXPECT_EQ(ground.name, "Ground");
    ASSERT_EQ(ground.points.size(), 3u);
    EXPECT_EQ(ground.points[1].text, (std::array<std::string, 3>{"512385.375", "5712483.897", "153.819"}));
    EXPECT_EQ(ground.points[1].value.x, 512385.375);
    EXPECT_EQ(ground.points[1].value.y, 5712483.897);
    // The document gives Ground two faces, but the one marked i="1" is invisible and is left out.
    EXPECT_EQ(ground.faces, (std::vector<std::array<std::size_t, 3>>{{0, 1, 2}}));

    const LandXmlSurface design = ReadLandXml(TwoSurfaces, "f", "Design");
    EXPECT_EQ(design.name, "Design");
    ASSERT_EQ(design.points.size(), 3u);
    // Points without an id are named by their place counted from 1, so the third is "3" and the
    // face "1 2 3" becomes the indices 0, 1, 2.
    EXPECT_EQ(design.points[2].id, "3");
    EXPECT_EQ(design.points[2].value.x, 10.0);
    EXPECT_EQ(design.points[2].value.y, 5000020.0);
    EXPECT_EQ(design.faces, (std::vector<std::array<std::size_t, 3>>{{0, 1, 2}}));
    ASSERT_EQ(design.breaklines.size(), 1u);
    // The list has northing first, "5000011 21 1.75", and the line break between its points counts
    // as any other blank. Read back, easting comes first.
    EXPECT_EQ(design.breaklines[0].text[1], (std::array<std::string, 3>{"21", "5000011", "1.75"}));
    EXPECT_TRUE(design.boundaries.empty());
}

TEST(LandXml, RefusesWhatItCannotRead) {
    const std::string face =
        "<LandXML><Surfaces><Surface name=\"s\"><Definition><Pnts><P id=\"1\">1 2 3</P></Pnts>"
        "\n<Faces><F>1 1 9</F></Faces></Definition></Surface></Surfaces></LandXML>";
    // Each row holds a document, the surface asked for and a part of the message expected. Where a
    // line is named, it is the line of the offending text, not of the element's start.
    for (const auto& [xml, surface, message] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {TwoSurfaces, "Road", "f holds no surface named \"Road\"; its surfaces: \"Ground\", \"Design\""},
             {"<LandXML></LandXML>", "", "f holds no LandXML surface"},
             {"<LandXML><Surfaces>\n<Surface name=\"s\">", "", "f line 2: not LandXML as written"},
             {"<LandXML><Surface name=\"s\"><P id=\"1\">\n1 2 3,5</P></Surface></LandXML>", "",
              "f line 2: \"3,5\" is not a number"},
             {"<LandXML><Surface name=\"s\"><P id=\"1\">1 2</P></Surface></LandXML>", "",
              "f line 1: 2 numbers found; points are northing, easting, elevation"},
             {face, "", "f line 2: the face names point \"9\", which the surface does not hold"},
             {"<LandXML><Surface name=\"s\"><P id=\"3\">1 2 3</P>\n<P id=\"4\">1 2 4</P>\n<P id=\"3\">4 5 6</P>"
              "</Surface></LandXML>",
              "", "f line 3: point id \"3\" is given twice (first on line 1)"}}) {
        try {
            ReadLandXml(xml, "f", surface);
            // Reached only when the read returns. An exception of another type is not caught here
            // and fails the test by itself.
            ADD_FAILURE() << "accepted: " << xml;
        } catch (const HostError& error) {
            EXPECT_NE(error.message.find(message), std::string::npos) << error.message;
        }
    }
}

// A name (the file's, the lines') with any control character is written
// as XML holds it: tab, line feed and carriage return kept as references,
// the others replaced; a point id, which faces name, with one is refused.
TEST(LandXml, WritesOnlyWhatXmlCanHold) {
    // Runs through all 32 control characters, the zero byte included, which is why the names are
    // put together as std::string and not as C strings.
    for (int byte = 0; byte < 0x20; ++byte) {
        const char c = static_cast<char>(byte);
        SCOPED_TRACE(byte);
        LandXmlSurface hill = Hill();
        hill.name = std::string("hill") + c + "end";
        // Here the character comes first in the name, where trimming on reading would lose it.
        hill.breaklines[0].name = std::string(1, c) + "ridge";
        const std::string xml = WriteLandXml(hill);
        const LandXmlSurface read = ReadLandXml(xml, "hill.xml");
        const bool kept = c == '\t' || c == '\n' || c == '\r';
        // The three bytes are U+FFFD in UTF-8. The literal is split because the "e" of "end" is a
        // hexadecimal digit and would otherwise be taken into the escape before it.
        EXPECT_EQ(read.name, kept ? hill.name
                                  : "hill\xEF\xBF\xBD"
                                    "end");
        EXPECT_EQ(read.breaklines[0].name, kept ? hill.breaklines[0].name
                                                : "\xEF\xBF\xBD"
                                                  "ridge");
        // Changed only after the names have been checked, since from here on writing this surface
        // throws.
        hill.points[1].id = std::string("P") + c;
        EXPECT_THROW(WriteLandXml(hill), HostError);
    }
    // Markup characters in an id, unlike control characters, can be escaped. The faces name point
    // 1 too, so the id must come back the same from both places for them to match.
    LandXmlSurface marked = Hill();
    marked.points[1].id = "a<b&c";
    const LandXmlSurface read = ReadLandXml(WriteLandXml(marked), "hill.xml");
    EXPECT_EQ(read.points[1].id, "a<b&c");
    EXPECT_EQ(read.faces, marked.faces);
}

}  // namespace
}  // namespace scarpix::host

#endif
