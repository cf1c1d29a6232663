// A drawing's SVG text rendered to PNG by rsvg-convert, a program of its own.
#pragma once

#include <filesystem>
#include <string>

namespace scarpix::host {

/// The PNG bytes of the SVG document, rendered with rsvg-convert (Debian:
/// librsvg2-bin) in a private directory; a HostError naming `pngFile` when it
/// is missing or fails. The caller puts the bytes in place.
std::string RenderPng(const std::string& svg, const std::filesystem::path& pngFile, int timeoutSeconds = 120);

}  // namespace scarpix::host
