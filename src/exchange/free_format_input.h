// Free-format input: the one rule by which numbers and texts are read from
// the command line, from the 200 characters of a triangle record and from
// point records. Items are separated by blanks, tabs or one comma; an empty
// item keeps its previous value; a slash ends the read; "r*" repeats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace scarpix {

struct InputFile;

/// A text item: receives its first `length` characters, blank padded.
struct TextTarget {
    std::string* text;
    std::size_t length;
};

/// One item of a read request: where the value goes, and so its type.
using ReadItem = std::variant<std::int32_t*, float*, double*, TextTarget>;

enum class ReadOutcome { Complete, EndOfInput };

/// Where a read that goes on over several records stands between two of
/// them: the items that the records so far gave (a value, or an empty item
/// that keeps one), and whether the comma after the last of them ended a
/// record. A fresh one begins a read.
struct FreeFormatProgress {
    std::size_t itemsDone = 0;
    bool commaPassed = false;
};

/// Reads items from one record's text, from progress.itemsDone on, going on
/// with a read begun on earlier records. Complete once every item is read or
/// at a slash (the rest of the text is not looked at); EndOfInput when the
/// text ends first: the next record's text then goes on with the same items
/// and progress, exactly as one read over both records. Malformed input ends
/// the run with the failure report naming `source`.
ReadOutcome ReadFreeFormatRecord(std::string_view record, std::span<const ReadItem> items,
                                 FreeFormatProgress& progress, std::string_view source);

/// Reads the items from a text in memory. Returns EndOfInput when the text
/// ends before every item is read (the items read so far keep their values).
/// Malformed input ends the run with the failure report naming `source`.
ReadOutcome ReadFreeFormat(std::string_view text, std::initializer_list<ReadItem> items, std::string_view source);

/// Reads the items from a file, starting with its next record and going on
/// over further records as needed (ReadFreeFormatRecord on each); the rest
/// of the last record is skipped. Returns EndOfInput when the file ends first.
ReadOutcome ReadFreeFormat(InputFile& file, std::initializer_list<ReadItem> items);

/// The texts of the first `count` items of one record's text, as a read of
/// that many numbers takes them apart: an empty item gives an empty text,
/// "r*v" gives v's text r times and "r*" r empty texts. Fewer when the text
/// ends or a slash comes first. The texts are not read as numbers; a repeat
/// count of zero ends the run with the failure report naming `source`.
std::vector<std::string_view> FreeFormatItemTexts(std::string_view record, std::size_t count,
                                                  std::string_view source);

/// As ReadFreeFormat on a text, for callers that do not expect the end:
/// meeting it ends the run with the failure report.
void ReadFreeFormatRequired(std::string_view text, std::initializer_list<ReadItem> items, std::string_view source);
void ReadFreeFormatRequired(std::string_view text, std::span<const ReadItem> items, std::string_view source);

}  // namespace scarpix
