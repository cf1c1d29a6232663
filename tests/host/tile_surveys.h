// What the tests of jobs in tiles share: a scattered survey, an integer lattice, the host run
// expected to succeed, and two outputs compared to the byte.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "host/host_call.h"
#include "support/test_support.h"

namespace scarpix::host::tile_test {

// Points scattered over a square kilometre, to the millimetre, on a rolling surface.
inline std::string ScatteredSurvey(std::size_t count, unsigned seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> along(0, 1000), noise(-0.05, 0.05);
    std::string text;
    char line[96];
    for (std::size_t i = 0; i < count; ++i) {
        const double x = 512000 + along(random), y = 5400000 + along(random);
        const double z = 100 + 10 * std::sin(x / 90) + 5 * std::cos(y / 70) + noise(random);
        std::snprintf(line, sizeof line, "%.3f %.3f %.3f\n", x, y, z);
        text += line;
    }
    return text;
}

// A lattice of whole metres at whole-metre heights, in a shuffled order,
// a few points given twice: many vertices and edges lie on the levels.
inline std::string IntegerLattice(int side, int top, unsigned seed) {
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int> height(0, top);
    std::vector<std::string> lines;
    char line[96];
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
            std::snprintf(line, sizeof line, "%d %d %d\n", 512000 + i, 5400000 + j, height(random));
            lines.emplace_back(line);
        }
    }
    for (std::size_t k = 0; k < 20; ++k) lines.push_back(lines[k * 97 % lines.size()]);
    std::shuffle(lines.begin(), lines.end(), random);
    std::string text;
    for (const std::string& l : lines) text += l;
    return text;
}

inline testing::HostRun Host(const std::vector<std::string>& arguments) {
    testing::HostRun ran = testing::CallHost(arguments);
    EXPECT_EQ(ran.code, 0) << ran.err;
    return ran;
}

// A GeoPackage records when it was written: that time aside, its bytes.
inline std::string WithoutTime(const std::string& bytes) {
    static const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    return std::regex_replace(bytes, time, "YYYY-MM-DDTHH:MM:SS.sssZ");
}

inline void ExpectSameFiles(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::string first = testing::ReadBytes(a), second = testing::ReadBytes(b);
    ASSERT_FALSE(first.empty()) << a;
    if (a.extension() == ".gpkg") first = WithoutTime(first), second = WithoutTime(second);
    EXPECT_TRUE(first == second) << a << " and " << b << " differ";
}

}  // namespace scarpix::host::tile_test
