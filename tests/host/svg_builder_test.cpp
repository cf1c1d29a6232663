// The drawing's SVG builder: elements closed in the order they were opened,
// text and attribute values escaped, page numbers with two decimals and no
// "-0.00", "nan" or "inf".
#include <gtest/gtest.h>

#ifdef SCARPIX_HAVE_EXPAT
#include <expat.h>
#endif

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "host/drawing/svg_builder.h"
#include "host/svg_check.h"

namespace scarpix::host::drawing {
namespace {

// Runs short scripts of calls on SvgBuilder and compares the string from Take with a literal, so
// line breaks, attribute order and number format all count. Each row of the table gets a fresh
// builder, and its result goes through XmlProblem as a second check that tags nest. PageNumber is
// tested by itself with rounding and non-finite values. Where expat is available, a real XML
// parser also reads documents holding control characters and broken byte sequences.
struct Built {
    const char* name;
    std::function<void(SvgBuilder&)> steps;
    const char* expected;
};

TEST(SvgBuilder, WritesElementsAsTheyAreBuilt) {
    const Built cases[] = {
        {"nested elements close innermost first",
         [](SvgBuilder& svg) {
             svg.Start("svg").Open();
             svg.Group("map");
             // The rounding shows in both directions: 3.004 is written as 3.00 and 4.006 as 4.01.
             // The class follows the geometry because attributes appear in the order they are set.
             svg.Rect(1, 2, 3.004, 4.006).Set("class", "frame").End();
             svg.Close();
             svg.TextAt(0.5, -0.001).Text("N");
             svg.Close();
         },
         "<svg>\n<g id=\"map\">\n<rect x=\"1.00\" y=\"2.00\" width=\"3.00\" height=\"4.01\" class=\"frame\"/>\n"
         "</g>\n<text x=\"0.50\" y=\"0.00\">N</text>\n</svg>\n"},
        {"text and attribute values escaped",
         [](SvgBuilder& svg) { svg.Start("text").Set("data-note", "a<b & \"c\">").Text("cut & fill <A> \"B\""); },
         "<text data-note=\"a&lt;b &amp; &quot;c&quot;&gt;\">cut &amp; fill &lt;A&gt; &quot;B&quot;</text>\n"},
        {"children on one line",
         [](SvgBuilder& svg) {
             // Then::SameLine leaves out the line break that otherwise follows a tag, so the stops
             // sit directly against their parent. The plain Close ends the line again.
             svg.Start("linearGradient").Set("id", "ramp").Open(Then::SameLine);
             svg.Start("stop").Set("offset", "0").End(Then::SameLine);
             svg.Start("stop").Set("offset", "1").End(Then::SameLine);
             svg.Close();
             svg.Line(0, 1, 2, 3).End();
         },
         "<linearGradient id=\"ramp\"><stop offset=\"0\"/><stop offset=\"1\"/></linearGradient>\n"
         "<line x1=\"0.00\" y1=\"1.00\" x2=\"2.00\" y2=\"3.00\"/>\n"},
        {"points and a cross",
         [](SvgBuilder& svg) {
             PointList points;
             points.Add(1, 2);
             points.Add(-3.5, 4.25);
             svg.Start("polygon").Set("points", points.Text()).End();
             // The two corners give both diagonals: (1,2) to (9,10), then (1,10) to (9,2).
             svg.Start("path").Set("d", CrossPath(1, 2, 9, 10)).End();
         },
         "<polygon points=\"1.00,2.00 -3.50,4.25\"/>\n<path d=\"M1.00,2.00L9.00,10.00M1.00,10.00L9.00,2.00\"/>\n"},
    };
    for (const Built& c : cases) {
        SvgBuilder svg;
        c.steps(svg);
        const std::string built = svg.Take();
        EXPECT_EQ(built, c.expected) << c.name;
        // XmlProblem wants a single svg root, which most cases lack, so the result is wrapped in
        // one. The svg of the first case then counts as a nested element, not as a second root.
        EXPECT_EQ(testing::XmlProblem("<svg>" + built + "</svg>"), "") << c.name;
        EXPECT_EQ(svg.Take(), "") << c.name << ": taken, the builder is empty";
    }
}

TEST(SvgBuilder, WritesPageNumbersWithTwoDecimalsAndNoNegativeZero) {
    constexpr double Infinity = std::numeric_limits<double>::infinity();
    // The sign is decided after rounding: -0.004 becomes 0.00 without a sign, while -0.006 keeps
    // it as -0.01.
    const struct {
        double value;
        const char* text;
    } cases[] = {{0, "0.00"},        {-0.0, "0.00"},         {-0.004, "0.00"},
                 {-0.006, "-0.01"},  {1234.5678, "1234.57"}, {-640, "-640.00"},
                 {Infinity, "0.00"}, {-Infinity, "0.00"},    {std::numeric_limits<double>::quiet_NaN(), "0.00"}};
    for (const auto& c : cases) EXPECT_EQ(PageNumber(c.value), c.text) << c.value;
}

#ifdef SCARPIX_HAVE_EXPAT
// What an XML parser makes of the document: its error, or empty when well-formed.
std::string ParseError(const std::string& xml) {
    XML_Parser parser = XML_ParserCreate("UTF-8");
    // XML_TRUE marks this as the last piece of input, so an element left open is reported as an
    // error.
    const bool parsed = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK;
    // The error code is held by the parser and has to be read before the parser is freed.
    const std::string error = parsed ? "" : XML_ErrorString(XML_GetErrorCode(parser));
    XML_ParserFree(parser);
    return error;
}

// A file name or a label with any control character, or bytes that are no
// UTF-8, still makes a document an XML parser reads.
TEST(SvgBuilder, WritesOnlyWhatXmlCanHold) {
    std::vector<std::string> texts;
    // The byte is appended as a char, so the zero byte becomes part of the text and does not end
    // it.
    for (int byte = 0; byte < 0x20; ++byte) texts.push_back(std::string("map") + static_cast<char>(byte) + ".svg");
    // The closing "b" is added separately because it is a hex digit: written in the same literal,
    // it would be read as part of the escape before it.
    for (const char* bytes : {"\xC3", "\xC3(", "\xED\xA0\x80", "\xEF\xBF\xBF", "\xF8\x88\x80\x80\x80", "\xC0\xAF"})
        texts.push_back(std::string("a") + bytes + "b");
    for (const std::string& text : texts) {
        SvgBuilder svg;
        svg.Start("svg").Set("xmlns", "http://www.w3.org/2000/svg").Open();
        // The same text goes in as attribute value and as content, so both ways of writing it are
        // parsed.
        svg.TextAt(1, 2).Set("data-file", text).Text(text);
        svg.Close();
        const std::string document = svg.Take();
        EXPECT_EQ(ParseError(document), "") << document;
    }
    // Valid UTF-8 passes unchanged. The tab becomes a reference because a parser turns a literal
    // tab in an attribute value into a blank.
    EXPECT_EQ(Escaped("H\xC3\xB6he\t1"), "H\xC3\xB6he&#9;1");
}
#endif

}  // namespace
}  // namespace scarpix::host::drawing
