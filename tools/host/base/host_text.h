// Short texts the host's messages and drawings share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace scarpix::host {

/// The count with the word for one or for many: "1 triangle", "3 triangles".
std::string Plural(std::size_t n, const char* one, const char* many);

/// The text with A to Z made lower case, other bytes as they are.
std::string Lower(std::string_view text);

/// The text as XML holds it in character data and attribute values alike:
/// &, <, > and " as entities, tab, line feed and carriage return as
/// character references, and what XML cannot hold (other control
/// characters, bytes that are no UTF-8) as U+FFFD.
std::string XmlEscaped(std::string_view text);

/// Whether XmlEscaped keeps every character of the text as it is.
bool IsXmlText(std::string_view text);

/// The text with a to z made upper case, other bytes as they are.
std::string Upper(std::string_view text);

/// The value with at most `decimals` decimals, trailing zeros and a trailing
/// point dropped, "-0" written "0"; a value that is no finite number is "0".
std::string ShortDecimal(double value, int decimals);

/// The shortest text that reads back as the same double.
std::string ShortestText(double value);

/// The value with exactly `decimals` decimals, "-0.000" written "0.000"; a
/// value that is no finite number is "not known".
std::string FixedDecimal(double value, int decimals);

}  // namespace scarpix::host
