// Jobs in tiles on the command line: the grid, contour and TIN jobs' --memory and --plan,
// and the commands that run one tile of a plan and merge a plan's tiles.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/cli/command_table.h"
#include "host/cli/options.h"
#include "host/jobs/host_jobs.h"
#include "host/survey/exact_volume.h"

namespace scarpix::host {

/// The grid, contours and tin commands' options with --memory and --plan.
std::vector<OptionRow> WithTiles(std::vector<OptionRow> own);

/// The grid job in tiles when its file is beyond the memory (or --plan
/// asks for a plan): its exit code; none when the job runs whole.
std::optional<int> GridInTiles(const Arguments& parsed, SurfaceFile& file, const Console& console, Output& output,
                               bool drawing, unsigned threads);

/// The contour job in tiles when its point file is beyond the memory (or
/// --plan asks for a plan), at the --interval it needs: its exit code; none
/// when the job runs whole.
std::optional<int> ContoursInTiles(const Arguments& parsed, SurfaceFile& file, const Console& console,
                                   ContourOutputs& outputs, bool drawing, unsigned threads);

/// The grid job of a survey read a chunk at a time, never whole (a LAS
/// point cloud, a plain text point file), when its points are beyond the
/// memory (or --plan asks for a plan): its exit code; none when the job
/// runs whole or the file is of another kind.
std::optional<int> ChunkedGridInTiles(const Arguments& parsed, const Console& console, Output& output, bool drawing,
                                      unsigned threads);

/// The same of the contour job, at the --interval it needs.
std::optional<int> ChunkedContoursInTiles(const Arguments& parsed, const Console& console, ContourOutputs& outputs,
                                          bool drawing, unsigned threads);

/// The TIN job in tiles when its point file is beyond the memory (or --plan
/// asks for a plan): its exit code; none when the job runs whole.
std::optional<int> TinInTiles(const Arguments& parsed, SurfaceFile& file, const Console& console, Output& output,
                              bool drawing);

/// ChunkedGridInTiles for the TIN job.
std::optional<int> ChunkedTinInTiles(const Arguments& parsed, const Console& console, Output& output, bool drawing);

/// The exact volume of two point files in tiles when their points together
/// are beyond the memory (or --plan asks for a plan): its exit code; none
/// when the job runs whole. `whole` names what only the job in memory
/// makes (warned of, or refused with --plan); none when nothing does.
std::optional<int> VolumeInTiles(const Arguments& parsed, SurfaceFile& first, SurfaceFile& second,
                                 const Console& console, const char* whole);

/// The exact volumes as the volume command says them: cut, fill and net
/// with their areas, the unchanged ground and the overlap.
void SayExactVolumes(const Console& console, const survey::ExactVolumes& exact, const std::string& units);

/// scarpix-host tile DIR K.
CommandRow TileCommand();

/// scarpix-host merge DIR -o OUT.
CommandRow MergeCommand();

}  // namespace scarpix::host
