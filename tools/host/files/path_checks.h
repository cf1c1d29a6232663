// How the host tells whether two names lead to one file, and whether the
// system would let it follow a link it is to write through: the checks of
// a job's files made before any work.
#pragma once

#include <filesystem>
#include <string>

namespace scarpix::host {

/// True when both names lead to one file as the system resolves them: the
/// same device and inode where both exist (a link counts as its target),
/// else the same normalised absolute path, links resolved.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

/// The rule of the kernel's protected links: in a sticky, world-writable
/// directory a link is followed only by its owner or when the directory's
/// owner owns it.
bool LinkIsProtected(unsigned linkOwner, unsigned directoryOwner, unsigned directoryMode, unsigned user);

/// The user the host runs as (its effective uid).
unsigned CurrentUser();

/// A HostError when `file` is a link the protected-links rule keeps `user`
/// from following, naming the file, its owner and the way forward.
void CheckOutputLink(const std::filesystem::path& file, unsigned user);

/// What a name that is to be read is, when it is no regular file: "is a
/// directory", "is not a regular file (a FIFO)", ...; empty for a regular file
/// or a name that leads nowhere.
std::string NotRegularFile(const std::filesystem::path& file);

}  // namespace scarpix::host
