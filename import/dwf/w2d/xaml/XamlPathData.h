/// The geometry of XAML paths: the abbreviated path data ("M 0,0 L 10,0 ... Z") and the figures and segments of the
/// element form, flattened to points.
#pragma once

#include <string_view>
#include <vector>

struct XamlPoint {
    double x = 0;
    double y = 0;
};

struct XamlFigure {
    std::vector<XamlPoint> points;
    bool closed = false;
};

using XamlFigures = std::vector<XamlFigure>;

/// The numbers of a list separated by commas or white space; it stops at the first item that is no number.
std::vector<double> parseNumbers(std::string_view text);
/// Curves and arcs become chords. What cannot be read ends the data there.
XamlFigures parsePathData(std::string_view data);
XamlFigure parsePathFigure(std::string_view startPoint, std::string_view isClosed);
/// Adds the points of a segment to the figure; a Bézier segment's points come in threes (two controls, one end).
void appendSegment(XamlFigure& figure, std::string_view points, bool bezier);
