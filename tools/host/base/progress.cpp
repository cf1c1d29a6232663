/*
 * Writes the state of a long job to a stream, as a bar redrawn on one line or as plain lines.
 * Runs, Tiles and Points word the text, and Show decides by the clock whether it is written.
 * Finish, which the destructor also calls, ends the bar's line so that later output starts on a
 * fresh one.
 */
#include "host/base/progress.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace scarpix::host {

namespace {

constexpr double QuietSeconds = 1.0;  // a job shorter than this shows no progress
constexpr double LineSeconds = 1.0;   // plain lines at most this often
constexpr std::size_t BarWidth = 30;

std::string Bar(std::size_t done, std::size_t planned) {
    // Nothing planned counts as full, which also avoids dividing by zero. 7 of 20 gives 7 * 30 /
    // 20 = 10 marks; the min keeps the fill inside the brackets.
    const std::size_t filled = planned == 0 ? BarWidth : std::min(done, planned) * BarWidth / planned;
    std::string bar(BarWidth + 2, '.');
    bar.front() = '[';
    bar.back() = ']';
    std::fill_n(bar.begin() + 1, filled, '#');
    return bar;
}

}  // namespace

double Progress::SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// start_ is read from the member clock_, so clock_ must stay declared before start_.
Progress::Progress(std::ostream& out, bool terminal, Clock clock)
    : out_(out), terminal_(terminal), clock_(std::move(clock)), start_(clock_()) {}

Progress::~Progress() { Finish(); }

void Progress::Runs(const std::string& keyword, std::size_t done, std::size_t planned) {
    std::string text;
    if (terminal_) text.append(Bar(done, planned)).append(" ");
    text.append(std::to_string(done)).append(" of ").append(std::to_string(planned));
    text.append(" runs of ").append(keyword);
    if (points_ > 0) text.append(", ").append(std::to_string(points_)).append(" points triangulated");
    Show(text, done == planned);
}

void Progress::Tiles(std::size_t done, std::size_t planned) {
    std::string text;
    if (terminal_) text.append(Bar(done, planned)).append(" ");
    text.append(std::to_string(done)).append(" of ").append(std::to_string(planned)).append(" tiles done");
    Show(text, done == planned);
}

void Progress::Points(std::size_t count) {
    // Kept so that later texts from Runs can mention it.
    points_ = count;
    Show(std::to_string(count) + " points triangulated", true);
}

void Progress::Show(const std::string& text, bool last) {
    const double now = clock_();
    // Holds for the last text of a stage too, so a short job stays silent.
    if (now - start_ < QuietSeconds) return;
    if (terminal_) {
        // Blanks after the text wipe out a longer one drawn before.
        out_ << "\rscarpix-host: " << text << "   " << std::flush;
        drawn_ = true;
        return;
    }
    // The last line of a stage is always written once lines have begun.
    if (lastLine_ >= 0 && now - lastLine_ < LineSeconds && !last) return;
    out_ << "scarpix-host: " << text << "\n" << std::flush;
    lastLine_ = now;
}

void Progress::Finish() {
    // Clearing the flag afterwards makes a second call, such as the destructor's, write nothing.
    if (drawn_) out_ << "\n" << std::flush;
    drawn_ = false;
}

}  // namespace scarpix::host
