/// One level of smoothing of a subdivision mesh: each face becomes one quad per corner, and creased edges stay sharp
/// for as many levels as their crease says.
#pragma once

#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/runtime/PvCmEntityColor.h"
#include "kernel/runtime/PvCmTransparency.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class PvDbStub;

/// Edges of a mesh: two vertex indices, one crease and one id per edge. An id numbers the edge of the previous level
/// (from 1) that the edge lies on; 0 for none.
struct PvDbSubDEdgeData {
    std::vector<std::int32_t> vertices;
    std::vector<double> creases;
    std::vector<std::int32_t> ids;

    std::size_t size() const { return creases.size(); }
};

/// Attributes of each face, carried from a face to every quad it is smoothed into. A list is empty, or has one entry
/// per face.
struct PvDbSubDFaceData {
    std::vector<std::int64_t> markers;
    std::vector<PvCmEntityColor> colors;
    std::vector<PvDbStub*> materials;
    std::vector<PvCmTransparency> transparencies;
};

/// A mesh as a vertex list and a face list of a vertex count and that many indices for each face.
struct PvDbSubDMeshData {
    std::vector<PvGePoint3d> vertices;
    std::vector<std::int32_t> faceList;
    PvDbSubDEdgeData edges;
};

/// The most passes that smoothing makes, whatever level a mesh asks for.
inline constexpr int kPvDbSubDMaxSmoothingLevel = 4;
/// The most faces that the smoothing of one mesh for its drawing makes: each pass turns every corner of a face into a
/// quad, so that a mesh of many faces would grow past any picture, and past the memory that holds it, long before its
/// fourth pass.
inline constexpr std::size_t kPvDbSubDMostSmoothedFaces = std::size_t{1} << 20;

/// The passes that a mesh of these faces is drawn smoothed at `level`: as many, but no more than
/// `kPvDbSubDMaxSmoothingLevel`, nor more than keep the smoothed faces within `kPvDbSubDMostSmoothedFaces`. A face list
/// that runs past its end is given its passes, which refuse it.
int pvDbSubDPassesFor(std::span<const std::int32_t> faceList, int level);

/// One pass: the vertex points, then one face point per face, then one edge point per edge. Throws InvalidIndex for a
/// face that runs past the face list or an index outside the vertex list.
PvDbSubDMeshData pvDbSubDSmoothOnce(const PvDbSubDMeshData& mesh, PvDbSubDFaceData& faces);

/// `level` passes, at most `kPvDbSubDMaxSmoothingLevel`, however many faces they make.
PvDbSubDMeshData pvDbSubDSmooth(PvDbSubDMeshData mesh, int level, PvDbSubDFaceData& faces);
