/*
 * Turns SVG text into PNG bytes through an external program and returns them only after checking
 * them. RenderPng writes the SVG into a ScratchDirectory, has RunProgram start the renderer, reads
 * the result back and puts it through IsDrawingPng. The target file is never opened here; its name
 * serves the error messages. Each failure leaves by an exception, which also removes the scratch
 * directory.
 */
#include "host/process/png_render.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string_view>

#include "host/base/host_error.h"
#include "host/process/host_process.h"

namespace scarpix::host {

namespace {

// Needs four bytes from `at` on. The bytes 00 00 01 2C give 300; without the cast a byte of 80 or
// more could be negative and spoil the upper bits.
std::uint32_t BigEndian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// A whole PNG of a drawing: the signature, the header chunk first with a
// width and height of a page (1 to 100000 pixels), the end chunk last.
bool IsDrawingPng(const std::string& png) {
    constexpr std::string_view Signature("\x89PNG\r\n\x1a\n", 8);
    // The length is given because a view made from the pointer alone would end at the first zero
    // byte.
    constexpr std::string_view End("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    constexpr std::uint32_t Largest = 100000;
    // The header chunk takes 4 + 4 + 13 + 4 = 25 bytes, so the least size is 8 + 25 + 12 = 45.
    // This test comes first because it keeps the reads below inside the string.
    if (png.size() < Signature.size() + 25 + End.size() || png.compare(0, 8, Signature) != 0) return false;
    if (BigEndian(png, 8) != 13 || png.compare(12, 4, "IHDR") != 0) return false;
    const std::uint32_t width = BigEndian(png, 16);
    const std::uint32_t height = BigEndian(png, 20);
    return width >= 1 && width <= Largest && height >= 1 && height <= Largest &&
           png.compare(png.size() - End.size(), End.size(), End) == 0;
}

}  // namespace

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
        // Also catches a file that could not be opened. The block closes the file before the
        // renderer reads it.
        if (!file.flush()) Fail("cannot write " + pngFile.string() + ": the drawing's SVG could not be written");
    }
    const ToolRun run = RunProgram(
        {renderer.string(), "--format", "png", "--output", rendered.string(), svgFile.string()}, timeoutSeconds);
    // Asked before the exit code, which is -1 after a timeout and would be reported as an ordinary
    // failure.
    if (run.timedOut) {
        Fail("rsvg-convert could not render the drawing for " + pngFile.string() + ": it did not end within " +
             std::to_string(timeoutSeconds) + " seconds and was stopped with the programs it started");
    }
    if (run.exitCode != 0) {
        const std::string ending = run.signal != 0 ? "it was ended by signal " + std::to_string(run.signal)
                                                   : "it ended with exit code " + std::to_string(run.exitCode);
        // Its first line, of at most 200 characters: the reason, never pages of it.
        std::string reason = run.err.substr(0, run.err.find('\n'));
        // 197 characters and three dots make 200.
        if (reason.size() > 200) reason = reason.substr(0, 197) + "...";
        if (reason.empty()) reason = ending;
        Fail("rsvg-convert could not render the drawing for " + pngFile.string() + ": " + reason);
    }
    // An exit code of 0 is not enough: an output file that is missing reads as an empty string and
    // fails below.
    std::ifstream file(rendered, std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad() || png.empty()) Fail("rsvg-convert could not render the drawing for " + pngFile.string());
    if (!IsDrawingPng(png)) {
        Fail("rsvg-convert could not render the drawing for " + pngFile.string() +
             ": what it wrote is no whole PNG of a page's size");
    }
    return png;
}

}  // namespace scarpix::host
