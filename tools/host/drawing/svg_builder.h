// A small writer of SVG text: elements opened and closed in order, their
// attributes, text content escaped, page coordinates with two decimals.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace scarpix::host::drawing {

/// A page coordinate or length as written: two decimals, "0.00" for -0 and
/// for a value that is no finite number.
std::string PageNumber(double value);

/// The text with &, <, > and " written as entities, and what XML cannot
/// hold replaced (see XmlEscaped).
std::string Escaped(std::string_view text);

/// What follows an element's tag: a line break, or the next element on the
/// same line (stops of a gradient, the clip path in its defs).
enum class Then { NewLine, SameLine };

class SvgBuilder {
public:
    /// `<tag`: attributes follow, then End, Open or Text.
    SvgBuilder& Start(std::string_view tag);
    /// ` name="value"`, the value escaped.
    SvgBuilder& Set(std::string_view name, std::string_view value);
    /// ` name="value"` with the value a page coordinate or length.
    SvgBuilder& Set(std::string_view name, double value);
    /// `/>`: an element without content.
    void End(Then then = Then::NewLine);
    /// `>`: children follow, up to Close.
    void Open(Then then = Then::NewLine);
    /// `>text</tag>`, the text escaped.
    void Text(std::string_view text);
    /// `</tag>` of the innermost open element.
    void Close(Then then = Then::NewLine);
    /// Text written as it is (a style sheet).
    void Raw(std::string_view text);

    /// `<g id="id">`, open.
    void Group(std::string_view id);
    SvgBuilder& Line(double x1, double y1, double x2, double y2);
    SvgBuilder& Rect(double x, double y, double width, double height);
    SvgBuilder& TextAt(double x, double y);

    /// The document written so far; the builder is left empty.
    std::string Take();

private:
    std::string out_;
    std::vector<std::string> open_;  // the started elements, innermost last
};

/// A `points` attribute's value: page x,y pairs apart by blanks.
class PointList {
public:
    void Add(double x, double y);
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

/// A `d` attribute's value: the two diagonals of the page box from (x1, y1)
/// to (x2, y2), a cross.
std::string CrossPath(double x1, double y1, double x2, double y2);

}  // namespace scarpix::host::drawing
