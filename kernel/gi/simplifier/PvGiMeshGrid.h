/// How the vertices, cells and edges of a mesh are numbered.
#pragma once

#include "kernel/gi/PvGiPrimitives.h"
#include "kernel/runtime/PvResult.h"

#include <array>

/// Vertices and cells go row by row. The edges along the rows come first, then those along the columns.
struct PvGiMeshGrid {
    /// A mesh short of vertices throws InvalidIndex; one without rows or columns gives an empty grid.
    explicit PvGiMeshGrid(const PvGiMesh& mesh)
    {
        if (mesh.rows <= 0 || mesh.columns <= 0)
            return;
        rows = mesh.rows;
        columns = mesh.columns;
        if (vertexCount() > mesh.vertices.size())
            pvThrowError(PvResult::InvalidIndex);
    }

    std::int32_t rows = 0;
    std::int32_t columns = 0;

    std::size_t vertexCount() const { return std::size_t(rows) * columns; }
    std::int32_t vertex(std::int32_t row, std::int32_t column) const { return row * columns + column; }
    std::size_t cell(std::int32_t row, std::int32_t column) const { return std::size_t(row) * (columns - 1) + column; }
    /// The edges from a vertex to the next in its row, and to the next in its column.
    std::size_t rowEdge(std::int32_t row, std::int32_t column) const { return cell(row, column); }
    std::size_t columnEdge(std::int32_t row, std::int32_t column) const
    {
        return std::size_t(rows) * (columns - 1) + std::size_t(column) * (rows - 1) + row;
    }

    /// The two corners of a cell in its own row, then the two in the next.
    std::array<std::int32_t, 4> corners(std::int32_t row, std::int32_t column) const
    {
        const std::int32_t first = vertex(row, column);
        return {first, first + 1, first + columns, first + columns + 1};
    }

    /// Calls `visit(row, column)` for each cell in order, until it answers false. True if it never did.
    template <class Visit>
    bool forEachCell(Visit visit) const
    {
        for (std::int32_t row = 0; row + 1 < rows; ++row) {
            for (std::int32_t column = 0; column + 1 < columns; ++column) {
                if (!visit(row, column))
                    return false;
            }
        }
        return true;
    }
};
