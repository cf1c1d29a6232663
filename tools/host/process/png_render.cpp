#include "host/process/png_render.h"

#include <fstream>
#include <iterator>

#include "host/base/host_error.h"
#include "host/process/host_process.h"

namespace scarpix::host {

std::string RenderPng(const std::string& svg, const std::filesystem::path& pngFile, int timeoutSeconds) {
    const std::filesystem::path renderer = FindProgram("rsvg-convert");
    if (renderer.empty()) {
        Fail("cannot write " + pngFile.string() + ": rsvg-convert is missing (Debian: librsvg2-bin)");
    }
    // rsvg-convert reads and writes files of the host's own only.
    const ScratchDirectory scratch;
    const std::filesystem::path svgFile = scratch.path / "drawing.svg";
    const std::filesystem::path rendered = scratch.path / "drawing.png";
    {
        std::ofstream file(svgFile, std::ios::binary);
        file << svg;
        if (!file.flush()) Fail("cannot write " + pngFile.string() + ": the drawing's SVG could not be written");
    }
    const ToolRun run = RunProgram(
        {renderer.string(), "--format", "png", "--output", rendered.string(), svgFile.string()}, timeoutSeconds);
    if (run.timedOut) {
        Fail("rsvg-convert could not render the drawing for " + pngFile.string() + ": it did not end within " +
             std::to_string(timeoutSeconds) + " seconds and was stopped with the programs it started");
    }
    if (run.exitCode != 0) {
        const std::string ending = run.signal != 0 ? "it was ended by signal " + std::to_string(run.signal)
                                                   : "it ended with exit code " + std::to_string(run.exitCode);
        const std::string reason = run.err.empty() ? ending : run.err.substr(0, run.err.find_last_not_of('\n') + 1);
        Fail("rsvg-convert could not render the drawing for " + pngFile.string() + ": " + reason);
    }
    std::ifstream file(rendered, std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad() || png.empty()) Fail("rsvg-convert could not render the drawing for " + pngFile.string());
    return png;
}

}  // namespace scarpix::host
