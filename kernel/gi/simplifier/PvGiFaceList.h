/// Reading the face list of a shell, and the attributes that go with it, without trusting either.
#pragma once

#include "kernel/gi/PvGiPrimitives.h"
#include "kernel/runtime/PvResult.h"

#include <optional>

struct PvGiLoop {
    std::span<const std::int32_t> corners;
    bool isHole = false;

    /// Where the edge that starts at a corner ends.
    std::int32_t cornerAfter(std::size_t corner) const { return corners[corner + 1 < corners.size() ? corner + 1 : 0]; }
};

/// Passes over loops without corners. A count that runs past the end of the list throws InvalidIndex.
class PvGiFaceListReader
{
public:
    explicit PvGiFaceListReader(std::span<const std::int32_t> faceList) : m_rest(faceList) { skipEmptyLoops(); }

    std::optional<PvGiLoop> nextLoop();
    /// The entries of the next face and of its holes, which are a face list again.
    std::optional<std::span<const std::int32_t>> nextFace();

private:
    void skipEmptyLoops();

    std::span<const std::int32_t> m_rest;
};

/// The number of corners, which is also that of edges.
std::size_t pvGiCountCorners(std::span<const std::int32_t> faceList);

/// Throws InvalidIndex unless every loop lies within the list and every corner is one of the vertices.
void pvGiCheckFaceList(const PvGiShell& shell);

/// An entry of a vertex or attribute array. One that is not there throws InvalidIndex.
template <class T>
const T& pvGiEntry(std::span<const T> entries, std::size_t index)
{
    if (index >= entries.size()) [[unlikely]]
        pvThrowError(PvResult::InvalidIndex);
    return entries[index];
}

/// Null when the faces have no normals.
inline const PvGeVector3d* pvGiFaceNormal(const PvGiFaceAttributes* faces, std::size_t face)
{
    return faces && !faces->normals.empty() ? &pvGiEntry(faces->normals, face) : nullptr;
}

/// Whether a face or an edge is hidden by its entry in a visibility array, which may be empty.
inline bool pvGiIsHidden(std::span<const PvGiVisibility> visibility, std::size_t index)
{
    return !visibility.empty() && pvGiEntry(visibility, index) == PvGiVisibility::Invisible;
}
