/*
 * Turns a picture into the numbers the drawing layers share. SceneOf comes first, since it settles
 * the grid step, and MapFrameOf needs that step to make room for half a cell around the outer
 * nodes. LayOutPage then places the legend, scale bar and title block around the finished map
 * frame. Extents are gathered by Include into boxes that start inverted, so a box no finite point
 * has reached still reads as empty.
 */
#include "host/drawing/layout.h"

#include <algorithm>
#include <cmath>

#include "host/drawing/scales.h"

namespace scarpix::host::drawing {

namespace {

void Include(Box& box, double x, double y) {
    // A point with one bad coordinate is dropped whole, so x and y ranges come from the same
    // points. That is why Box::Empty can test x alone.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    box.minX = std::min(box.minX, x);
    box.maxX = std::max(box.maxX, x);
    box.minY = std::min(box.minY, y);
    box.maxY = std::max(box.maxY, y);
}

void Include(Box& box, const std::vector<Triangle<double>>& triangles) {
    for (const Triangle<double>& t : triangles) {
        for (const Corner<double>& c : {t.p1, t.p2, t.p3}) Include(box, c.x, c.y);
    }
}

// Every shape but the grid's nodes.
Box ShapesBox(const Picture& picture) {
    Box box;
    for (const Corner<double>& p : picture.points) Include(box, p.x, p.y);
    Include(box, picture.triangles);
    Include(box, picture.design);
    for (const auto& [a, b] : picture.segments) {
        Include(box, a.x, a.y);
        Include(box, b.x, b.y);
    }
    for (const auto& polyline : picture.polylines) {
        for (const Corner<double>& v : polyline) Include(box, v.x, v.y);
    }
    return box;
}

Box NodesBox(const Picture& picture) {
    Box nodes;
    for (const Corner<double>& node : picture.grid) Include(nodes, node.x, node.y);
    return nodes;
}

double CellStep(const Picture& picture) {
    double step = picture.gridStep > 0 ? picture.gridStep : GridSpacing(picture.grid);
    if (step == 0 && !picture.outside.empty()) step = GridSpacing(picture.outside);
    // Last resort when neither node list yields a spacing, such as a lone node: shapes 200 by 120
    // give a step of 200 / 50 = 4. With no extent at all the step becomes 1, so the cell still has
    // a size.
    if (step == 0 && !(picture.grid.empty() && picture.outside.empty())) {
        const Box shapes = ShapesBox(picture);
        const Box around = !shapes.Empty() ? shapes : NodesBox(picture);
        step = std::max(around.maxX - around.minX, around.maxY - around.minY) / 50;
        if (step == 0) step = 1;
    }
    return step;
}

Levels LevelsOf(const Picture& picture) {
    Levels levels;
    levels.indexEvery = picture.indexEvery;
    levels.interval = picture.contourInterval;
    // Negated so that NaN falls through to the estimate as well as zero and below. The estimate
    // takes each polyline's first vertex as its level: 10, 12.5 and 15 give 2.5, while a single
    // level gives 0 and therefore no index contours.
    if (!(levels.interval > 0)) {
        std::vector<double> zs;
        for (const auto& polyline : picture.polylines) {
            if (!polyline.empty()) zs.push_back(polyline.front().z);
        }
        levels.interval = SmallestGap(zs);
    }
    return levels;
}

// A box that is only a line or a dot widened to a square, then a little room
// around the data inside the frame.
MapFrame FrameAround(Box box) {
    if (box.Empty()) box = Box{0, 0, 1, 1};
    double width = box.maxX - box.minX;
    double height = box.maxY - box.minY;
    // The floor keeps the scale's divisor above zero for a single point.
    const double extent = std::max({width, height, 1e-9});
    // Only a side under a twentieth of the longer one is widened: 100 by 2 becomes 100 by 100,
    // while 100 by 10 keeps its shape.
    if (width < extent / 20) {
        box.minX -= (extent - width) / 2;
        box.maxX += (extent - width) / 2;
        width = extent;
    }
    if (height < extent / 20) {
        box.minY -= (extent - height) / 2;
        box.maxY += (extent - height) / 2;
        height = extent;
    }
    const double pad = 0.03 * std::max(width, height);
    box.minX -= pad;
    box.maxX += pad;
    box.minY -= pad;
    box.maxY += pad;
    MapFrame frame;
    frame.box = box;
    frame.extentX = width + 2 * pad;
    frame.extentY = height + 2 * pad;
    // One scale serves both axes, so shapes aren't distorted. A box of 100 by 40 is padded by 3 to
    // 106 by 46, and its longer side fills MapSize.
    frame.scale = MapSize / std::max(frame.extentX, frame.extentY);
    frame.left = Margin + LeftGutter;
    frame.top = Margin + TitleBand;
    frame.width = frame.extentX * frame.scale;
    frame.height = frame.extentY * frame.scale;
    return frame;
}

}  // namespace

bool Levels::IsIndex(double level) const {
    if (!(interval > 0) || indexEvery < 1) return false;
    // Index levels count from height zero, not from the lowest contour. With interval 0.5 and
    // every fifth, 7.5 gives 3 and is one, 8 gives 3.2 and isn't. The tolerance absorbs rounding
    // in the division.
    const double steps = level / (interval * indexEvery);
    return std::fabs(steps - std::round(steps)) < 1e-6;
}

Scene SceneOf(const Picture& picture) {
    Scene scene;
    scene.step = CellStep(picture);
    for (const Triangle<double>& t : picture.triangles) {
        for (const Corner<double>& c : {t.p1, t.p2, t.p3}) {
            if (!std::isfinite(c.z)) continue;
            scene.low = std::min(scene.low, c.z);
            scene.high = std::max(scene.high, c.z);
        }
    }
    for (const Corner<double>& node : picture.grid) {
        if (!std::isfinite(node.z)) continue;
        if (node.z > 0) scene.largestCut = std::max(scene.largestCut, node.z);
        if (node.z < 0) scene.largestFill = std::max(scene.largestFill, -node.z);
    }
    scene.levels = LevelsOf(picture);
    return scene;
}

MapFrame MapFrameOf(const Picture& picture, double step) {
    Box box = ShapesBox(picture);
    const Box nodes = NodesBox(picture);
    // Nodes are cell centres: nodes from 0 to 10 with step 2 need a frame from -1 to 11.
    if (!nodes.Empty()) {
        Include(box, nodes.minX - step / 2, nodes.minY - step / 2);
        Include(box, nodes.maxX + step / 2, nodes.maxY + step / 2);
    }
    return FrameAround(box);
}

Page LayOutPage(const MapFrame& map, std::size_t titleLines) {
    Page page;
    page.map = map;
    page.legend = {map.Right() + LegendGap, map.top, LegendWidth, LegendHeight};
    page.width = page.legend.left + LegendWidth + Margin;
    page.scaleBar = {map.left, map.Bottom() + BottomGutter, map.width, ScaleBand};
    page.titleBlock = {Margin, page.scaleBar.top + ScaleBand, page.width - 2 * Margin,
                       double(titleLines) * LineHeight + 2 * BlockPadding};
    // Beside a flat map the legend reaches lower than the title block, so the lower of the two
    // ends the page.
    page.height = std::max(page.titleBlock.top + page.titleBlock.height, map.top + LegendHeight) + Margin;
    return page;
}

}  // namespace scarpix::host::drawing
