// The joining of the command against the literal method, on random sets of
// segments: the same polylines, in the same order, walked the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "core/triangle.h"
#include "geometry/join_segments.h"
#include "reference/literal_join_segments.h"

namespace scarpix {
namespace {

using Place = Corner<double>;

// A few places on a coarse grid, so that ends often share x while y or z
// differ, and places often repeat: T and X junctions, and groups of many
// ends at one place.
std::vector<Place> RandomPlaces(std::mt19937_64& random, int count) {
    std::uniform_int_distribution<int> coordinate(-2, 2);
    std::vector<Place> places;
    for (int k = 0; k < count; ++k) {
        places.push_back({coordinate(random) * 0.5, double(coordinate(random)), double(coordinate(random) % 2)});
    }
    return places;
}

// The ends of the segments, a and b of each swapped `swapPercent` times in
// a hundred, each end changed by `vary` just before it is written. The
// random draws come in that order, which the cases depend on.
template <typename Vary>
SegmentEnds EndsOf(const std::vector<std::pair<Place, Place>>& segments, std::mt19937_64& random, int swapPercent,
                   Vary&& vary) {
    std::uniform_int_distribution<int> percent(0, 99);
    SegmentEnds ends;
    for (auto [a, b] : segments) {
        if (percent(random) < swapPercent) std::swap(a, b);
        for (Place p : {a, b}) {
            vary(p);
            ends.x.entries.push_back(p.x);
            ends.y.entries.push_back(p.y);
            ends.z.entries.push_back(p.z);
            ++ends.n;
        }
    }
    return ends;
}

// Polylines wandering over the places, some closed, some with zero-length
// segments; then the segments shuffled and a third of them reversed. A zero
// is written as 0 or -0 at random for each end, and now and then an end
// gets a NaN, which coincides with nothing.
SegmentEnds RandomEnds(std::mt19937_64& random, int segmentLimit) {
    std::uniform_int_distribution<int> placeCount(1, 12);
    const std::vector<Place> places = RandomPlaces(random, placeCount(random));
    std::uniform_int_distribution<std::size_t> place(0, places.size() - 1);
    std::uniform_int_distribution<int> segmentCount(0, segmentLimit);
    std::uniform_int_distribution<int> lineLength(1, 8);
    std::uniform_int_distribution<int> percent(0, 99);
    const int wanted = segmentCount(random);
    const bool withNaN = percent(random) < 10;

    std::vector<std::pair<Place, Place>> segments;
    while (int(segments.size()) < wanted) {
        const std::size_t start = place(random);
        std::size_t at = start;
        const int length = lineLength(random);
        const bool closed = percent(random) < 30;
        for (int k = 0; k < length && int(segments.size()) < wanted; ++k) {
            const std::size_t next = closed && k == length - 1 ? start : place(random);
            segments.emplace_back(places[at], places[next]);
            at = next;
        }
    }
    std::shuffle(segments.begin(), segments.end(), random);

    auto signedZero = [&](double v) { return v == 0.0 && percent(random) < 50 ? -0.0 : v; };
    return EndsOf(segments, random, 33, [&](Place& p) {
        p = {signedZero(p.x), signedZero(p.y), signedZero(p.z)};
        if (withNaN && percent(random) < 5) {
            const double nan = std::numeric_limits<double>::quiet_NaN();
            (percent(random) < 50 ? p.x : percent(random) < 50 ? p.y : p.z) = nan;
        }
    });
}

void ExpectSameAsLiteral(SegmentEnds ends, int caseNumber) {
    SegmentEnds literal = ends;
    const auto expected = testing::LiteralJoinSegments(literal);
    ASSERT_EQ(testing::Nested(JoinSegments(ends)), expected) << "case " << caseNumber << ", " << ends.n << " ends";
    EXPECT_EQ(ends.marks.entries, literal.marks.entries) << caseNumber;
}

// Lines that mostly meet only end to end, as contour lines do: every place
// is used by one line, so coincident ends come in twos (the joining then
// takes its way for pairs alone), unless `junctions` lets a line now and
// then run through a place used before. Many places share x with others
// while y or z differ, and some ends have NaN, or -0 for 0.
SegmentEnds ContourLikeEnds(std::mt19937_64& random, int segments, bool junctions) {
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> lineLength(1, 40);
    std::uniform_int_distribution<int> coordinate(-30, 30);
    const bool withNaN = percent(random) < 20;
    int placesMade = 0;
    std::vector<Place> used;
    auto freshPlace = [&] {
        // x from few values, so that runs of equal x hold many ends.
        const Place p{double(coordinate(random) % 4), double(++placesMade), double(coordinate(random) % 2)};
        used.push_back(p);
        return p;
    };
    std::vector<std::pair<Place, Place>> list;
    while (int(list.size()) < segments) {
        const Place first = freshPlace();
        Place at = first;
        const int length = lineLength(random);
        const bool closed = length > 2 && percent(random) < 25;
        for (int k = 0; k < length && int(list.size()) < segments; ++k) {
            Place next = closed && k == length - 1 ? first : freshPlace();
            if (junctions && percent(random) < 3) next = used[std::size_t(random() % used.size())];
            list.emplace_back(at, next);
            at = next;
        }
    }
    std::shuffle(list.begin(), list.end(), random);
    return EndsOf(list, random, 40, [&](Place& p) {
        if (p.x == 0.0 && percent(random) < 50) p.x = -0.0;
        if (withNaN && percent(random) < 2) p.z = std::numeric_limits<double>::quiet_NaN();
    });
}

TEST(JoinSegmentsAgainstLiteral, SmallSetsWithJunctionsLoopsAndSignedZeros) {
    std::mt19937_64 random(1001);
    for (int k = 0; k < 5000; ++k) ExpectSameAsLiteral(RandomEnds(random, 40), k);
}

// Larger sets give long stretches of equal x in the order by x, sorted by
// its quicksort phase rather than by the insertion pass alone.
TEST(JoinSegmentsAgainstLiteral, LargerSetsWithManyEndsPerPlace) {
    std::mt19937_64 random(2002);
    for (int k = 0; k < 100; ++k) ExpectSameAsLiteral(RandomEnds(random, 1500), k);
}

// Ends that meet only in twos, and the same with a junction here and there,
// which sends the joining back to the order by x from wherever it has got.
TEST(JoinSegmentsAgainstLiteral, LinesMeetingEndToEndAndNowAndThenAtJunctions) {
    std::mt19937_64 random(3003);
    for (int k = 0; k < 400; ++k) ExpectSameAsLiteral(ContourLikeEnds(random, 1 + k * 5 % 1200, k % 2 == 1), k);
}

}  // namespace
}  // namespace scarpix
