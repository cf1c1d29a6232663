/*
 * Asks the system what paths lead to, by stat where a link should count as its target and by lstat
 * where the link itself matters. CheckOutputLink gathers the owners and the directory's mode and
 * leaves the decision to LinkIsProtected, which works on plain numbers and touches no file.
 */
#include "host/files/path_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "host/base/host_error.h"

namespace scarpix::host {

namespace fs = std::filesystem;

bool SameFile(const fs::path& a, const fs::path& b) {
    struct stat first {
    }, second{};
    const bool firstExists = ::stat(a.c_str(), &first) == 0;
    const bool secondExists = ::stat(b.c_str(), &second) == 0;
    if (firstExists && secondExists) return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    if (firstExists != secondExists) return false;
    // Neither exists, so there is no inode to compare: weakly_canonical resolves the part of the
    // path that exists and normalises the rest.
    std::error_code error;
    const fs::path left = fs::weakly_canonical(fs::absolute(a, error), error);
    if (error) return fs::absolute(a, error).lexically_normal() == fs::absolute(b, error).lexically_normal();
    const fs::path right = fs::weakly_canonical(fs::absolute(b, error), error);
    return !error && left == right;
}

bool LinkIsProtected(unsigned linkOwner, unsigned directoryOwner, unsigned directoryMode, unsigned user) {
    // For a directory of mode 1777 owned by uid 0, user 1000 may not follow a link of uid 1001 but
    // may follow one of uid 0.
    const bool shared = (directoryMode & S_ISVTX) != 0 && (directoryMode & S_IWOTH) != 0;
    return shared && linkOwner != user && linkOwner != directoryOwner;
}

unsigned CurrentUser() { return unsigned(::geteuid()); }

void CheckOutputLink(const fs::path& file, unsigned user) {
    struct stat link {};
    if (::lstat(file.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return;
    fs::path directory = file.parent_path();
    // A bare name such as out.txt has an empty parent, which stat would refuse.
    if (directory.empty()) directory = ".";
    struct stat holder {};
    if (::stat(directory.c_str(), &holder) != 0) return;
    if (!LinkIsProtected(unsigned(link.st_uid), unsigned(holder.st_uid), unsigned(holder.st_mode), user)) return;
    Fail(file.string() + ": is a link of another user (uid " + std::to_string(link.st_uid) +
         ") in a shared sticky directory, which the system does not follow; write to the link's target, or "
         "to a file of your own");
}

std::string NotRegularFile(const fs::path& file) {
    struct stat status {};
    // stat follows links, so a link to a regular file passes.
    if (::stat(file.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return {};
    if (S_ISDIR(status.st_mode)) return "is a directory";
    if (S_ISFIFO(status.st_mode)) return "is not a regular file (a FIFO)";
    if (S_ISCHR(status.st_mode)) return "is not a regular file (a character device)";
    if (S_ISBLK(status.st_mode)) return "is not a regular file (a block device)";
    if (S_ISSOCK(status.st_mode)) return "is not a regular file (a socket)";
    return "is not a regular file";
}

}  // namespace scarpix::host
