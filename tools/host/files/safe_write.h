// Writes that never destroy what the user had: a new file made beside the
// name, in a place of this run's own, takes its place in one rename; a set of
// files (a Shapefile's) is replaced through a journal, so that a stop leaves
// the old set or the new; and names that stand for an open stream
// (/dev/stdout, /dev/fd/N) are written as streams, never replaced.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace scarpix::host {

/// Refuses an existing file the user cannot write, as the exchange form
/// does: a HostError "FILE: cannot be written". A missing file passes.
void RequireWritable(const std::filesystem::path& file);

/// The file a write lands in: a link's target, so that the link stays.
std::filesystem::path WriteTarget(const std::filesystem::path& file);

/// The start of the names of what a run stages beside `target`: the target's
/// name hidden, then ".scarpix-new-" (a random part follows).
std::string StagingPrefix(const std::filesystem::path& target);

/// The journal beside `target` of a replacement of its set.
std::filesystem::path JournalOf(const std::filesystem::path& target);

/// A file of this run's own beside `target` (StagingPrefix and a random
/// part), created new and held (locked) from its creation until it is put in
/// place or removed: no other run can take its name, and a later run removes
/// it only once no process holds it.
platform::StagedFile CreateStagedFile(const std::filesystem::path& target, platform::NativeFile model);

/// A directory of this run's own beside `target` (StagingPrefix and a random
/// part), made new and held by a lock file inside it from its creation until
/// it is dropped with all it holds. GDAL writes there, and nothing of another
/// run's can be there. Before it is made, a set of the target's left half
/// replaced is recovered, and what stopped runs staged beside the target is
/// removed.
class Staging {
public:
    explicit Staging(const std::filesystem::path& target);
    ~Staging();
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    /// Where a file of that name is written in it.
    std::filesystem::path operator/(const std::string& name) const { return directory_ / name; }
    const std::filesystem::path& Directory() const { return directory_; }
    /// From here on what it holds is being put in place (a set through its
    /// journal, which the next run finishes or undoes): a signal no longer
    /// removes it.
    void Settle() const;

private:
    std::filesystem::path directory_;
    platform::NativeFile lock_;
    mutable std::size_t entry_ = 0;  // as a leftover a signal removes; 0: not one
};

/// Puts what was written in `staging` in place beside `target`: `names` are
/// every name of the target's set, its own first (which must be written);
/// each written takes the place of the old file of its name, with its owner,
/// group and permissions (a new member the target's), and an old file of a
/// name not written is removed. Where only the target itself changes, that
/// is one rename; else the names go through a journal beside the target,
/// written before the first rename, and a failure puts the old set back.
/// False when it failed (the old files then as they were).
bool Publish(const Staging& staging, const std::filesystem::path& target, const std::vector<std::string>& names);

/// Undoes a replacement of the set of `target` that a stopped run left half
/// done (its journal beside the target, held by no process): the old set
/// comes back. Waits a little for a run that is replacing the set now; a
/// HostError when it does not finish. Called before a set is read or written.
void RecoverSet(const std::filesystem::path& target);

/// Removes what stopped runs staged beside `target` (names of StagingPrefix
/// that no process holds); left alone while a journal of the target's is
/// there.
void SweepStaging(const std::filesystem::path& target);

/// Called, when set, after each step of a set's replacement (1: the journal
/// written; then each rename or removal): the tests' stop.
std::function<void(std::size_t step)>& AfterSetStep();

/// Whether the name is one of an already open stream: /dev/stdout,
/// /dev/stderr, /dev/fd/N, /proc/self/fd/N.
bool IsStreamName(const std::filesystem::path& file);

/// Appends the bytes to the stream the name stands for; a failed or short
/// write is a HostError with the reason.
void WriteToStream(const std::filesystem::path& file, std::string_view bytes);

}  // namespace scarpix::host
