#include "host/files/safe_write.h"

#include "host/base/leftovers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "host/base/host_error.h"

namespace scarpix::host {

namespace {

namespace fs = std::filesystem;

constexpr const char* LockName = "lock";
constexpr const char* OldDirectory = "old";
constexpr const char* JournalHeader = "scarpix-host journal 1";
// How often a file another run holds for a moment is tried again (20 ms apart).
constexpr int Attempts = 250;

bool Exists(const fs::path& file) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(file, ignored));
}

bool IsRegular(const fs::path& file) {
    std::error_code ignored;
    return fs::is_regular_file(fs::symlink_status(file, ignored));
}

// The target's name hidden, then `tag` (built up in place: GCC 12 warns
// wrongly of "." + a string).
std::string HiddenName(const fs::path& target, const char* tag) {
    std::string name = ".";
    name += target.filename().string();
    name += tag;
    return name;
}

fs::path ParentOf(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

// Sixteen hex digits no other run draws.
std::string RandomPart() {
    thread_local std::mt19937_64 random{(std::uint64_t(std::random_device{}()) << 32) ^ std::random_device{}()};
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random()));
    return text;
}

// A name of the set as written in the journal: one name of the directory.
bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\n\r") == std::string::npos;
}

// One name of a set's replacement: whether the new set has it, and whether
// the old one had it (then kept in the staging directory until the end).
struct SetStep {
    std::string name;
    bool fresh = false;
    bool old = false;
};

struct Journal {
    std::string staging;  // the staging directory's name
    std::vector<SetStep> steps;
    bool complete = false;
};

std::string JournalText(const std::string& staging, const std::vector<SetStep>& steps) {
    std::string text = std::string(JournalHeader) + "\nstaging " + staging + "\n";
    for (const SetStep& step : steps) {
        text += std::string(step.fresh ? "N" : "-") + (step.old ? "O" : "-") + " " + step.name + "\n";
    }
    return text + "end\n";
}

Journal ParseJournal(const std::string& text) {
    Journal journal;
    std::size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) break;  // a line cut off: the journal was not finished
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (first) {
            if (line != JournalHeader) return {};
            first = false;
        } else if (line.rfind("staging ", 0) == 0) {
            journal.staging = line.substr(8);
        } else if (line == "end") {
            journal.complete = true;
            break;
        } else if (line.size() > 3 && line[2] == ' ' && IsPlainName(line.substr(3))) {
            journal.steps.push_back({line.substr(3), line[0] == 'N', line[1] == 'O'});
        } else {
            return {};
        }
    }
    return journal;
}

// The old files back from the staging directory, the new ones of names the
// old set lacked removed: the set as it was before the first rename.
bool RollBack(const fs::path& directory, const fs::path& staging, const std::vector<SetStep>& steps) {
    bool restored = true;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        std::error_code error;
        const fs::path kept = staging / OldDirectory / step->name;
        if (step->old) {
            if (Exists(kept)) fs::rename(kept, directory / step->name, error);
        } else if (step->fresh && !Exists(staging / step->name)) {
            fs::remove(directory / step->name, error);
        }
        restored = restored && !error;
    }
    return restored;
}

std::string ReadAll(platform::NativeFile file) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const std::optional<std::size_t> count = platform::ReadBytes(file, buffer, sizeof buffer);
        if (!count || *count == 0) break;
        text.append(buffer, *count);
    }
    return text;
}

std::string ReadByName(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Opens an existing file under its lock, waiting a little for a run that
// holds it for a moment.
platform::OpenOutcome OpenHeld(const fs::path& file, platform::NativeFile& held) {
    platform::OpenOutcome outcome = platform::OpenOutcome::InUse;
    for (int attempt = 0; attempt < Attempts && outcome == platform::OpenOutcome::InUse; ++attempt) {
        if (attempt > 0) platform::PauseBeforeRetry();
        outcome = platform::OpenExclusive(file.string(), held);
    }
    return outcome;
}

// Gives each new file the owner, group and permissions of the old file of
// its name, or of the target's old file for a new member.
void TakeOldAttributes(const fs::path& directory, const fs::path& staging, const std::vector<SetStep>& steps) {
    for (const SetStep& step : steps) {
        if (!step.fresh) continue;
        const fs::path model = directory / (step.old ? step.name : steps.front().name);
        if (IsRegular(model)) platform::TakeAttributesOf(model.string(), (staging / step.name).string());
    }
}

// The journal of this run's own, created new and held while the set is
// replaced; a journal another run left is recovered first.
platform::NativeFile CreateJournal(const fs::path& target) {
    const fs::path journal = JournalOf(target);
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        platform::NativeFile held;
        switch (platform::CreateExclusive(journal.string(), {}, held)) {
            case platform::OpenOutcome::Opened:
                return held;
            case platform::OpenOutcome::AlreadyExists:
                RecoverSet(target);
                break;
            default:
                return {};
        }
    }
    return {};
}

// The replacement of a set through its journal.
bool PublishThroughJournal(const fs::path& staging, const fs::path& target, std::vector<SetStep> steps) {
    const fs::path directory = ParentOf(target);
    platform::NativeFile journal = CreateJournal(target);
    if (journal.value < 0) return false;
    // The old set as it is now that no other run replaces it.
    for (SetStep& step : steps) step.old = Exists(directory / step.name);
    TakeOldAttributes(directory, staging, steps);
    const auto abandon = [&] {
        platform::RemoveFile(JournalOf(target).string());
        platform::CloseNativeFile(journal);
        return false;
    };
    // The old files stay reachable under names of the staging directory
    // (hard links) until the new set is complete.
    std::error_code error;
    fs::create_directory(staging / OldDirectory, error);
    for (const SetStep& step : steps) {
        if (step.old && !error)
            fs::create_hard_link(directory / step.name, staging / OldDirectory / step.name, error);
    }
    const std::string text = JournalText(staging.filename().string(), steps);
    if (error || !platform::WriteBytes(journal, text.data(), text.size()) || !platform::FinishWriting(journal)) {
        return abandon();
    }
    std::size_t done = 1;
    if (AfterSetStep()) AfterSetStep()(done);
    for (const SetStep& step : steps) {
        if (step.fresh) {
            fs::rename(staging / step.name, directory / step.name, error);
        } else if (step.old) {
            fs::remove(directory / step.name, error);
        } else {
            continue;
        }
        if (error) {
            // Where the old set cannot all come back, the journal stays for
            // a later run to finish that.
            if (!RollBack(directory, staging, steps)) {
                platform::CloseNativeFile(journal);
                return false;
            }
            return abandon();
        }
        if (AfterSetStep()) AfterSetStep()(++done);
    }
    // The commit: without its journal the new set is the set.
    platform::RemoveFile(JournalOf(target).string());
    platform::CloseNativeFile(journal);
    return true;
}

}  // namespace

void RequireWritable(const fs::path& file) {
    platform::NativeFile held;
    switch (OpenHeld(WriteTarget(file), held)) {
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

std::string StagingPrefix(const fs::path& target) { return HiddenName(target, ".scarpix-new-"); }

fs::path JournalOf(const fs::path& target) { return ParentOf(target) / HiddenName(target, ".scarpix-journal"); }

platform::StagedFile CreateStagedFile(const fs::path& target, platform::NativeFile model) {
    SweepStaging(target);
    platform::StagedFile staged;
    staged.targetPath = target.string();
    platform::OpenOutcome created = platform::OpenOutcome::AlreadyExists;
    for (int attempt = 0; attempt < 100 && created == platform::OpenOutcome::AlreadyExists; ++attempt) {
        staged.path = (ParentOf(target) / (StagingPrefix(target) + RandomPart())).string();
        created = platform::CreateExclusive(staged.path, model, staged.handle);
    }
    if (created != platform::OpenOutcome::Opened) Fail(target.string() + ": cannot be written");
    return staged;
}

Staging::Staging(const fs::path& target) {
    RecoverSet(target);
    SweepStaging(target);
    // Made and entered at once: a signal finds it entered or not made.
    const auto held = HoldLeftovers();
    for (int attempt = 0; attempt < 100 && directory_.empty(); ++attempt) {
        const fs::path candidate = ParentOf(target) / (StagingPrefix(target) + RandomPart());
        std::error_code error;
        if (fs::create_directory(candidate, error)) directory_ = candidate;
        if (error) Fail(target.string() + ": cannot be written (" + error.message() + ")");
    }
    if (!directory_.empty()) {
        try {
            entry_ = AddLeftover({directory_.string(), 0, false});
        } catch (...) {
            std::error_code ignored;
            fs::remove(directory_, ignored);
            throw;
        }
    }
    if (directory_.empty()) Fail(target.string() + ": cannot be written (no free name beside it)");
    std::error_code ignored;
    fs::permissions(directory_, fs::perms::owner_all, ignored);
    if (platform::CreateExclusive((directory_ / LockName).string(), {}, lock_) != platform::OpenOutcome::Opened) {
        fs::remove_all(directory_, ignored);
        Fail(target.string() + ": cannot be written");
    }
}

Staging::~Staging() {
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
    platform::CloseNativeFile(lock_);
    Settle();
}

void Staging::Settle() const {
    if (entry_ != 0) DropLeftover(entry_);
    entry_ = 0;
}

bool Publish(const Staging& staging, const fs::path& target, const std::vector<std::string>& names) {
    staging.Settle();
    const fs::path directory = ParentOf(target);
    std::vector<SetStep> steps;
    for (const std::string& name : names) {
        if (!IsPlainName(name)) return false;
        steps.push_back({name, IsRegular(staging / name), Exists(directory / name)});
    }
    if (steps.empty() || !steps.front().fresh) return false;
    bool alone = true;
    for (std::size_t i = 1; i < steps.size(); ++i) alone = alone && !steps[i].fresh && !steps[i].old;
    if (!alone) return PublishThroughJournal(staging.Directory(), target, std::move(steps));
    RecoverSet(target);
    TakeOldAttributes(directory, staging.Directory(), steps);
    return platform::ReplaceFile((staging / names.front()).string(), target.string());
}

void RecoverSet(const fs::path& target) {
    const fs::path journal = JournalOf(target);
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        platform::NativeFile held;
        const platform::OpenOutcome opened = OpenHeld(journal, held);
        if (opened == platform::OpenOutcome::NotFound) return;
        if (opened != platform::OpenOutcome::Opened) break;
        const std::string text = ReadAll(held);
        // The journal held may be one its run removed just before letting it
        // go: the name must still lead to the same text (each journal names
        // a staging directory of its own).
        if (ReadByName(journal) != text) {
            platform::CloseNativeFile(held);
            continue;
        }
        const Journal read = ParseJournal(text);
        const bool ours = read.staging.rfind(StagingPrefix(target), 0) == 0 && IsPlainName(read.staging);
        const fs::path staging = ParentOf(target) / read.staging;
        // An unfinished journal was written before any rename.
        if (read.complete && (!ours || !RollBack(ParentOf(target), staging, read.steps))) break;
        std::error_code ignored;
        if (ours) fs::remove_all(staging, ignored);
        platform::RemoveFile(journal.string());
        platform::CloseNativeFile(held);
        return;
    }
    Fail(target.string() + ": a replacement of its files that another run left half done cannot be finished (" +
         journal.string() + ")");
}

void SweepStaging(const fs::path& target) {
    if (Exists(JournalOf(target))) return;
    const std::string prefix = StagingPrefix(target);
    std::error_code error;
    for (fs::directory_iterator entry(ParentOf(target), error), end; !error && entry != end;
         entry.increment(error)) {
        const fs::path path = entry->path();
        if (path.filename().string().rfind(prefix, 0) != 0) continue;
        std::error_code ignored;
        const fs::file_status status = fs::symlink_status(path, ignored);
        if (fs::is_directory(status)) {
            if (platform::RemoveUnheldFile((path / LockName).string()) == platform::RemoveOutcome::Removed)
                fs::remove_all(path, ignored);
        } else if (fs::is_regular_file(status)) {
            platform::RemoveUnheldFile(path.string());
        }
    }
}

std::function<void(std::size_t step)>& AfterSetStep() {
    static std::function<void(std::size_t)> seam;
    return seam;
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
