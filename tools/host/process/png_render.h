// A drawing's SVG text rendered to PNG by rsvg-convert, a program of its own.
#pragma once

#include <filesystem>
#include <string>

namespace scarpix::host {

/// Renders the SVG document to a PNG file with rsvg-convert (Debian:
/// librsvg2-bin); a HostError when it is missing or fails, the file then
/// left as it was.
void RenderPng(const std::string& svg, const std::filesystem::path& pngFile);

}  // namespace scarpix::host
