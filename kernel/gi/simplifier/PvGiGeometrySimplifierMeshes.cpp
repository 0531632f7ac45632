// Meshes as triangles and edges.

#include "kernel/gi/simplifier/PvGiGeometrySimplifier.h"

#include "kernel/gi/conveyor/PvGiConveyorContext.h"
#include "kernel/gi/simplifier/PvGiFaceList.h"
#include "kernel/gi/simplifier/PvGiMeshGrid.h"
#include "kernel/gi/simplifier/PvGiNearSegments.h"
#include "kernel/gi/simplifier/PvGiTraitsGuards.h"
#include "kernel/runtime/PvScopedValue.h"

#include <numeric>
#include <optional>

namespace {

PvGeVector3d unitOrAsItIs(PvGeVector3d vector)
{
    vector.normalizeGetLength();
    return vector;
}

/// Whether `count` vertices, `step` apart, each equal the one that is `across` further on.
bool isSeam(std::span<const PvGePoint3d> vertices, std::size_t count, std::size_t step, std::size_t across)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (vertices[i * step] != vertices[i * step + across])
            return false;
    }
    return true;
}

/// The mean of the normals of the cells around each vertex. Where the mesh closes on itself, that includes the cells
/// on the other side of the seam.
void computeVertexNormals(const PvGiMeshGrid& grid, std::span<const PvGePoint3d> vertices,
                          PvArray<PvGeVector3d>& normals)
{
    const std::int32_t lastRow = grid.rows - 1;
    const std::int32_t lastColumn = grid.columns - 1;
    const bool rowsWrap = isSeam(vertices, grid.rows, grid.columns, lastColumn);
    const bool columnsWrap = isSeam(vertices, grid.columns, 1, grid.vertex(lastRow, 0));

    normals.resize(grid.vertexCount());
    const auto contribute = [&](std::int32_t row, std::int32_t column, const PvGeVector3d& normal) {
        normals[grid.vertex(row, column)] += normal;
        if (rowsWrap && (column == 0 || column == lastColumn))
            normals[grid.vertex(row, lastColumn - column)] += normal;
        if (columnsWrap && (row == 0 || row == lastRow))
            normals[grid.vertex(lastRow - row, column)] += normal;
    };
    grid.forEachCell([&](std::int32_t row, std::int32_t column) {
        const auto [a, b, c, d] = grid.corners(row, column);
        const PvGeVector3d first = (vertices[b] - vertices[a]).crossProduct(vertices[c] - vertices[a]);
        const PvGeVector3d second = (vertices[c] - vertices[d]).crossProduct(vertices[b] - vertices[d]);
        const PvGeVector3d normal = unitOrAsItIs(unitOrAsItIs(first) + unitOrAsItIs(second));
        for (const std::int32_t cornerRow : {row, row + 1}) {
            contribute(cornerRow, column, normal);
            contribute(cornerRow, column + 1, normal);
        }
        return true;
    });
    for (PvGeVector3d& normal : normals)
        normal.normalizeGetLength();
}

} // namespace

void PvGiGeometrySimplifier::meshProc(const PvGiMesh& mesh)
{
    const PvGiMeshGrid grid(mesh);
    if (grid.vertexCount() == 0)
        return;

    const PvScopedValue vertexData(m_vertexData, {mesh.vertices.first(grid.vertexCount()), mesh.vertexData});
    const PvGiOwnTraitsGuard ownTraits(m_context, mesh.edgeData, mesh.faceData);
    const auto normals = m_normals.borrow();
    PvGiVertexAttributes smooth = mesh.vertexData ? *mesh.vertexData : PvGiVertexAttributes();
    const bool isGouraud =
        m_renderMode == PvGiRenderMode::GouraudShaded || m_renderMode == PvGiRenderMode::GouraudShadedWithWireframe;
    if (isGouraud && smooth.normals.empty()) {
        computeVertexNormals(grid, mesh.vertices, *normals);
        smooth.normals = *normals;
        smooth.orientation = PvGiOrientation::CounterClockwise;
        m_vertexData.attributes = &smooth;
    }

    const FillMode mode = resolveFillMode();
    if (mode.faces)
        drawMeshFaces(mesh);
    if (mode.edges)
        drawMeshEdges(mesh);
}

void PvGiGeometrySimplifier::drawMeshWires(const PvGiMesh& mesh)
{
    const PvGiMeshGrid grid(mesh);
    if (grid.vertexCount() == 0)
        return;
    const PvScopedValue vertexData(m_vertexData, {mesh.vertices.first(grid.vertexCount()), mesh.vertexData});
    const PvGiOwnTraitsGuard ownTraits(m_context, mesh.edgeData, mesh.faceData);
    drawMeshEdges(mesh);
}

/// Each cell, and after it the line or point that it leaves where it is small. Where the corners carry colours, the
/// cells leave theirs first and every cell is drawn over them, as a shell's shaded faces are.
void PvGiGeometrySimplifier::drawMeshFaces(const PvGiMesh& mesh)
{
    const bool linesNarrow = drawsNarrowFacesAsLines();
    const bool linesBeneath = linesNarrow && cornersCarryColors();
    const auto drawSmall = [&](std::span<const std::int32_t, 5> face, FaceSize size, const PvGeVector3d* normal) {
        if (size == FaceSize::Narrow)
            drawNarrowFace(face, normal);
        else if (size == FaceSize::AboutAPixel)
            drawMiddlePoint(face);
    };
    const PvGiMeshGrid grid(mesh);
    // The outline of the mesh: its first and last rows and columns, found once a small cell asks.
    std::optional<PvGiNearSegments> nearOutline;
    const auto wholeOutline = [&]() -> PvGiNearSegments& {
        if (nearOutline)
            return *nearOutline;
        nearOutline.emplace(kNearOutlinePixels * m_pixelSize);
        const auto add = [&](std::int32_t fromRow, std::int32_t fromColumn, std::int32_t toRow, std::int32_t toColumn) {
            nearOutline->add(pvGiEntry(vertexList(), grid.vertex(fromRow, fromColumn)),
                             pvGiEntry(vertexList(), grid.vertex(toRow, toColumn)));
        };
        for (std::int32_t column = 0; column + 1 < grid.columns; ++column) {
            add(0, column, 0, column + 1);
            add(grid.rows - 1, column, grid.rows - 1, column + 1);
        }
        for (std::int32_t row = 0; row + 1 < grid.rows; ++row) {
            add(row, 0, row + 1, 0);
            add(row, grid.columns - 1, row + 1, grid.columns - 1);
        }
        return *nearOutline;
    };
    if (linesBeneath) {
        forEachMeshCell(mesh, [&](std::int32_t row, std::int32_t column, auto face, const PvGeVector3d* normal) {
            // The cell's corners go round it: two along its row, then the two beside them in the next.
            OutlineEdges outline;
            const auto onOutline = [&](bool isOnIt, std::size_t from, std::size_t to) {
                if (isOnIt)
                    outline = {outline.count + 1, face[from], face[to]};
            };
            onOutline(row == 0, 1, 2);
            onOutline(row + 2 == grid.rows, 3, 4);
            onOutline(column == 0, 4, 1);
            onOutline(column + 2 == grid.columns, 2, 3);
            const PvScopedValue pixelThere(m_pixelSize, pixelSizeOver(face));
            const FaceSize size = faceSizeOf(face);
            if (size != FaceSize::Wide && (drawsOpaque() || showsClearOfFaces(face, size, outline, wholeOutline())))
                drawSmall(face, size, normal);
        });
    }
    forEachMeshCell(mesh, [&](std::int32_t, std::int32_t, auto face, const PvGeVector3d* normal) {
        outputMeshQuad(std::array{face[1], face[2], face[4], face[3]}, normal);
        if (linesNarrow && !linesBeneath) {
            const PvScopedValue pixelThere(m_pixelSize, pixelSizeOver(face));
            drawSmall(face, faceSizeOf(face), normal);
        }
    });
}

/// Calls `draw` with the row and column of each cell that its attributes show, the cell as a face whose corners go
/// round it, and its normal.
template <class Draw>
void PvGiGeometrySimplifier::forEachMeshCell(const PvGiMesh& mesh, Draw draw)
{
    const PvGiMeshGrid grid(mesh);
    grid.forEachCell([&](std::int32_t row, std::int32_t column) {
        if (isAborted())
            return false;
        const std::size_t cell = grid.cell(row, column);
        if (!applyFaceAttributes(mesh.faceData, cell))
            return true;
        const auto corners = grid.corners(row, column);
        const std::array face{4, corners[0], corners[1], corners[3], corners[2]};
        draw(row, column, std::span<const std::int32_t, 5>(face), pvGiFaceNormal(mesh.faceData, cell));
        return true;
    });
}

void PvGiGeometrySimplifier::outputMeshQuad(std::span<const std::int32_t, 4> corners, const PvGeVector3d* normal)
{
    outputTriangle(corners.first<3>(), normal);
    outputTriangle(std::array{corners[3], corners[2], corners[1]}, normal);
}

void PvGiGeometrySimplifier::drawMeshEdges(const PvGiMesh& mesh)
{
    if (mesh.edgeData)
        drawMeshEdgesOneByOne(mesh);
    else if (mesh.faceData && !mesh.faceData->visibility.empty())
        drawMeshCellOutlines(mesh);
    else if (mesh.faceData && !mesh.faceData->selectionMarkers.empty() && m_context)
        drawMarkedMeshCells(mesh);
    else
        drawMeshGrid(mesh);
}

void PvGiGeometrySimplifier::drawMeshEdgesOneByOne(const PvGiMesh& mesh)
{
    const PvGiMeshGrid grid(mesh);
    const auto drawRowEdge = [&](std::int32_t row, std::int32_t column) {
        if (applyEdgeAttributes(mesh.edgeData, grid.rowEdge(row, column)))
            outputEdge(grid.vertex(row, column), grid.vertex(row, column + 1));
    };
    const auto drawColumnEdge = [&](std::int32_t row, std::int32_t column) {
        if (applyEdgeAttributes(mesh.edgeData, grid.columnEdge(row, column)))
            outputEdge(grid.vertex(row, column), grid.vertex(row + 1, column));
    };

    grid.forEachCell([&](std::int32_t row, std::int32_t column) {
        if (isAborted())
            return false;
        drawRowEdge(row, column);
        drawColumnEdge(row, column);
        return true;
    });
    for (std::int32_t row = 0; row + 1 < grid.rows && !isAborted(); ++row)
        drawColumnEdge(row, grid.columns - 1);
    for (std::int32_t column = 0; column + 1 < grid.columns && !isAborted(); ++column)
        drawRowEdge(grid.rows - 1, column);
}

void PvGiGeometrySimplifier::drawMeshCellOutlines(const PvGiMesh& mesh)
{
    const PvGiMeshGrid grid(mesh);
    grid.forEachCell([&](std::int32_t row, std::int32_t column) {
        if (isAborted())
            return false;
        const auto [a, b, c, d] = grid.corners(row, column);
        if (applyFaceAttributes(mesh.faceData, grid.cell(row, column)))
            outputIndexedPolyline(std::array{a, b, d, c, a});
        return true;
    });
}

/// Each cell draws the edges that no cell before it has drawn.
void PvGiGeometrySimplifier::drawMarkedMeshCells(const PvGiMesh& mesh)
{
    const PvGiMeshGrid grid(mesh);
    grid.forEachCell([&](std::int32_t row, std::int32_t column) {
        if (isAborted())
            return false;
        const PvGiMarker marker = pvGiEntry(mesh.faceData->selectionMarkers, grid.cell(row, column));
        m_context->subEntityTraits().setSelectionMarker(marker);
        if (hasDrawContextFlags(PvGiDrawContextFlag::FlushTraitsAfterMarker))
            m_context->onTraitsModified();

        const auto [a, b, c, d] = grid.corners(row, column);
        const std::array outline{a, b, d, c, a};
        outputIndexedPolyline({outline.begin() + (row > 0), outline.end() - (column > 0)});
        return true;
    });
}

void PvGiGeometrySimplifier::drawMeshGrid(const PvGiMesh& mesh)
{
    const PvGiMeshGrid grid(mesh);
    const auto wholeRow = m_indices.borrow();
    wholeRow->resize(grid.columns);
    for (std::int32_t row = 0; row < grid.rows && !isAborted(); ++row) {
        std::iota(wholeRow->begin(), wholeRow->end(), grid.vertex(row, 0));
        if (row + 1 < grid.rows) {
            for (const std::int32_t vertex : *wholeRow)
                outputEdge(vertex, vertex + grid.columns);
        }
        outputIndexedPolyline(*wholeRow);
    }
}
