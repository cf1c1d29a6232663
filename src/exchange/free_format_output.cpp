#include "exchange/free_format_output.h"

#include <cstdio>
#include <string>

#include "exchange/exchange_file.h"
#include "platform/platform.h"

namespace scarpix {

namespace {

constexpr std::size_t RecordWidth = 80;
constexpr int IntegerWidth = 12;

std::string ItemText(const WriteItem& item) {
    if (const std::string_view* text = std::get_if<std::string_view>(&item)) return std::string(*text);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%*d", IntegerWidth, static_cast<int>(std::get<std::int32_t>(item)));
    return digits;
}

// Whether a console line has been started in this run; the last one is
// ended when the run ends.
bool consoleLineOpen = false;

}  // namespace

void WriteFreeFormat(OutputFile& file, std::initializer_list<WriteItem> items) {
    std::size_t column = 0;
    for (const WriteItem& item : items) {
        const std::string text = ItemText(item);
        // A record holding at most one character takes the item whatever its length.
        if (column > 1 && column + text.size() > RecordWidth) {
            EndRecord(file);
            column = 0;
        }
        WriteText(file, text);
        column += text.size();
    }
    EndRecord(file);
}

void WriteConsoleRecord(std::initializer_list<WriteItem> items) {
    std::string lines = "\r\n";
    std::size_t column = 0;
    for (const WriteItem& item : items) {
        const std::string text = ItemText(item);
        if (column > 0 && column + text.size() > RecordWidth) {
            lines += "\r\n";
            column = 0;
        }
        lines += text;
        column += text.size();
    }
    platform::WriteConsole(lines);
    consoleLineOpen = true;
}

void EndConsoleOutput() {
    if (!consoleLineOpen) return;
    platform::WriteConsole("\r\n");
    consoleLineOpen = false;
}

}  // namespace scarpix
