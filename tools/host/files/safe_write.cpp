#include "host/files/safe_write.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "host/base/host_error.h"
#include "platform/platform.h"

namespace scarpix::host {

namespace {

namespace fs = std::filesystem;

fs::path Member(const fs::path& base, const std::string& extension) {
    fs::path member = base;
    member.replace_extension(extension);
    return member;
}

bool Exists(const fs::path& file) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(file, ignored));
}

// A name beside `file` for `tag` that no file holds, for each member of a set.
fs::path FreeName(const fs::path& file, const std::string& tag, const std::vector<std::string>& extensions) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        fs::path candidate = file;
        candidate.replace_filename(file.stem().string() + "." + tag +
                                   (attempt == 0 ? "" : std::to_string(attempt)) + file.extension().string());
        bool free = !Exists(candidate);
        for (const std::string& extension : extensions) free = free && !Exists(Member(candidate, extension));
        if (free) return candidate;
    }
    Fail(file.string() + ": cannot be written (no free name beside it)");
}

// Puts the old members back where a replacement of a set stopped half-way.
void PutBack(const fs::path& targetBase, const fs::path& backupBase, const std::vector<std::string>& extensions,
             const std::vector<bool>& had) {
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        std::error_code ignored;
        const fs::path target = Member(targetBase, extensions[i]);
        if (had[i]) {
            fs::rename(Member(backupBase, extensions[i]), target, ignored);
        } else {
            fs::remove(target, ignored);
        }
    }
}

}  // namespace

void RequireWritable(const fs::path& file) {
    platform::NativeFile held;
    switch (platform::OpenExclusive(WriteTarget(file).string(), held)) {
        case platform::OpenOutcome::Opened:
            platform::CloseNativeFile(held);
            return;
        case platform::OpenOutcome::NotFound:
            return;
        default:
            Fail(file.string() + ": cannot be written");
    }
}

fs::path WriteTarget(const fs::path& file) { return platform::ResolvedPath(file.string()); }

fs::path FreshNameBeside(const fs::path& file, const std::vector<std::string>& setExtensions) {
    return FreeName(file, "new", setExtensions);
}

bool ReplaceWith(const fs::path& fresh, const fs::path& target) {
    std::error_code error;
    const fs::file_status old = fs::status(target, error);
    if (!error && fs::is_regular_file(old)) fs::permissions(fresh, old.permissions(), error);
    error.clear();
    fs::rename(fresh, target, error);
    if (!error) return true;
    fs::remove(fresh, error);
    return false;
}

bool ReplaceSet(const fs::path& freshBase, const fs::path& targetBase, const std::vector<std::string>& extensions) {
    // The old members stay reachable under names of their own (hard links)
    // until every new one is in place.
    const fs::path backupBase = FreeName(targetBase, "old", extensions);
    std::vector<bool> had(extensions.size(), false);
    std::error_code error;
    for (std::size_t i = 0; i < extensions.size() && !error; ++i) {
        const fs::path target = Member(targetBase, extensions[i]);
        if (!Exists(target)) continue;
        fs::create_hard_link(target, Member(backupBase, extensions[i]), error);
        had[i] = !error;
    }
    for (std::size_t i = 0; i < extensions.size() && !error; ++i) {
        const fs::path fresh = Member(freshBase, extensions[i]);
        const fs::path target = Member(targetBase, extensions[i]);
        if (Exists(fresh)) {
            if (had[i]) fs::permissions(fresh, fs::status(target).permissions(), error);
            fs::rename(fresh, target, error);
        } else if (had[i]) {
            fs::remove(target, error);
        }
    }
    if (error) PutBack(targetBase, backupBase, extensions, had);
    RemoveSet(freshBase, extensions);
    RemoveSet(backupBase, extensions);
    return !error;
}

void RemoveSet(const fs::path& base, const std::vector<std::string>& extensions) {
    for (const std::string& extension : extensions) {
        std::error_code ignored;
        fs::remove(Member(base, extension), ignored);
    }
}

bool IsStreamName(const fs::path& file) {
    const std::string name = file.lexically_normal().string();
    if (name == "/dev/stdout" || name == "/dev/stderr") return true;
    for (const std::string_view prefix : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
            name.find_first_not_of("0123456789", prefix.size()) == std::string::npos) {
            return true;
        }
    }
    return false;
}

void WriteToStream(const fs::path& file, std::string_view bytes) {
    errno = 0;
    // Opened to append: what the stream already holds (a log it points at)
    // stays.
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        const int reason = errno;
        Fail(file.string() + ": cannot be written" +
             (reason != 0 ? ": " + std::string(std::strerror(reason)) : ""));
    }
}

}  // namespace scarpix::host
