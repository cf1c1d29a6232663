// Free-format output: a list of text and integer items written as records of
// up to 80 characters, to a file or to the console.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <variant>

namespace scarpix {

struct OutputFile;

/// A text item is written unchanged; an integer item takes 12 characters,
/// right-justified.
using WriteItem = std::variant<std::string_view, std::int32_t>;

/// Writes the items as one or more records; no items writes an empty record.
void WriteFreeFormat(OutputFile& file, std::initializer_list<WriteItem> items);

/// Writes the items as one console record: each line begins with CR LF.
void WriteConsoleRecord(std::initializer_list<WriteItem> items);

/// Ends the last console line, if any was written; called when the run ends.
void EndConsoleOutput();

}  // namespace scarpix
