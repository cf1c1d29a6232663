// Checks on an SVG document for the host tests: well-formed XML, and the
// number of shapes of one class.
#pragma once

#include <string>
#include <vector>

namespace scarpix::testing {

/// Empty when the document is well-formed XML with a single svg root;
/// otherwise what is wrong. Tags must nest, attributes must be quoted, and
/// text may hold "&" only as an entity and no "<".
inline std::string XmlProblem(const std::string& xml) {
    std::vector<std::string> open;
    int roots = 0;
    std::size_t at = 0;
    while (at < xml.size()) {
        if (xml[at] != '<') {
            if (xml[at] == '&') {
                const std::size_t semicolon = xml.find(';', at);
                if (semicolon == std::string::npos || semicolon - at > 6) return "bare & in text";
            }
            if (open.empty() && xml[at] != '\n' && xml[at] != ' ') return "text outside the root";
            ++at;
            continue;
        }
        const std::size_t close = xml.find('>', at);
        if (close == std::string::npos) return "unclosed tag";
        const std::string tag = xml.substr(at + 1, close - at - 1);
        at = close + 1;
        if (tag.empty()) return "empty tag";
        if (tag[0] == '?') {
            if (tag.back() != '?') return "bad declaration";
            continue;
        }
        if (tag[0] == '/') {
            if (open.empty() || open.back() != tag.substr(1)) return "</" + tag.substr(1) + "> closes nothing open";
            open.pop_back();
            continue;
        }
        const std::string name = tag.substr(0, tag.find_first_of(" \n/"));
        std::size_t quotes = 0;
        for (const char c : tag) quotes += c == '"';
        if (quotes % 2 != 0) return "unbalanced quotes in <" + name + ">";
        if (tag.find('<') != std::string::npos) return "< inside <" + name + ">";
        if (open.empty()) {
            if (name != "svg" || ++roots > 1) return "the root is not one svg element";
        }
        if (tag.back() != '/') open.push_back(name);
    }
    if (!open.empty()) return "<" + open.back() + "> is not closed";
    return roots == 1 ? "" : "no svg root";
}

/// Every element `<tag ...>` of the document whose class attribute is
/// `name`, as its text from `<` to `>`.
inline std::vector<std::string> ElementsOf(const std::string& svg, const std::string& tag,
                                           const std::string& name) {
    std::vector<std::string> found;
    for (std::size_t at = svg.find("<" + tag + " "); at != std::string::npos;
         at = svg.find("<" + tag + " ", at + 1)) {
        const std::string element = svg.substr(at, svg.find('>', at) - at + 1);
        if (element.find(" class=\"" + name + "\"") != std::string::npos) found.push_back(element);
    }
    return found;
}

/// The value of the element's attribute; empty where it has none.
inline std::string AttributeOf(const std::string& element, const std::string& name) {
    const std::size_t at = element.find(" " + name + "=\"");
    if (at == std::string::npos) return "";
    const std::size_t start = at + name.size() + 3;
    return element.substr(start, element.find('"', start) - start);
}

/// How many times the text occurs in the document.
inline int Occurrences(const std::string& document, const std::string& text) {
    int count = 0;
    for (std::size_t at = document.find(text); at != std::string::npos; at = document.find(text, at + 1)) ++count;
    return count;
}

}  // namespace scarpix::testing
