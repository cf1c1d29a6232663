// Writes that never destroy what the user had: a new file made beside the
// name takes its place in one rename, a set of files (a Shapefile's) is
// replaced together or not at all, and names that stand for an open stream
// (/dev/stdout, /dev/fd/N) are written as streams, never replaced.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace scarpix::host {

/// Refuses an existing file the user cannot write, as the exchange form
/// does: a HostError "FILE: cannot be written". A missing file passes.
void RequireWritable(const std::filesystem::path& file);

/// The file a write lands in: a link's target, so that the link stays.
std::filesystem::path WriteTarget(const std::filesystem::path& file);

/// A name beside `file`, free now (with each of `setExtensions` too), with
/// the same extension (GDAL picks a driver's ways by it): "dir/name.new.ext",
/// "dir/name.new1.ext", ...
std::filesystem::path FreshNameBeside(const std::filesystem::path& file,
                                      const std::vector<std::string>& setExtensions = {});

/// Puts `fresh` in `target`'s place in one rename, with the old file's
/// permissions; the old file stays whole until then. False when it failed
/// (`fresh` is then removed).
bool ReplaceWith(const std::filesystem::path& fresh, const std::filesystem::path& target);

/// A set of files that go together (`base` with each of `extensions`):
/// those written under `freshBase` replace those of `targetBase`, and an old
/// member the new set lacks is removed, all together or, when a step fails,
/// none (the old files are put back). False when it failed.
bool ReplaceSet(const std::filesystem::path& freshBase, const std::filesystem::path& targetBase,
                const std::vector<std::string>& extensions);

/// Removes every member of a set that is there.
void RemoveSet(const std::filesystem::path& base, const std::vector<std::string>& extensions);

/// Whether the name is one of an already open stream: /dev/stdout,
/// /dev/stderr, /dev/fd/N, /proc/self/fd/N.
bool IsStreamName(const std::filesystem::path& file);

/// Appends the bytes to the stream the name stands for; a failed or short
/// write is a HostError with the reason.
void WriteToStream(const std::filesystem::path& file, std::string_view bytes);

}  // namespace scarpix::host
