/*
 * Works out sections, long profiles, stockpile volumes and zone volumes from triangulated
 * surfaces, and turns sections and profiles into drawing sheets. The Whole functions check their
 * input, call the survey routines and gather the answers in a job struct; input they cannot
 * measure ends in Fail. ProfileTableOf, SectionsSheet and ProfileSheet read a finished job, and
 * SheetDxf writes the layout the sheet functions return. Layer names tie these last steps
 * together, as SheetDxf picks colours from them.
 */
#include "host/jobs/earthworks_jobs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "host/base/host_error.h"
#include "host/base/host_text.h"
#include "host/files/dxf_writer.h"
#include "host/survey/clipped_volume.h"
#include "host/survey/polygon_triangles.h"

namespace scarpix::host {

namespace {

double LineLength(const std::vector<Corner<double>>& line) {
    double length = 0;
    // Measured in plan, heights left out: a step of 3 in x and 4 in y adds 5 whatever its rise.
    // Fewer than two vertices give 0.
    for (std::size_t i = 1; i < line.size(); ++i)
        length += std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
    return length;
}

// The height of the piece at the chainage, linear between its vertices.
double HeightAt(const survey::SectionPiece& piece, double chainage) {
    const auto& p = piece.points;
    // Finds the first point strictly beyond the chainage, so b lies beyond a and the division
    // below is not by zero. Where points share a chainage, the last of them counts. Between (0,
    // 10) and (4, 12), chainage 1 gives t = 0.25 and height 10.5. The piece must have a point and
    // be sorted by chainage.
    const auto after = std::upper_bound(p.begin(), p.end(), chainage,
                                        [](double c, const survey::SectionPoint& q) { return c < q.chainage; });
    if (after == p.begin()) return p.front().z;
    if (after == p.end()) return p.back().z;
    const survey::SectionPoint& a = *(after - 1);
    const survey::SectionPoint& b = *after;
    const double t = (chainage - a.chainage) / (b.chainage - a.chainage);
    return a.z + t * (b.z - a.z);
}

double ProfileHeight(const std::vector<survey::SectionPiece>& pieces, double chainage) {
    for (const survey::SectionPiece& piece : pieces) {
        if (piece.points.empty()) continue;
        // Both ends belong to the piece, so where two pieces meet at one chainage the earlier one
        // gives the height.
        if (chainage >= piece.points.front().chainage && chainage <= piece.points.back().chainage)
            return HeightAt(piece, chainage);
    }
    // NaN marks a chainage in a gap or outside the profile.
    return std::numeric_limits<double>::quiet_NaN();
}

drawing::PlotPiece PlotPieceOf(const survey::SectionPiece& piece) {
    drawing::PlotPiece plotted;
    for (const survey::SectionPoint& p : piece.points) plotted.emplace_back(p.chainage, p.z);
    return plotted;
}

drawing::PlotSeries SeriesOf(const std::string& layer, const std::vector<survey::SectionPiece>& pieces) {
    drawing::PlotSeries series{layer, {}};
    for (const survey::SectionPiece& piece : pieces) series.pieces.push_back(PlotPieceOf(piece));
    return series;
}

// The plane through a triangle as z = z0 + gx (x - x0) + gy (y - y0).
struct Plane {
    double gx = 0, gy = 0;
};

// Divides the normal's x and y parts by its z part, nz, which is twice the signed plan area, so
// the triangle must not be upright or collapsed in plan. The winding does not matter, as both
// signs turn together. Corners (0,0,0), (1,0,2) and (0,1,3) give gx = 2 and gy = 3.
Plane PlaneOf(const Triangle<double>& t) {
    const double ax = t.p2.x - t.p1.x, ay = t.p2.y - t.p1.y, az = t.p2.z - t.p1.z;
    const double bx = t.p3.x - t.p1.x, by = t.p3.y - t.p1.y, bz = t.p3.z - t.p1.z;
    const double nz = ax * by - ay * bx;
    return {-(ay * bz - az * by) / nz, -(az * bx - ax * bz) / nz};
}

std::string Place(double x, double y) {
    std::string text = "(";
    text += ShortDecimal(x, 3);
    return text + ", " + ShortDecimal(y, 3) + ")";
}

std::string BaseText(const StockpileJob& job, const std::vector<Corner<double>>& toe) {
    const std::string vertices = "the toe's " + std::to_string(toe.size()) + " vertices";
    switch (job.choice.kind) {
        case survey::BaseKind::lowest:
            return "the level " + FixedDecimal(job.choice.level, 3) + ", the lowest of the surface's heights at " +
                   vertices;
        case survey::BaseKind::mean:
            return "the level " + FixedDecimal(job.choice.level, 3) + ", the mean of the surface's heights at " +
                   vertices;
        case survey::BaseKind::plane: {
            double x0 = 0, y0 = 0;
            // The mean of the vertices, not the centre of the enclosed area.
            for (const Corner<double>& c : toe) x0 += c.x, y0 += c.y;
            x0 /= double(toe.size());
            y0 /= double(toe.size());
            // The first base triangle stands for the plane, so the base must not be empty;
            // WholeStockpile fails before this point if it is.
            const Triangle<double>& t = job.base.front();
            const Plane plane = PlaneOf(t);
            const double z0 = t.p1.z + plane.gx * (x0 - t.p1.x) + plane.gy * (y0 - t.p1.y);
            return "the least-squares plane through " + vertices +
                   " at the surface's heights: z = " + FixedDecimal(z0, 3) + " at their centroid " + Place(x0, y0) +
                   ", rising " + ShortDecimal(plane.gx, 6) + " a metre in x and " + ShortDecimal(plane.gy, 6) +
                   " in y";
        }
        case survey::BaseKind::toe:
            return vertices + " at the surface's heights, triangulated (" +
                   Plural(job.base.size(), "triangle", "triangles") + ", no inner points)";
        case survey::BaseKind::level:
            break;
    }
    return "the level " + FixedDecimal(job.choice.level, 3) + " (--level) inside the toe";
}

}  // namespace

std::string StationText(double chainage) {
    // Chainage 1234.5 splits into 1 and 234.5 and prints as 1+234.500; chainage 5 prints as
    // 0+005.000, padded to seven characters.
    const double km = std::floor(chainage / 1000);
    char text[64];
    // The max keeps a tiny negative remainder, left by rounding, from printing with a minus.
    std::snprintf(text, sizeof text, "%.0f+%07.3f", km, std::max(chainage - 1000 * km, 0.0));
    return text;
}

SectionsJob WholeSections(const Surface& ground, const Surface* design,
                          const std::vector<Corner<double>>& alignment, const StationChoice& choice, double left,
                          double right) {
    SectionsJob job;
    job.alignment = alignment;
    job.left = left;
    job.right = right;
    job.withDesign = design != nullptr;
    // Written as a negated test so that a NaN length fails too.
    if (!(LineLength(alignment) > 0)) Fail("the alignment has no length: it needs two vertices apart in plan");
    // A positive interval wins; the listed chainages count only without one.
    const std::vector<survey::Station> stations = choice.interval > 0
                                                      ? survey::StationsEvery(alignment, choice.interval)
                                                      : survey::StationsAt(alignment, choice.chainages);
    if (stations.empty()) Fail("no station: the interval would make more than 10^7 of them");
    std::vector<survey::StationAreas> areas;
    for (const survey::Station& station : stations) {
        SectionStation at;
        at.station = station;
        at.ground = survey::CrossSection(ground.mesh, station, left, right);
        if (design != nullptr) {
            at.design = survey::CrossSection(design->mesh, station, left, right);
            at.areas = survey::AreasBetween(at.ground, at.design);
            areas.push_back({station.chainage, at.areas});
        }
        job.stations.push_back(std::move(at));
    }
    job.crossings = survey::CrossingSections(stations, left, right);
    if (design == nullptr) return job;
    job.rows = survey::EndAreaVolumes(areas);
    const std::vector<Corner<double>> ring = survey::CorridorRing(stations, left, right);
    // The corridor is measured when no sections cross, there are at least two stations and the
    // ring can be triangulated. Otherwise job.corridor keeps its initial state and the end-area
    // rows stand alone.
    if (job.crossings.empty() && stations.size() >= 2 && !survey::TriangulatePolygon({ring}).empty()) {
        job.corridor =
            survey::ExactVolumeWithin(survey::TrianglesOf(ground.mesh), survey::TrianglesOf(design->mesh), {ring});
    }
    return job;
}

ProfileJob WholeProfile(const std::vector<Surface>& surfaces, const std::vector<Corner<double>>& line) {
    ProfileJob job;
    job.line = line;
    job.length = LineLength(line);
    if (!(job.length > 0)) Fail("the line has no length: it needs two vertices apart in plan");
    // One entry per surface in the given order, which the names passed to ProfileTableOf and
    // ProfileSheet must follow.
    for (const Surface& surface : surfaces) job.profiles.push_back(survey::ProfileAlong(surface.mesh, line));
    return job;
}

ProfileTable ProfileTableOf(const ProfileJob& job, const std::vector<std::string>& names) {
    ProfileTable table;
    table.names = names;
    std::vector<double>& rows = table.chainages;
    for (const auto& pieces : job.profiles) {
        for (const survey::SectionPiece& piece : pieces) {
            for (const survey::SectionPoint& p : piece.points) rows.push_back(p.chainage);
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Collected apart, since rows must stay sorted for the searches in the loop.
    std::vector<double> middles;
    for (const auto& pieces : job.profiles) {
        for (std::size_t k = 1; k < pieces.size(); ++k) {
            const double from = pieces[k - 1].points.back().chainage, to = pieces[k].points.front().chainage;
            const auto inside = std::upper_bound(rows.begin(), rows.end(), from);
            // A gap with no row inside gets one at its middle, so that the table shows a missing
            // height there. Pieces ending at 10 and starting at 14 give a row at 12, unless
            // another surface has a point between.
            if (inside == rows.end() || !(*inside < to)) middles.push_back((from + to) / 2);
        }
    }
    rows.insert(rows.end(), middles.begin(), middles.end());
    std::sort(rows.begin(), rows.end());
    // Two surfaces with the same gap add the same middle, so doubles are dropped again.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const double c : rows) {
        std::vector<double> heights;
        for (const auto& pieces : job.profiles) heights.push_back(ProfileHeight(pieces, c));
        table.heights.push_back(std::move(heights));
    }
    return table;
}

StockpileJob WholeStockpile(const Surface& surface, const std::optional<std::vector<Corner<double>>>& toe,
                            survey::BaseChoice choice, const std::string& toeName) {
    StockpileJob job;
    job.choice = choice;
    const std::vector<Triangle<double>> ground = survey::TrianglesOf(surface.mesh);
    if (!toe) {
        job.wholeSurface = true;
        Extent e;
        for (const Triangle<double>& t : ground) e.Include(t.p1), e.Include(t.p2), e.Include(t.p3);
        const double z = choice.level;
        // Two triangles over the surface's extent in plan, sharing the diagonal from a to c. The
        // choice's level is used here whatever its kind.
        const Corner<double> a{e.minX, e.minY, z}, b{e.maxX, e.minY, z}, c{e.maxX, e.maxY, z}, d{e.minX, e.maxY, z};
        job.base = {{a, b, c}, {a, c, d}};
        job.volumes = survey::ExactVolume(ground, job.base);
        job.baseText = "the level " + FixedDecimal(z, 3) + " (--level) under the whole surface";
        return job;
    }
    const std::vector<Corner<double>>& ring = *toe;
    job.toeVertices = ring.size();
    if (ring.size() < 3) Fail("the toe " + toeName + " has fewer than three vertices: it encloses no base");
    const std::vector<double> heights = survey::ToeHeights(surface.mesh, ring);
    for (std::size_t i = 0; i < heights.size(); ++i) {
        // A NaN height marks a vertex off the surface; the number in the message counts from 1.
        if (std::isnan(heights[i]))
            Fail("the toe's vertex " + std::to_string(i + 1) + " at " + Place(ring[i].x, ring[i].y) + " lies off " +
                 surface.name +
                 ": the base is made from the surface's heights at the toe, so the toe must lie "
                 "on the surface");
    }
    // Tested before the base is made, so that an empty base below points to the choice and not to
    // the ring.
    if (survey::TriangulatePolygon({ring}).empty())
        Fail("the toe " + toeName + " encloses no area (its vertices on one line, or its sides meeting)");
    job.base = survey::StockpileBase(surface.mesh, ring, choice);
    if (job.base.empty()) {
        if (choice.kind == survey::BaseKind::plane)
            Fail("the toe's vertices lie on one line: no plane is determined through them");
        Fail("no base can be made inside the toe " + toeName);
    }
    // A level base states the level the engine took.
    if (choice.kind == survey::BaseKind::lowest || choice.kind == survey::BaseKind::mean)
        job.choice.level = job.base.front().p1.z;
    job.volumes = survey::ExactVolumeWithin(ground, job.base, {ring});
    job.baseText = BaseText(job, ring);
    return job;
}

ZonesJob WholeZones(const Surface& first, const Surface& second,
                    const std::vector<std::vector<Corner<double>>>& zones) {
    ZonesJob job;
    job.rings = zones;
    const std::vector<Triangle<double>> a = survey::TrianglesOf(first.mesh), b = survey::TrianglesOf(second.mesh);
    for (std::size_t i = 0; i < zones.size(); ++i) {
        if (survey::TriangulatePolygon({zones[i]}).empty())
            Fail("zone " + std::to_string(i + 1) + " (" + Plural(zones[i].size(), "vertex", "vertices") +
                 ") encloses no area or its sides meet: it cannot be measured");
        // Numbered from 1, as in the message above. Zones are not compared with each other, so
        // overlapping ones are each measured in full.
        ZoneRow row{std::to_string(i + 1), survey::ExactVolumeWithin(a, b, {zones[i]})};
        survey::AddVolumes(job.sum, row.volumes);
        job.zones.push_back(std::move(row));
    }
    // Measured on the surfaces themselves and not taken from the sum, as zones may overlap or
    // leave ground out.
    job.whole = survey::ExactVolume(a, b);
    return job;
}

drawing::SheetLayout SectionsSheet(const SectionsJob& job, const drawing::SheetPlan& plan) {
    std::vector<drawing::Plot> plots;
    for (std::size_t i = 0; i < job.stations.size(); ++i) {
        const SectionStation& s = job.stations[i];
        drawing::Plot plot;
        plot.label = "station " + StationText(s.station.chainage);
        // Offsets across the alignment, negative to the left: left 10 and right 15 give a plot
        // from -10 to 15.
        plot.from = -job.left;
        plot.to = job.right;
        if (job.withDesign)
            plot.note = "cut " + FixedDecimal(s.areas.cut, 3) + ", fill " + FixedDecimal(s.areas.fill, 3) + " m2";
        plot.series.push_back(SeriesOf("SECTION_GROUND", s.ground));
        if (job.withDesign) plot.series.push_back(SeriesOf("SECTION_DESIGN", s.design));
        plots.push_back(std::move(plot));
    }
    return drawing::LayOutSheet(plots, plan);
}

drawing::SheetLayout ProfileSheet(const ProfileJob& job, const std::vector<std::string>& names,
                                  drawing::SheetPlan plan) {
    drawing::Plot plot;
    plot.label = "long profile, " + ShortDecimal(job.length, 3) + " m";
    plot.from = 0;
    plot.to = job.length;
    for (std::size_t k = 0; k < job.profiles.size(); ++k) {
        const std::string layer = "PROFILE_" + std::to_string(k + 1);
        if (k > 0) plot.note += "; ";
        // A profile without a name keeps its layer in the note, with nothing after the colon.
        plot.note += layer + ": " + (k < names.size() ? names[k] : std::string());
        plot.series.push_back(SeriesOf(layer, job.profiles[k]));
    }
    // Set on this function's own copy of the plan, so the caller's is unchanged.
    plan.perColumn = 1;
    return drawing::LayOutSheet({plot}, plan);
}

std::string SheetDxf(const drawing::SheetLayout& layout) {
    static const int palette[] = {5, 1, 3, 6, 30, 4};
    const auto colour = [](const std::string& layer) {
        // The first match wins, so a layer that names both GROUND and TEXT gets the text colour.
        if (layer.find("GRID") != std::string::npos) return 8;
        if (layer.find("TEXT") != std::string::npos) return 7;
        if (layer.find("GROUND") != std::string::npos) return 30;
        if (layer.find("DESIGN") != std::string::npos) return 1;
        const std::size_t underscore = layer.rfind('_');
        // Layer PROFILE_2 gives n = 2 and the second palette entry, while PROFILE_7 wraps round to
        // the first. A name with no underscore, or no number after it, gives 0, which max turns
        // into the first entry too.
        const int n = underscore == std::string::npos ? 0 : std::atoi(layer.c_str() + underscore + 1);
        return palette[std::size_t(std::max(n - 1, 0)) % 6];
    };
    DxfDrawing drawing;
    for (const drawing::SheetLine& line : layout.lines) {
        DxfSheetLine written{line.layer, colour(line.layer), {}};
        for (const auto& [x, y] : line.points) written.points.push_back({x, y, 0});
        drawing.sheetLines.push_back(std::move(written));
    }
    for (const drawing::SheetText& text : layout.texts)
        drawing.texts.push_back({text.layer, colour(text.layer), {text.x, text.y, 0}, text.size, text.text});
    return WriteDxf(drawing);
}

}  // namespace scarpix::host
