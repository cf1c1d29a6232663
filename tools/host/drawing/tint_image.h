// The height tint of a large TIN as an image: the TIN sampled on a grid
// finer than the page's pixels, each sample inside a triangle coloured by
// the height there, the others transparent. Its size is the map's, not the
// TIN's: a drawing of 10^6 triangles stays a few MB, however rough the
// terrain, and every place the TIN covers is painted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/triangle.h"
#include "host/drawing/layout.h"

namespace scarpix::host::drawing {

/// Samples a page pixel holds across, and down.
inline constexpr int SamplesPerPixel = 2;
/// The height classes of the image's palette (index 0 is transparent).
inline constexpr int TintClasses = 255;

/// The TIN sampled over the map frame, row by row from its top left; each
/// sample at the centre of its square of 1 / SamplesPerPixel pixels.
struct TintImage {
    int width = 0;   // samples across the map frame
    int height = 0;  // and down it
    // 0 where no triangle holds the sample, else 1 + its height's class
    // (0 lowest, TintClasses - 1 highest).
    std::vector<std::uint8_t> index;
};

/// The height class of t (0 lowest, 1 highest): 0 to TintClasses - 1.
int TintClass(double t);

/// The triangles sampled on the map frame, the height interpolated within
/// the triangle that holds the sample (on a shared edge, either's).
TintImage SampleTin(const std::vector<Triangle<double>>& triangles, const MapFrame& map, const Scene& scene);

/// The image as a PNG file: 8-bit palette (the height ramp's colours, index
/// 0 transparent), each row filtered against the one above, the runs of
/// equal bytes deflated with the fixed codes.
std::string TintPng(const TintImage& image);

/// The bytes in base64, for a data: URL.
std::string Base64(const std::string& bytes);

}  // namespace scarpix::host::drawing
