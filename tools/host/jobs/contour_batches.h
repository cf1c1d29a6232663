// CON over any number of triangles: the triangles that can give a segment,
// in batches of what one run reads, contoured by runs side by side, their
// segments joined in batch order.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/triangle.h"
#include "host/base/progress.h"
#include "host/files/user_input.h"
#include "host/jobs/host_run.h"

namespace scarpix::host {

/// False only when CON would cut the triangle at no level for the interval
/// as it reads `intervalText`: a level triangle, or one whose first level
/// lies above its highest corner. An interval CON refuses keeps every triangle,
/// so that CON still says why.
bool MayGiveSegments(const Triangle<double>& triangle, double interval);

/// The interval as CON reads it from the command line; NaN when it reads none.
double IntervalAsRead(const std::string& intervalText);

/// The triangles in their order, those that give no segment left out when
/// `filter` is set, cut into batches of at most `batch`.
std::vector<std::vector<UserTriangle>> ContourBatches(const std::vector<UserTriangle>& triangles,
                                                      const std::string& intervalText, std::size_t batch,
                                                      bool filter);

/// Runs the calls, at most `workers` at a time, each in its own exchange
/// directory, and returns their outcomes in the calls' order. The first
/// failure kills the runs still going, starts no more, and is thrown when all
/// have ended. `done` (when given) is called after each run that completed,
/// from the thread that called RunSideBySide.
struct RunProgress {
    virtual ~RunProgress() = default;
    virtual void RunDone(std::size_t done, std::size_t planned) = 0;
};
/// Runs done shown on the progress, when there is one.
struct ProgressRuns : RunProgress {
    ProgressRuns(Progress* progress, std::string keyword) : progress_(progress), keyword_(std::move(keyword)) {}
    void RunDone(std::size_t done, std::size_t planned) override {
        if (progress_ != nullptr) progress_->Runs(keyword_, done, planned);
    }

private:
    Progress* progress_;
    std::string keyword_;
};

std::vector<RunOutcome> RunSideBySide(std::vector<ToolCall> calls, std::size_t workers,
                                      RunProgress* progress = nullptr);

}  // namespace scarpix::host
