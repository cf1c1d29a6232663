#include "host/process/png_render.h"

#include "host/host_files.h"
#include "host/host_process.h"

namespace scarpix::host {

void RenderPng(const std::string& svg, const std::filesystem::path& pngFile) {
    const std::filesystem::path renderer = FindProgram("rsvg-convert");
    if (renderer.empty()) {
        Fail("cannot write " + pngFile.string() + ": rsvg-convert is missing (Debian: librsvg2-bin)");
    }
    // rsvg-convert reads and writes files of the host's own: none of the
    // user's is touched but the PNG, which takes its place whole.
    const ScratchDirectory scratch;
    const std::filesystem::path svgFile = scratch.path / "drawing.svg";
    const std::filesystem::path rendered = scratch.path / "drawing.png";
    WriteFileBytes(svgFile, svg);
    const ToolRun run =
        RunProgram({renderer.string(), "--format", "png", "--output", rendered.string(), svgFile.string()}, 120);
    if (run.exitCode != 0)
        Fail("rsvg-convert could not render the drawing for " + pngFile.string() + ": " + run.err);
    WriteFileBytes(pngFile, ReadFileBytes(rendered));
}

}  // namespace scarpix::host
