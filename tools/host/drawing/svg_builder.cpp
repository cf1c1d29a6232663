/*
 * Builds SVG as one growing string while a stack remembers the started tags. Start writes an
 * unfinished tag and pushes its name; Set adds attributes until End, Open or Text finishes that
 * tag. End, Text and Close pop the stack, so calls must nest, and none of them checks for an empty
 * stack. Line, Rect and TextAt leave their tag unfinished so that callers can add attributes.
 */
#include "host/drawing/svg_builder.h"

#include <cmath>
#include <cstdio>
#include <tuple>

#include "host/base/host_text.h"

namespace scarpix::host::drawing {

std::string PageNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", std::isfinite(value) ? value : 0.0);
    // A small negative such as -0.004 rounds to "-0.00", so the sign is dropped to keep equal
    // positions written alike.
    return std::string(text) == "-0.00" ? "0.00" : text;
}

std::string Escaped(std::string_view text) { return XmlEscaped(text); }

namespace {

void Finish(std::string& out, Then then) {
    if (then == Then::NewLine) out += '\n';
}

}  // namespace

SvgBuilder& SvgBuilder::Start(std::string_view tag) {
    out_ += '<';
    out_ += tag;
    open_.emplace_back(tag);
    return *this;
}

SvgBuilder& SvgBuilder::Set(std::string_view name, std::string_view value) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    out_ += Escaped(value);
    out_ += '"';
    return *this;
}

SvgBuilder& SvgBuilder::Set(std::string_view name, double value) { return Set(name, PageNumber(value)); }

void SvgBuilder::End(Then then) {
    out_ += "/>";
    open_.pop_back();
    Finish(out_, then);
}

void SvgBuilder::Open(Then then) {
    out_ += '>';
    Finish(out_, then);
}

void SvgBuilder::Text(std::string_view text) {
    out_ += '>';
    out_ += Escaped(text);
    // Close adds its line break after the end tag, so no stray blank enters the text.
    Close();
}

void SvgBuilder::Close(Then then) {
    out_ += "</" + open_.back() + ">";
    open_.pop_back();
    Finish(out_, then);
}

void SvgBuilder::Raw(std::string_view text) { out_ += text; }

void SvgBuilder::Group(std::string_view id) { Start("g").Set("id", id).Open(); }

SvgBuilder& SvgBuilder::Line(double x1, double y1, double x2, double y2) {
    return Start("line").Set("x1", x1).Set("y1", y1).Set("x2", x2).Set("y2", y2);
}

SvgBuilder& SvgBuilder::Rect(double x, double y, double width, double height) {
    return Start("rect").Set("x", x).Set("y", y).Set("width", width).Set("height", height);
}

SvgBuilder& SvgBuilder::TextAt(double x, double y) { return Start("text").Set("x", x).Set("y", y); }

std::string SvgBuilder::Take() {
    // Forgets elements still open without writing their end tags, so close them before taking the
    // document.
    open_.clear();
    std::string out;
    out.swap(out_);
    return out;
}

void PointList::Add(double x, double y) {
    if (!text_.empty()) text_ += ' ';
    text_ += PageNumber(x) + "," + PageNumber(y);
}

std::string CrossPath(double x1, double y1, double x2, double y2) {
    std::string path;
    // Each diagonal starts with its own M, so no line joins them. Corners (0, 0) and (8, 8) give
    // M0.00,0.00L8.00,8.00M0.00,8.00L8.00,0.00.
    for (const auto& [command, x, y] : {std::tuple{'M', x1, y1}, {'L', x2, y2}, {'M', x1, y2}, {'L', x2, y1}}) {
        path += command;
        path += PageNumber(x);
        path += ',';
        path += PageNumber(y);
    }
    return path;
}

}  // namespace scarpix::host::drawing
