/// A shell that a clipping stage builds from the pieces of another, with the attributes of its vertices, edges and
/// faces carried over row by row; and the clipper of shells to a range of Z that builds one.
#pragma once

#include "kernel/gi/PvGiPrimitives.h"
#include "kernel/gi/traits/PvGiMapper.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvCmTransparency.h"

#include <map>
#include <optional>

class PvGiConveyorGeometry;

/// Each kind of row grows in step with what it describes: a vertex row for each vertex, an edge row for each edge in
/// face-list order, a face row for each face. Only the attributes that the input has are carried; the visibility of
/// edges always is, so that the edges that a cut makes can be hidden.
class PvGiClippedShell
{
public:
    /// Forgets what was built, and takes the attributes of `input` from now on.
    void reset(const PvGiShell& input);

    /// For the edge that runs from one vertex to the next along an edge of the input.
    void copyEdgeRow(std::size_t inputEdge);
    /// For an edge along the cut, which has no attributes and is not drawn.
    void appendCutEdgeRow();
    void copyFaceRow(std::size_t inputFace);

    /// The index here of a vertex of the input, which comes with its attributes the first time it is asked for.
    std::int32_t inputVertex(std::int32_t index);
    /// A vertex that the cut made within the input face of `corners`, with what lies between its corners' normals and
    /// colours.
    std::int32_t appendCutVertex(const PvGePoint3d& point, std::span<const std::int32_t> corners);
    void appendFace(std::span<const std::int32_t> indices);
    /// Of the face last appended.
    void appendHole(std::span<const std::int32_t> indices);

    bool hasFaces() const { return !m_faceList.empty(); }
    /// With the records that the input had, and the visibility of edges when a cut made an edge; valid until the next
    /// change.
    PvGiShell shell();

private:
    void appendVertexAttributes(const PvGePoint3d& point, std::span<const std::int32_t> corners);

    PvGiShell m_input;
    PvArray<std::int32_t> m_inputToOutput;

    PvArray<PvGePoint3d> m_vertices;
    PvArray<std::int32_t> m_faceList;
    PvArray<PvGeVector3d> m_vertexNormals;
    PvArray<PvCmEntityColor> m_vertexColors;

    PvArray<std::uint16_t> m_edgeColors;
    PvArray<PvCmEntityColor> m_edgeTrueColors;
    PvArray<PvDbStub*> m_edgeLayers;
    PvArray<PvDbStub*> m_edgeLinetypes;
    PvArray<PvGiMarker> m_edgeMarkers;
    PvArray<PvGiVisibility> m_edgeVisibility;

    PvArray<std::uint16_t> m_faceColors;
    PvArray<PvCmEntityColor> m_faceTrueColors;
    PvArray<PvDbStub*> m_faceLayers;
    PvArray<PvGiMarker> m_faceMarkers;
    PvArray<PvGiVisibility> m_faceVisibility;
    PvArray<PvGeVector3d> m_faceNormals;
    PvArray<PvDbStub*> m_faceMaterials;
    PvArray<PvGiMapper> m_faceMappers;
    PvArray<PvCmTransparency> m_faceTransparencies;

    PvGiEdgeAttributes m_edgeData;
    PvGiFaceAttributes m_faceData;
    PvGiVertexAttributes m_vertexData;
};

/// Keeps what lies between a bottom and a top in Z, face by face, as one shell: an edge that a limit cuts is cut once,
/// and the faces on both sides of it share the cut point.
class PvGiZRangeShellClipper
{
public:
    /// Draws into `destination` what is kept, the shell itself when it lies inside, nothing when it lies wholly
    /// below or above. False, drawing nothing, for a shell that must be cut and has holes.
    bool clip(const PvGiShell& shell, std::optional<double> bottom, std::optional<double> top,
              PvGiConveyorGeometry& destination);

private:
    struct CutPoints {
        std::int32_t bottom = -1;
        std::int32_t top = -1;
    };
    enum class Side { Below, Inside, Above };

    Side sideOf(const PvGePoint3d& point) const;
    /// The points at which the edge between the two input vertices meets the limits, made once for each edge.
    const CutPoints& cutPointsOf(std::int32_t from, std::int32_t to, std::span<const std::int32_t> face);
    void clipFace(std::span<const std::int32_t> face, std::size_t firstEdge, std::size_t faceIndex);

    std::optional<double> m_bottom;
    std::optional<double> m_top;
    PvGiShell m_shell;
    PvGiClippedShell m_out;
    std::map<std::pair<std::int32_t, std::int32_t>, CutPoints> m_cutEdges;
    PvArray<std::int32_t> m_outputFace;
};
