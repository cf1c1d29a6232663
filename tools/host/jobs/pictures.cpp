/*
 * Fills a Picture from a surface and the result of a job run on it. The overload that takes a lone
 * Surface lays the base (title, file, points, labels, triangles, limits, units), and the other
 * overloads call it first, then overwrite or extend what their job changes. Limits are appended
 * rather than replaced, so those of the surface stand before those of the job. SetUnits works on a
 * picture already made and replaces the units its surface's CRS gave.
 */
#include "host/jobs/pictures.h"

#include <filesystem>

#include "host/base/host_text.h"
#include "host/files/crs_units.h"

namespace scarpix::host {

namespace {

void Append(Limits& to, const Limits& from) { to.insert(to.end(), from.begin(), from.end()); }

void AddContours(Picture& picture, const ContoursJob& job) {
    picture.polylines = job.polylines;
    picture.contourInterval = job.interval.dz.value;
}

}  // namespace

std::string FileName(const std::string& name) {
    // Only the last part of a path is kept: data/site.xyz is named site.xyz.
    return name == "standard input" ? name : std::filesystem::path(name).filename().string();
}

std::string CoordinateUnits(const std::string& unitsOption, const std::string& crsOption,
                            const std::string& fileCrs) {
    if (!unitsOption.empty()) return unitsOption;
    return LinearUnitsOf(crsOption.empty() ? fileCrs : crsOption);
}

void SetUnits(Picture& picture, const std::string& unitsOption, const std::string& crsOption) {
    // The last argument cannot matter here: with either option given, CoordinateUnits returns
    // before it would look at the file's CRS.
    if (!unitsOption.empty() || !crsOption.empty()) picture.units = CoordinateUnits(unitsOption, crsOption, "");
}

Picture PictureOf(const Surface& triangulated) {
    Picture picture;
    picture.title = "Triangulation of " + FileName(triangulated.name);
    picture.files = {FileName(triangulated.name)};
    picture.points = triangulated.points;
    // A whole job's points are the first vertices of its TIN.
    if (picture.points.empty() && triangulated.fromPoints) {
        const survey::TinMesh& mesh = triangulated.mesh;
        // Vertices from pointCount on are not drawn as points; the second bound keeps a count
        // larger than the mesh from reading past its end.
        for (std::size_t i = 0; i < triangulated.pointCount && i < mesh.Vertices(); ++i)
            picture.points.push_back(mesh.At(survey::VertexIndex(i)));
    }
    picture.pointLabels = PointLabels(triangulated.written);
    picture.triangles = CornersOf(triangulated);
    picture.limits = triangulated.limits;
    picture.units = LinearUnitsOf(triangulated.crs);
    return picture;
}

Picture PictureOf(const Surface& surface, const ContoursJob& job) {
    Picture picture = PictureOf(surface);
    picture.title = "Contour lines of " + FileName(surface.name);
    AddContours(picture, job);
    Append(picture.limits, job.limits);
    return picture;
}

Picture PictureOf(const Surface& surface, const GridJob& job) {
    Picture picture = PictureOf(surface);
    picture.title = "Grid of " + FileName(surface.name) + ", step " + job.grid.grid.step.text;
    picture.outside = job.outside;
    picture.gridStep = double(job.grid.plan.step);
    Append(picture.limits, job.limits);
    return picture;
}

Picture PictureOf(const Surface& surface, const ResampleJob& job) {
    Picture picture = PictureOf(surface);
    picture.title = "Grid of " + FileName(surface.name) + ", step " + job.grid.grid.step.text;
    // Replaces the surface's own triangles, which the base picture put here.
    picture.triangles = job.triangles;
    Append(picture.limits, job.limits);
    return picture;
}

Picture PictureOf(const Surface& first, const Surface& second, const VolumeJob& job, const ContoursJob* contours) {
    Picture picture = PictureOf(first);
    picture.title = "Cut and fill: " + FileName(first.name) + " against " + FileName(second.name);
    picture.files = {FileName(first.name) + " (first surface)", FileName(second.name) + " (second surface)"};
    // The second surface's triangles go here, while `triangles` keeps those of the first from the
    // base picture.
    picture.design = CornersOf(second);
    picture.grid = job.differences;
    picture.gridStep = double(job.grid.plan.step);
    picture.outside = job.outside;
    // The job's own sums, in the form VOL writes its two volumes.
    picture.volumes = StateSums(job.sums.cut, job.sums.fill);
    // The first surface's limits are in already, so the order is first, second, job, then
    // contours.
    Append(picture.limits, second.limits);
    Append(picture.limits, job.limits);
    if (contours != nullptr) {
        AddContours(picture, *contours);
        Append(picture.limits, contours->limits);
    }
    return picture;
}

}  // namespace scarpix::host
