/*
 * Turns a TIN into a small PNG without an image library. SampleTin gives each grid sample the
 * palette index of its height through TintClass, and TintPng writes those indices as filtered
 * rows. The rows pass through Deflated, which packs them bit by bit with BitWriter, and Chunk
 * frames each part with its length and CRC. Base64 then makes text of any bytes. Index 0 means "no
 * triangle" throughout, so the sampling, the palette and the transparency chunk must keep to it
 * together.
 */
#include "host/drawing/tint_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "host/drawing/scales.h"

namespace scarpix::host::drawing {

namespace {

// The bits of a deflate stream, first bit lowest.
class BitWriter {
public:
    void Bits(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) Bit((value >> i) & 1u);
    }
    // A Huffman code goes highest bit first.
    void Code(std::uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1u);
    }
    // Pads the last byte with zero bits; without this up to seven bits at the end of the stream
    // would be lost.
    std::string Take() {
        if (used_ > 0) out_ += char(byte_);
        byte_ = 0;
        used_ = 0;
        return std::move(out_);
    }

private:
    void Bit(std::uint32_t bit) {
        byte_ |= std::uint8_t(bit << used_);
        if (++used_ == 8) {
            out_ += char(byte_);
            byte_ = 0;
            used_ = 0;
        }
    }
    std::string out_;
    std::uint8_t byte_ = 0;
    int used_ = 0;
};

// A literal or length symbol in the fixed codes of deflate.
void FixedSymbol(BitWriter& bits, int symbol) {
    // The four ranges meet without overlap: 143 is 0xBF in 8 bits, 144 is 0x190 in 9, 256 is 0 in
    // 7 and 280 is 0xC0 in 8.
    if (symbol < 144) {
        bits.Code(std::uint32_t(0x30 + symbol), 8);
    } else if (symbol < 256) {
        bits.Code(std::uint32_t(0x190 + symbol - 144), 9);
    } else if (symbol < 280) {
        bits.Code(std::uint32_t(symbol - 256), 7);
    } else {
        bits.Code(std::uint32_t(0xC0 + symbol - 280), 8);
    }
}

// A repeat of the byte before, 3 to 258 long: its length symbol with extra
// bits, then distance 1 (code 0, five bits).
void RepeatLast(BitWriter& bits, int length) {
    static const std::array<int, 29> base = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const std::array<int, 29> extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    // Finds the largest base not above the length, which must be at least 3 or the search would
    // leave the table. Length 20 stops at base 19 (k = 12): symbol 269, then the remainder 1 in
    // two extra bits.
    int k = 28;
    while (base[std::size_t(k)] > length) --k;
    FixedSymbol(bits, 257 + k);
    bits.Bits(std::uint32_t(length - base[std::size_t(k)]), extra[std::size_t(k)]);
    bits.Code(0, 5);
}

std::uint32_t Adler32(const std::string& data) {
    std::uint32_t a = 1, b = 0;
    for (const char c : data) {
        // Reducing at each step keeps both sums below 65521, so they fit the 16-bit halves of the
        // result.
        a = (a + std::uint8_t(c)) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// zlib's stream of the data: one final block of fixed codes, runs of a
// byte sent as repeats of the byte before.
std::string Deflated(const std::string& data) {
    BitWriter bits;
    bits.Bits(1, 1);  // the final block
    bits.Bits(1, 2);  // of the fixed codes
    std::size_t at = 0;
    while (at < data.size()) {
        std::size_t run = 0;
        // The first byte has none before it and must go out as itself. 300 equal bytes at the
        // start become one literal, a repeat of 258 and a repeat of 41.
        if (at > 0) {
            while (run < 258 && at + run < data.size() && data[at + run] == data[at - 1]) ++run;
        }
        // Deflate has no repeat shorter than 3, so runs of one or two go out as literals.
        if (run >= 3) {
            RepeatLast(bits, int(run));
            at += run;
        } else {
            FixedSymbol(bits, std::uint8_t(data[at]));
            ++at;
        }
    }
    // Symbol 256 ends the block; a decoder would read on past the data without it.
    FixedSymbol(bits, 256);
    std::string stream = "\x78\x01";  // deflate, 32 KiB window, no dictionary
    stream += bits.Take();
    // The checksum is of the data before compression, and goes highest byte first, unlike the
    // deflate bits.
    const std::uint32_t adler = Adler32(data);
    for (const int shift : {24, 16, 8, 0}) stream += char((adler >> shift) & 0xFF);
    return stream;
}

std::uint32_t Crc32(const std::string& bytes) {
    // Built once, on the first call: entry n is the remainder of the byte n after eight shifts, so
    // the loop below handles a byte in one step.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char b : bytes) c = table[(c ^ std::uint8_t(b)) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void BigEndian(std::string& out, std::uint32_t value) {
    for (const int shift : {24, 16, 8, 0}) out += char((value >> shift) & 0xFF);
}

// The length counts the data alone, while the CRC covers the type and the data.
void Chunk(std::string& png, const char* type, const std::string& data) {
    BigEndian(png, std::uint32_t(data.size()));
    const std::string body = std::string(type) + data;
    png += body;
    BigEndian(png, Crc32(body));
}

}  // namespace

int TintClass(double t) {
    // A value that is no number takes the middle class: 0.5 * 254 = 127.
    if (!std::isfinite(t)) t = 0.5;
    return int(std::lround(std::clamp(t, 0.0, 1.0) * (TintClasses - 1)));
}

TintImage SampleTin(const std::vector<Triangle<double>>& triangles, const MapFrame& map, const Scene& scene) {
    TintImage image;
    // At least one sample each way, since a PNG cannot have a side of 0. A frame 100.3 wide gives
    // ceil(200.6) = 201 samples.
    image.width = std::max(1, int(std::ceil(map.width * SamplesPerPixel)));
    image.height = std::max(1, int(std::ceil(map.height * SamplesPerPixel)));
    image.index.assign(std::size_t(image.width) * std::size_t(image.height), 0);
    const double span = scene.high - scene.low;
    for (const Triangle<double>& t : triangles) {
        // Corners in samples from the frame's top left.
        std::array<double, 3> x{}, y{}, z{};
        bool finite = true;
        const std::array<const Corner<double>*, 3> corners = {&t.p1, &t.p2, &t.p3};
        for (std::size_t k = 0; k < 3; ++k) {
            x[k] = (map.X(corners[k]->x) - map.left) * SamplesPerPixel;
            y[k] = (map.Y(corners[k]->y) - map.top) * SamplesPerPixel;
            z[k] = corners[k]->z;
            finite = finite && std::isfinite(x[k]) && std::isfinite(y[k]) && std::isfinite(z[k]);
        }
        // Twice the signed area. Dividing by it makes the weights positive inside for either
        // winding; a triangle without area has no inside and is skipped.
        const double d = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (!finite || d == 0) continue;
        // The samples whose centres (i + 0.5, j + 0.5) the bounding box holds.
        const int i0 = std::max(0, int(std::ceil(std::min({x[0], x[1], x[2]}) - 0.5)));
        // Cut to the image, so that a triangle reaching past the frame writes no index outside it.
        // Corners from 2.2 to 4.6 give samples 2 to 4, with centres 2.5, 3.5 and 4.5.
        const int i1 = std::min(image.width - 1, int(std::floor(std::max({x[0], x[1], x[2]}) - 0.5)));
        const int j0 = std::max(0, int(std::ceil(std::min({y[0], y[1], y[2]}) - 0.5)));
        const int j1 = std::min(image.height - 1, int(std::floor(std::max({y[0], y[1], y[2]}) - 0.5)));
        constexpr double Edge = -1e-9;  // a sample on an edge is inside
        for (int j = j0; j <= j1; ++j) {
            const double py = j + 0.5;
            for (int i = i0; i <= i1; ++i) {
                const double px = i + 0.5;
                // The weight of a corner is the share of the triangle's area opposite it: 1 at the
                // corner itself, 0 on the far edge.
                const double w0 = ((x[1] - px) * (y[2] - py) - (x[2] - px) * (y[1] - py)) / d;
                const double w1 = ((x[2] - px) * (y[0] - py) - (x[0] - px) * (y[2] - py)) / d;
                const double w2 = 1 - w0 - w1;
                // The small tolerance keeps rounding from leaving a gap between two neighbours;
                // where both hold the sample, the later triangle's index stays.
                if (w0 < Edge || w1 < Edge || w2 < Edge) continue;
                const double height = w0 * z[0] + w1 * z[1] + w2 * z[2];
                // A scene without height range would divide by zero, so it takes the middle class
                // throughout, index 128.
                const double at = span > 0 ? (height - scene.low) / span : 0.5;
                image.index[std::size_t(j) * std::size_t(image.width) + std::size_t(i)] =
                    std::uint8_t(1 + TintClass(at));
            }
        }
    }
    return image;
}

std::string TintPng(const TintImage& image) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    BigEndian(header, std::uint32_t(image.width));
    BigEndian(header, std::uint32_t(image.height));
    // The length is given because the zero bytes would otherwise end the string early.
    header += std::string("\x08\x03\x00\x00\x00", 5);  // 8 bits, palette, deflate, adaptive filters, no interlace
    Chunk(png, "IHDR", header);
    // Entry 0 only fills the place of the transparent index; the 255 classes follow from 1, which
    // makes the 256 entries an 8-bit palette can hold.
    std::string palette(3, '\0');
    for (int c = 0; c < TintClasses; ++c) {
        const std::string hex = HeightColour(double(c) / (TintClasses - 1));
        for (const int at : {1, 3, 5})
            palette += char(std::strtol(hex.substr(std::size_t(at), 2).c_str(), nullptr, 16));
    }
    Chunk(png, "PLTE", palette);
    Chunk(png, "tRNS", std::string(1, '\0'));  // index 0 transparent, the others opaque
    // Each row as its difference from the row above (filter 2): the same
    // class below the same class is 0, and runs of 0 deflate to little.
    std::string rows;
    const std::size_t w = std::size_t(image.width);
    rows.reserve((w + 1) * std::size_t(image.height));
    for (std::size_t j = 0; j < std::size_t(image.height); ++j) {
        // Each row starts with its filter's number; the first has no row above and goes
        // unfiltered.
        rows += char(j == 0 ? 0 : 2);
        for (std::size_t i = 0; i < w; ++i) {
            const std::uint8_t here = image.index[j * w + i];
            const std::uint8_t above = j == 0 ? 0 : image.index[(j - 1) * w + i];
            // The difference wraps modulo 256, as PNG decoders undo it: 3 below 5 is stored as
            // 254.
            rows += char(std::uint8_t(here - above));
        }
    }
    Chunk(png, "IDAT", Deflated(rows));
    Chunk(png, "IEND", "");
    return png;
}

std::string Base64(const std::string& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - at);
        std::uint32_t v = 0;
        // A short last group is filled with zero bytes, and n bytes yield n + 1 digits before the
        // "=" signs: the single byte 0xFF becomes "/w==".
        for (std::size_t k = 0; k < 3; ++k) v = (v << 8) | (k < n ? std::uint8_t(bytes[at + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k) text += k <= n ? digits[(v >> (18 - 6 * k)) & 0x3Fu] : '=';
    }
    return text;
}

}  // namespace scarpix::host::drawing
