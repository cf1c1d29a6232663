// Reads the PNG files rsvg-convert writes (8-bit RGB or RGBA, not
// interlaced) into RGBA pixels, for comparing a rendered drawing with its
// reference image; and 8-bit palette images (with their transparency), as a
// drawing embeds its tint.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace scarpix::testing {

// Decodes a PNG held in memory into RGBA, with zlib doing the inflation. ReadPng walks the chunks,
// reading lengths and sizes through BigEndian, and gathers palette, transparency and compressed
// data; then it inflates, undoes the row filters and widens each pixel to four bytes. Nothing is
// thrown for a bad image: problem is set and the image returned as it stands, so check problem
// before using rgba, which may then be empty or half filled.
struct PngImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // row by row from the top
    std::string problem;             // empty when read
};

// Each char passes through uint8_t first, since a signed char such as 0x89 would otherwise widen
// with its upper bits set. The bytes 00 00 01 02 give 258. The caller makes sure that at + 3 is
// inside bytes.
inline std::uint32_t BigEndian(const std::string& bytes, std::size_t at) {
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

inline PngImage ReadPng(const std::string& bytes) {
    PngImage image;
    if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        image.problem = "not a PNG file";
        return image;
    }
    std::string compressed, palette, alpha;
    int channels = 0;
    bool indexed = false;
    // A chunk is a length, a type, its data and a checksum; the three fixed parts take 4 bytes
    // each, hence the 12.
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = BigEndian(bytes, at);
        const std::string type = bytes.substr(at + 4, 4);
        // A chunk claiming more data than is left ends the walk; what was gathered so far still
        // goes to the decoding below.
        if (at + 12 + length > bytes.size()) break;
        if (type == "IHDR") {
            image.width = BigEndian(bytes, at + 8);
            image.height = BigEndian(bytes, at + 12);
            const int depth = std::uint8_t(bytes[at + 16]);
            const int colour = std::uint8_t(bytes[at + 17]);
            const int interlace = std::uint8_t(bytes[at + 20]);
            indexed = colour == 3;
            channels = colour == 6 ? 4 : colour == 2 ? 3 : indexed ? 1 : 0;
            if (depth != 8 || channels == 0 || interlace != 0) {
                image.problem = "not an 8-bit RGB, RGBA or palette image without interlace";
                return image;
            }
        } else if (type == "PLTE") {
            palette = bytes.substr(at + 8, length);
        } else if (type == "tRNS") {
            alpha = bytes.substr(at + 8, length);
        } else if (type == "IDAT") {
            // The IDAT chunks are pieces of one zlib stream, so they are joined in file order and
            // inflated together.
            compressed += bytes.substr(at + 8, length);
        }
        at += 12 + length;
    }
    const std::size_t stride = std::size_t(image.width) * std::size_t(channels);
    // One filter byte precedes each row: 2 RGB pixels by 3 rows make a stride of 6 and 21 raw
    // bytes.
    std::vector<std::uint8_t> raw((stride + 1) * image.height);
    uLongf size = uLongf(raw.size());
    // No channels here means that no IHDR was met. The size is compared too, because a stream that
    // is too short still inflates with Z_OK.
    if (channels == 0 ||
        uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(compressed.data()),
                   uLong(compressed.size())) != Z_OK ||
        size != raw.size()) {
        image.problem = "the image data cannot be read";
        return image;
    }
    // Undo each row's filter against the row above (already undone).
    std::vector<std::uint8_t> pixels(stride * image.height);
    const std::size_t bpp = std::size_t(channels);
    for (std::size_t row = 0; row < image.height; ++row) {
        const std::uint8_t filter = raw[row * (stride + 1)];
        const std::uint8_t* in = &raw[row * (stride + 1) + 1];
        std::uint8_t* out = &pixels[row * stride];
        const std::uint8_t* up = row > 0 ? &pixels[(row - 1) * stride] : nullptr;
        for (std::size_t i = 0; i < stride; ++i) {
            // The neighbours are the same channel's bytes to the left (a), above (b) and above
            // left (c); those outside the image count as 0.
            const int a = i >= bpp ? out[i - bpp] : 0;
            const int b = up != nullptr ? up[i] : 0;
            const int c = (i >= bpp && up != nullptr) ? up[i - bpp] : 0;
            int predicted = 0;
            switch (filter) {
                case 1:
                    predicted = a;
                    break;
                case 2:
                    predicted = b;
                    break;
                case 3:
                    predicted = (a + b) / 2;
                    break;
                case 4: {
                    // The Paeth predictor takes the neighbour nearest to a + b - c, ties going to
                    // a, then b. With a = 10, b = 20, c = 12, p is 18, the distances are 8, 2 and
                    // 6, and b is taken.
                    const int p = a + b - c;
                    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                    break;
                }
                default:
                    break;
            }
            // Filters work modulo 256: 200 + 100 gives 44.
            out[i] = std::uint8_t((in[i] + predicted) & 0xFF);
        }
    }
    image.rgba.resize(std::size_t(image.width) * image.height * 4);
    if (indexed) {
        for (std::size_t p = 0; p < std::size_t(image.width) * image.height; ++p) {
            const std::size_t entry = pixels[p];
            if (3 * entry + 2 >= palette.size()) {
                image.problem = "a pixel's index is not in the palette";
                return image;
            }
            for (std::size_t k = 0; k < 3; ++k) image.rgba[p * 4 + k] = std::uint8_t(palette[3 * entry + k]);
            // tRNS may list fewer entries than the palette; the rest are opaque.
            image.rgba[p * 4 + 3] = entry < alpha.size() ? std::uint8_t(alpha[entry]) : std::uint8_t(255);
        }
        return image;
    }
    for (std::size_t p = 0; p < std::size_t(image.width) * image.height; ++p) {
        for (std::size_t k = 0; k < 4; ++k) {
            image.rgba[p * 4 + k] = k < bpp ? pixels[p * bpp + k] : std::uint8_t(255);
        }
    }
    return image;
}

}  // namespace scarpix::testing
