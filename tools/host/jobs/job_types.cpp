/*
 * Reads a number text for its value and keeps the text, so that a grid's parameters go out as
 * written, not re-printed.
 */
#include "host/jobs/job_types.h"

#include "host/files/host_files.h"

namespace scarpix::host {

Number NumberOf(const std::string& text) {
    Number number{text, 0};
    if (!ReadNumbers(text, {&number.value}, "\"" + text + "\"")) Fail("\"" + text + "\" is not a number");
    return number;
}

std::vector<std::string> Grid::Parameters() const {
    return {area.x0.text, area.y0.text, area.xe.text, area.ye.text, step.text};
}

}  // namespace scarpix::host
