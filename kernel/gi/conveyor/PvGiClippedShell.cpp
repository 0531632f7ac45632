#include "kernel/gi/conveyor/PvGiClippedShell.h"

#include "kernel/geometry/PvGeTolerance.h"
#include "kernel/geometry/polygons/PvGePlaneFit.h"
#include "kernel/gi/conveyor/PvGiConveyorGeometry.h"
#include "kernel/gi/simplifier/PvGiFaceList.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

/// What a vertex that a cut made in a loop of fewer than three corners gets.
constexpr PvCmEntityColor kUninterpolatedColor(255, 255, 0);

using Weights = std::array<double, 3>;

/// Of the two corners nearest to the point, in inverse proportion to their squared distances; the third gets 0.
Weights nearestVertexWeights(const PvGePoint3d& point, const std::array<PvGePoint3d, 3>& corners)
{
    for (std::size_t i = 0; i < corners.size(); ++i) {
        if (point.isEqualTo(corners[i])) {
            Weights at{};
            at[i] = 1;
            return at;
        }
    }
    const std::array<double, 3> squared = {(point - corners[0]).lengthSqrd(), (point - corners[1]).lengthSqrd(),
                                           (point - corners[2]).lengthSqrd()};
    // The nearer of the first two, then the nearer of the other one and the third; ties go to the earlier.
    const std::size_t first = squared[1] < squared[0] ? 1 : 0;
    const std::size_t other = 1 - first;
    const std::size_t second = squared[2] < squared[other] ? 2 : other;
    const std::size_t nearest = squared[second] < squared[first] ? second : first;
    const std::size_t next = nearest == first ? second : first;
    Weights weights{};
    const double sum = squared[nearest] + squared[next];
    weights[nearest] = sum > 0 ? squared[next] / sum : 1.0;
    weights[next] = 1 - weights[nearest];
    return weights;
}

/// Linear over the triangle: the barycentric coordinates of the point in the triangle's plane. A triangle whose
/// corners lie on one line weights the two corners nearest to the point.
Weights triangleWeights(const PvGePoint3d& point, const std::array<PvGePoint3d, 3>& corners)
{
    const double side = (corners[1] - corners[0]).lengthSqrd();
    const double tolerance = PvGeTolerance().equalPoint;
    if (const std::optional<Weights> weights = pvGeTriangleWeights(point, corners, tolerance * tolerance * side))
        return *weights;
    return nearestVertexWeights(point, corners);
}

/// Rounded half up; the low byte of what a weighting beyond the corners gives.
std::uint8_t colorByte(double value)
{
    const double whole = std::floor(value);
    return static_cast<std::uint8_t>(static_cast<long long>(whole) + (value - whole >= 0.5 ? 1 : 0));
}

template <class T>
void copyRow(PvArray<T>& to, std::span<const T> from, std::size_t index)
{
    if (!from.empty())
        to.push_back(pvGiEntry(from, index));
}

template <class T>
void appendRow(PvArray<T>& to, std::span<const T> from, const T& value)
{
    if (!from.empty())
        to.push_back(value);
}

} // namespace

void PvGiClippedShell::reset(const PvGiShell& input)
{
    m_input = input;
    for (auto* array : {&m_edgeColors, &m_faceColors})
        array->clear();
    for (auto* array : {&m_edgeTrueColors, &m_faceTrueColors, &m_vertexColors})
        array->clear();
    for (auto* array : {&m_edgeLayers, &m_edgeLinetypes, &m_faceLayers, &m_faceMaterials})
        array->clear();
    for (auto* array : {&m_edgeMarkers, &m_faceMarkers})
        array->clear();
    for (auto* array : {&m_edgeVisibility, &m_faceVisibility})
        array->clear();
    for (auto* array : {&m_faceNormals, &m_vertexNormals})
        array->clear();
    m_faceMappers.clear();
    m_faceTransparencies.clear();
    m_vertices.clear();
    m_faceList.clear();
    m_inputToOutput.assign(input.vertices.size(), -1);
    m_vertices.reserve(input.vertices.size());
    m_faceList.reserve(input.faceList.size());
}

void PvGiClippedShell::copyEdgeRow(std::size_t inputEdge)
{
    const PvGiEdgeAttributes* edges = m_input.edgeData;
    if (!edges) {
        m_edgeVisibility.push_back(PvGiVisibility::Visible);
        return;
    }
    copyRow(m_edgeColors, edges->colors, inputEdge);
    copyRow(m_edgeTrueColors, edges->trueColors, inputEdge);
    copyRow(m_edgeLayers, edges->layers, inputEdge);
    copyRow(m_edgeLinetypes, edges->linetypes, inputEdge);
    copyRow(m_edgeMarkers, edges->selectionMarkers, inputEdge);
    m_edgeVisibility.push_back(edges->visibility.empty() ? PvGiVisibility::Visible
                                                         : pvGiEntry(edges->visibility, inputEdge));
}

void PvGiClippedShell::appendCutEdgeRow()
{
    if (const PvGiEdgeAttributes* edges = m_input.edgeData) {
        appendRow(m_edgeColors, edges->colors, std::uint16_t{0});
        appendRow(m_edgeTrueColors, edges->trueColors, PvCmEntityColor(0, 0, 0));
        appendRow(m_edgeLayers, edges->layers, static_cast<PvDbStub*>(nullptr));
        appendRow(m_edgeLinetypes, edges->linetypes, static_cast<PvDbStub*>(nullptr));
        appendRow(m_edgeMarkers, edges->selectionMarkers, PvGiMarker{0});
    }
    m_edgeVisibility.push_back(PvGiVisibility::Invisible);
}

void PvGiClippedShell::copyFaceRow(std::size_t inputFace)
{
    const PvGiFaceAttributes* faces = m_input.faceData;
    if (!faces)
        return;
    copyRow(m_faceColors, faces->colors, inputFace);
    copyRow(m_faceTrueColors, faces->trueColors, inputFace);
    copyRow(m_faceLayers, faces->layers, inputFace);
    copyRow(m_faceMarkers, faces->selectionMarkers, inputFace);
    copyRow(m_faceNormals, faces->normals, inputFace);
    copyRow(m_faceVisibility, faces->visibility, inputFace);
    copyRow(m_faceMaterials, faces->materials, inputFace);
    copyRow(m_faceMappers, faces->mappers, inputFace);
    copyRow(m_faceTransparencies, faces->transparencies, inputFace);
}

std::int32_t PvGiClippedShell::inputVertex(std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_inputToOutput.size())
        pvThrowError(PvResult::InvalidIndex);
    std::int32_t& mapped = m_inputToOutput[static_cast<std::size_t>(index)];
    if (mapped >= 0)
        return mapped;
    m_vertices.push_back(m_input.vertices[static_cast<std::size_t>(index)]);
    if (const PvGiVertexAttributes* vertices = m_input.vertexData) {
        copyRow(m_vertexNormals, vertices->normals, static_cast<std::size_t>(index));
        copyRow(m_vertexColors, vertices->trueColors, static_cast<std::size_t>(index));
    }
    mapped = static_cast<std::int32_t>(m_vertices.size() - 1);
    return mapped;
}

std::int32_t PvGiClippedShell::appendCutVertex(const PvGePoint3d& point, std::span<const std::int32_t> corners)
{
    m_vertices.push_back(point);
    if (m_input.vertexData)
        appendVertexAttributes(point, corners);
    return static_cast<std::int32_t>(m_vertices.size() - 1);
}

/// A triangle's corners weigh by where the point lies between them. A larger face weighs the corners of the triangle of
/// its fan from the first corner that holds the point best: giving a cut point no normal and a made-up colour would
/// show as a dark or yellow spot in a shaded picture.
void PvGiClippedShell::appendVertexAttributes(const PvGePoint3d& point, std::span<const std::int32_t> corners)
{
    const PvGiVertexAttributes& given = *m_input.vertexData;
    const auto at = [&](std::int32_t corner) { return pvGiEntry(m_input.vertices, static_cast<std::size_t>(corner)); };
    std::array<std::int32_t, 3> triangle{};
    Weights weights{};
    double bestInside = -std::numeric_limits<double>::infinity();
    for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
        const std::array<std::int32_t, 3> fan{corners[0], corners[k], corners[k + 1]};
        const Weights candidate = triangleWeights(point, {at(fan[0]), at(fan[1]), at(fan[2])});
        const double inside = std::min({candidate[0], candidate[1], candidate[2]});
        if (inside > bestInside) {
            bestInside = inside;
            triangle = fan;
            weights = candidate;
        }
    }
    const bool hasTriangle = bestInside > -std::numeric_limits<double>::infinity();
    const auto corner = [&](const auto& entries, std::size_t i) {
        return pvGiEntry(entries, static_cast<std::size_t>(triangle[i]));
    };
    if (!given.normals.empty()) {
        PvGeVector3d normal;
        for (std::size_t i = 0; hasTriangle && i < 3; ++i)
            normal += corner(given.normals, i) * weights[i];
        m_vertexNormals.push_back(normal);
    }
    if (!given.trueColors.empty()) {
        if (!hasTriangle) {
            m_vertexColors.push_back(kUninterpolatedColor);
            return;
        }
        const auto mix = [&](std::uint8_t (PvCmEntityColor::*channel)() const) {
            double value = 0;
            for (std::size_t i = 0; i < 3; ++i)
                value += weights[i] * (corner(given.trueColors, i).*channel)();
            return colorByte(value);
        };
        m_vertexColors.push_back(
            {mix(&PvCmEntityColor::red), mix(&PvCmEntityColor::green), mix(&PvCmEntityColor::blue)});
    }
}

void PvGiClippedShell::appendFace(std::span<const std::int32_t> indices)
{
    m_faceList.push_back(static_cast<std::int32_t>(indices.size()));
    m_faceList.insert(m_faceList.end(), indices.begin(), indices.end());
}

void PvGiClippedShell::appendHole(std::span<const std::int32_t> indices)
{
    m_faceList.push_back(-static_cast<std::int32_t>(indices.size()));
    m_faceList.insert(m_faceList.end(), indices.begin(), indices.end());
}

PvGiShell PvGiClippedShell::shell()
{
    PvGiShell result{.vertices = m_vertices, .faceList = m_faceList};
    // The edges along a cut are hidden, also in a shell whose input had no edges of its own; beside them an input's
    // silhouettes stay such.
    const bool hidesEdges = std::ranges::find(m_edgeVisibility, PvGiVisibility::Invisible) != m_edgeVisibility.end();
    if (m_input.edgeData || hidesEdges) {
        const bool keepsVisibility = hidesEdges || (m_input.edgeData && !m_input.edgeData->visibility.empty());
        m_edgeData = {.colors = m_edgeColors,
                      .trueColors = m_edgeTrueColors,
                      .layers = m_edgeLayers,
                      .linetypes = m_edgeLinetypes,
                      .selectionMarkers = m_edgeMarkers,
                      .visibility = keepsVisibility ? std::span<const PvGiVisibility>(m_edgeVisibility)
                                                    : std::span<const PvGiVisibility>()};
        result.edgeData = &m_edgeData;
    }
    if (m_input.faceData) {
        m_faceData = {.colors = m_faceColors,
                      .trueColors = m_faceTrueColors,
                      .layers = m_faceLayers,
                      .selectionMarkers = m_faceMarkers,
                      .visibility = m_faceVisibility,
                      .normals = m_faceNormals,
                      .materials = m_faceMaterials,
                      .mappers = m_faceMappers,
                      .transparencies = m_faceTransparencies};
        result.faceData = &m_faceData;
    }
    if (m_input.vertexData) {
        m_vertexData = {.normals = m_vertexNormals, .trueColors = m_vertexColors};
        result.vertexData = &m_vertexData;
    }
    return result;
}

PvGiZRangeShellClipper::Side PvGiZRangeShellClipper::sideOf(const PvGePoint3d& point) const
{
    if (m_bottom && point.z < *m_bottom)
        return Side::Below;
    if (m_top && point.z > *m_top)
        return Side::Above;
    return Side::Inside;
}

bool PvGiZRangeShellClipper::clip(const PvGiShell& shell, std::optional<double> bottom, std::optional<double> top,
                                  PvGiConveyorGeometry& destination)
{
    if (!bottom && !top) {
        destination.shellProc(shell);
        return true;
    }
    m_bottom = bottom;
    m_top = top;
    bool allBelow = true, allAbove = true, allInside = true;
    for (const PvGePoint3d& vertex : shell.vertices) {
        const Side side = sideOf(vertex);
        allBelow = allBelow && side == Side::Below;
        allAbove = allAbove && side == Side::Above;
        allInside = allInside && side == Side::Inside;
        if (!allBelow && !allAbove && !allInside)
            break;
    }
    if (allBelow || allAbove)
        return true;
    if (allInside) {
        destination.shellProc(shell);
        return true;
    }

    pvGiCheckFaceList(shell);
    PvGiFaceListReader holes(shell.faceList);
    while (const std::optional<PvGiLoop> loop = holes.nextLoop()) {
        if (loop->isHole)
            return false;
    }

    m_shell = shell;
    m_out.reset(shell);
    m_cutEdges.clear();
    PvGiFaceListReader faces(shell.faceList);
    std::size_t firstEdge = 0;
    std::size_t faceIndex = 0;
    while (const std::optional<PvGiLoop> face = faces.nextLoop()) {
        clipFace(face->corners, firstEdge, faceIndex++);
        firstEdge += face->corners.size();
    }
    if (m_out.hasFaces())
        destination.shellProc(m_out.shell());
    return true;
}

/// Only the crossings that an edge has are made: another would be a point that no face uses, which could lie far
/// off along a shallow edge and stretch the extents of what is drawn.
const PvGiZRangeShellClipper::CutPoints& PvGiZRangeShellClipper::cutPointsOf(std::int32_t from, std::int32_t to,
                                                                             std::span<const std::int32_t> face)
{
    const std::pair key{std::min(from, to), std::max(from, to)};
    CutPoints& cut = m_cutEdges[key];
    const PvGePoint3d& start = m_shell.vertices[static_cast<std::size_t>(key.first)];
    const PvGeVector3d way = m_shell.vertices[static_cast<std::size_t>(key.second)] - start;
    const auto crossing = [&](double z) { return start + way * ((z - start.z) / way.z); };
    const Side first = sideOf(start);
    const Side second = sideOf(start + way);
    const bool crossesBottom = (first == Side::Below) != (second == Side::Below);
    const bool crossesTop = (first == Side::Above) != (second == Side::Above);
    if (crossesBottom && cut.bottom < 0)
        cut.bottom = m_out.appendCutVertex(crossing(*m_bottom), face);
    if (crossesTop && cut.top < 0)
        cut.top = m_out.appendCutVertex(crossing(*m_top), face);
    return cut;
}

/// Walks the face's edges once, from its first vertex. Each point that it keeps comes with the row of the edge that
/// leads to it from the point before; the row of the edge that closes the face comes last.
void PvGiZRangeShellClipper::clipFace(std::span<const std::int32_t> face, std::size_t firstEdge, std::size_t faceIndex)
{
    std::optional<std::optional<std::size_t>> closingEdge; // An input edge, or nullopt for a cut.
    m_outputFace.clear();
    const auto keep = [&](std::int32_t index, std::optional<std::size_t> alongEdge) {
        m_outputFace.push_back(index);
        if (m_outputFace.size() < 2)
            closingEdge = alongEdge;
        else if (alongEdge)
            m_out.copyEdgeRow(*alongEdge);
        else
            m_out.appendCutEdgeRow();
    };

    const auto vertexAt = [&](std::size_t corner) {
        return m_shell.vertices[static_cast<std::size_t>(face[corner % face.size()])];
    };
    Side current = sideOf(vertexAt(0));
    for (std::size_t i = 0; i < face.size(); ++i) {
        const std::int32_t from = face[i];
        const std::int32_t to = face[(i + 1) % face.size()];
        const std::size_t edge = firstEdge + i;
        const Side next = sideOf(vertexAt(i + 1));
        if (next != current) {
            const CutPoints cut = cutPointsOf(from, to, face);
            if (current != Side::Inside) // Coming in along the cut.
                keep(current == Side::Below ? cut.bottom : cut.top, std::nullopt);
            if (next != Side::Inside) // Leaving along the edge.
                keep(next == Side::Below ? cut.bottom : cut.top, edge);
        }
        if (next == Side::Inside)
            keep(m_out.inputVertex(to), edge);
        current = next;
    }
    if (closingEdge) {
        if (*closingEdge)
            m_out.copyEdgeRow(**closingEdge);
        else
            m_out.appendCutEdgeRow();
    }
    if (!m_outputFace.empty()) {
        m_out.appendFace(m_outputFace);
        m_out.copyFaceRow(faceIndex);
    }
}
