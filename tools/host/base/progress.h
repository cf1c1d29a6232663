// Progress of a long job on standard error: nothing for the first second,
// then a bar redrawn in place on a terminal, or a plain line now and then
// when standard error is a file or a pipe.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace scarpix::host {

class Progress {
public:
    using Clock = std::function<double()>;  // seconds from any fixed start

    /// The time from the clock when none is given.
    static double SteadySeconds();

    Progress(std::ostream& out, bool terminal, Clock clock = SteadySeconds);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress();

    /// `done` of `planned` runs of the keyword have completed.
    void Runs(const std::string& keyword, std::size_t done, std::size_t planned);

    /// `done` of the `planned` tiles of a job in tiles have run.
    void Tiles(std::size_t done, std::size_t planned);

    /// `count` points were triangulated.
    void Points(std::size_t count);

    /// Ends the bar's line, when a bar was drawn.
    void Finish();

private:
    void Show(const std::string& text, bool last);

    std::ostream& out_;
    bool terminal_;
    Clock clock_;
    double start_;
    double lastLine_ = -1.0;  // when the last plain line was written; < 0: none yet
    bool drawn_ = false;      // a bar is on the terminal's current line
    std::size_t points_ = 0;
};

}  // namespace scarpix::host
