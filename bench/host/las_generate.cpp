// Writes a generated survey (las_survey.h) for the scale runs:
//   scarpix_las_survey FILE POINTS [SIDE_METRES] [FORMAT] [SEED]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "las_survey.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE POINTS [SIDE_METRES] [FORMAT 1|6] [SEED]\n", argv[0]);
        return 2;
    }
    scarpix::bench::LasSurvey survey;
    survey.points = std::strtoull(argv[2], nullptr, 10);
    if (argc > 3) survey.side = std::strtod(argv[3], nullptr);
    if (argc > 4) survey.format = std::atoi(argv[4]);
    if (argc > 5) survey.seed = std::strtoull(argv[5], nullptr, 10);
    // The plan's integers must fit in 32 bits at 0.01 m.
    if (survey.points == 0 || !(survey.side > 0 && survey.side < 2.0e7) ||
        (survey.format != 1 && survey.format != 6)) {
        std::fprintf(stderr, "%s: POINTS above 0, SIDE below 20,000 km, FORMAT 1 or 6\n", argv[0]);
        return 2;
    }
    if (!scarpix::bench::WriteLasSurvey(argv[1], survey)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
