// A generated airborne survey written as a LAS 1.4 file of point format 1
// or 6: random places over a square, smooth hills with a few centimetres
// of noise, most points ground (class 2) and some of other classes, at a
// scale of 0.01 m in plan and 0.001 m in height. The benchmarks and the
// large-survey generator write the same files.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace scarpix::bench {

struct LasSurvey {
    std::uint64_t points = 1000000;
    double side = 1000;  // metres
    int format = 1;      // 1 or 6
    std::uint64_t seed = 1;
};

inline std::uint64_t SplitMix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// In [0, 1), from the top 53 bits.
inline double Unit(std::uint64_t& state) { return double(SplitMix(state) >> 11) * 0x1.0p-53; }

// Hills of a few hundred metres across and some 40 m high over a gentle slope.
inline double HillHeight(double x, double y) {
    return 200 + 0.004 * x + 0.002 * y + 18 * std::sin(x / 310) * std::cos(y / 270) +
           9 * std::sin((x + 2 * y) / 150) + 4 * std::cos((3 * x - y) / 90);
}

// Ground mostly; unclassified, vegetation, buildings and a little noise besides.
inline std::uint8_t ClassOf(double u) {
    if (u < 0.80) return 2;
    if (u < 0.88) return 1;
    if (u < 0.93) return 3;
    if (u < 0.96) return 5;
    if (u < 0.99) return 6;
    return 7;
}

inline void Put(unsigned char* at, std::uint64_t value, std::size_t size) {
    for (std::size_t k = 0; k < size; ++k) at[k] = static_cast<unsigned char>((value >> (8 * k)) & 0xFF);
}

inline void PutDouble(unsigned char* at, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Put(at, bits, 8);
}

/// Writes the survey to `file`; false when it cannot be written.
inline bool WriteLasSurvey(const std::string& file, const LasSurvey& survey) {
    constexpr std::size_t HeaderSize = 375;
    const std::size_t length = survey.format >= 6 ? 30 : 28;
    const std::array<double, 3> scale{0.01, 0.01, 0.001}, offset{512000, 5712000, 0};
    std::array<unsigned char, HeaderSize> header{};
    std::memcpy(header.data(), "LASF", 4);
    header[24] = 1;
    header[25] = 4;
    std::memcpy(header.data() + 26, "scarpix bench", 13);
    Put(header.data() + 94, HeaderSize, 2);
    Put(header.data() + 96, HeaderSize, 4);
    header[104] = static_cast<unsigned char>(survey.format);
    Put(header.data() + 105, length, 2);
    if (survey.format < 6 && survey.points <= UINT32_MAX) Put(header.data() + 107, survey.points, 4);
    Put(header.data() + 247, survey.points, 8);
    for (std::size_t k = 0; k < 3; ++k) {
        PutDouble(header.data() + 131 + 8 * k, scale[k]);
        PutDouble(header.data() + 155 + 8 * k, offset[k]);
    }
    // max x, min x, max y, min y, max z, min z
    const std::array<double, 6> bounds{
        offset[0] + survey.side, offset[0], offset[1] + survey.side, offset[1], 400, 0};
    for (std::size_t k = 0; k < 6; ++k) PutDouble(header.data() + 179 + 8 * k, bounds[k]);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header.data()), HeaderSize);
    std::uint64_t state = survey.seed;
    const double units = survey.side / scale[0];
    constexpr std::size_t Block = 65536;
    std::vector<unsigned char> block(Block * length);
    for (std::uint64_t first = 0; first < survey.points && out; first += Block) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(Block, survey.points - first));
        std::fill(block.begin(), block.end(), static_cast<unsigned char>(0));
        for (std::size_t i = 0; i < n; ++i) {
            unsigned char* r = block.data() + i * length;
            const auto ix = static_cast<std::int32_t>(std::floor(Unit(state) * units));
            const auto iy = static_cast<std::int32_t>(std::floor(Unit(state) * units));
            const double x = ix * scale[0], y = iy * scale[1];
            const std::uint8_t c = ClassOf(Unit(state));
            double z = HillHeight(x, y) + 0.03 * (Unit(state) - 0.5);
            if (c >= 3 && c <= 6) z += 2 + 20 * Unit(state);  // above the ground
            const auto iz = static_cast<std::int32_t>(std::lround(z / scale[2]));
            Put(r, std::uint32_t(ix), 4);
            Put(r + 4, std::uint32_t(iy), 4);
            Put(r + 8, std::uint32_t(iz), 4);
            Put(r + 12, 200 + (SplitMix(state) & 0x3FF), 2);  // intensity
            if (survey.format >= 6) {
                r[14] = 0x11;  // return 1 of 1
                r[15] = 0x00;
                r[16] = c;
                PutDouble(r + 22, 3.0e5 + double(first + i) * 1e-5);
            } else {
                r[14] = 0x09;
                r[15] = c;
                PutDouble(r + 20, 3.0e5 + double(first + i) * 1e-5);
            }
        }
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n * length));
    }
    out.close();
    return !out.fail();
}

}  // namespace scarpix::bench
