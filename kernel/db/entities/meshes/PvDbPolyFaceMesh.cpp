#include "kernel/db/entities/meshes/PvDbPolyFaceMesh.h"

#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/curves/PvDbPoint.h"
#include "kernel/db/entities/meshes/PvDbFace.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/gi/conveyor/PvGiPartNotDrawn.h"
#include "kernel/gi/traits/PvGiSubEntityTraits.h"

PV_DEFINE_CLASS(PvDbPolyFaceMesh, .name = u"AcDbPolyFaceMesh", .dxfName = u"POLYLINE", .appName = kCoreAppName,
                .dwgType = 29, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbPolyFaceMesh";

bool isVertexOrFace(const PvDbEntity& entity)
{
    return entity.isKindOf<PvDbPolyFaceMeshVertex>() || entity.isKindOf<PvDbFaceRecord>();
}

/// A face's corners as indices into the vertices, with the visibility of the edge that starts at each. A number that
/// names no vertex is left out, so a damaged record cannot reach beyond the list; 0, which a face of fewer corners
/// keeps for those it lacks, names none of its own.
struct FaceCorners {
    std::array<std::int32_t, PvDbFaceRecord::kCornerCount> indices{};
    std::array<bool, PvDbFaceRecord::kCornerCount> visible{};
    std::size_t count = 0;
    /// Whether a number names a vertex beyond those that the mesh holds.
    bool namesMissingVertex = false;
};

FaceCorners cornersOf(const PvDbFaceRecord& face, std::size_t vertexCount)
{
    FaceCorners corners;
    for (const std::int16_t number : face.vertexNumbers()) {
        const std::int32_t index = std::abs(static_cast<std::int32_t>(number)) - 1;
        if (index < 0)
            continue;
        if (static_cast<std::size_t>(index) >= vertexCount) {
            corners.namesMissingVertex = true;
            continue;
        }
        corners.indices[corners.count] = index;
        corners.visible[corners.count] = number > 0;
        ++corners.count;
    }
    return corners;
}

/// Whether the face shows an edge: a face of one or two corners, whose line or point is all its edges, shows only then.
bool hasVisibleEdge(const FaceCorners& corners)
{
    return std::ranges::any_of(std::span(corners.visible).first(corners.count), std::identity());
}

/// A face of one or two corners, in the colour and on the layer of its record.
void drawLooseFace(PvGiWorldDraw& draw, const PvDbFaceRecord& face, const FaceCorners& corners,
                   std::span<const PvGePoint3d> points)
{
    if (!hasVisibleEdge(corners))
        return;
    std::array<PvGePoint3d, 2> ends;
    for (std::size_t i = 0; i < corners.count; ++i)
        ends[i] = points[static_cast<std::size_t>(corners.indices[i])];
    PvGiSubEntityTraits& traits = draw.subEntityTraits();
    traits.setTrueColor(face.entityColor());
    traits.setLayer(face.layerId().stub());
    draw.geometry().polyline(std::span(ends).first(corners.count));
}

} // namespace

PvDbPolyFaceMesh::PvDbPolyFaceMesh() : PvDbVertexOwner({PvDbPolylineFlag::PolyFaceMesh}, isVertexOrFace) {}

PvDbObjectId PvDbPolyFaceMesh::appendFaceRecord(PvDbFaceRecord* face)
{
    checkWriteAccess();
    return m_entities.appendEntity(face);
}

std::size_t PvDbPolyFaceMesh::numVertices() const
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& vertex : vertices())
        ++count;
    return count;
}

std::size_t PvDbPolyFaceMesh::numFaces() const
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& face : faces())
        ++count;
    return count;
}

void PvDbPolyFaceMesh::getFaceList(PvArray<std::int32_t>& faceList, PvArray<bool>& visibleEdges) const
{
    const std::size_t vertexCount = numVertices();
    for (const auto& face : faces()) {
        const FaceCorners corners = cornersOf(*face, vertexCount);
        if (corners.count < 3)
            continue;
        faceList.push_back(static_cast<std::int32_t>(corners.count));
        faceList.insert(faceList.end(), corners.indices.begin(), corners.indices.begin() + corners.count);
        visibleEdges.insert(visibleEdges.end(), corners.visible.begin(), corners.visible.begin() + corners.count);
    }
}

PvGiAttributes PvDbPolyFaceMesh::doSetAttributes(PvGiDrawableTraits* drawableTraits) const
{
    const PvGiAttributes attributes = PvDbVertexOwner::doSetAttributes(drawableTraits);
    if (auto* traits = pvGiTraitsCast<PvGiSubEntityTraits>(drawableTraits))
        traits->setSectionable(true);
    return attributes;
}

/// One shell of the faces with three or four corners, its hidden edges hidden; faces of fewer corners as lines and
/// points beside it. Each face and its edges take the colour and layer of their face record. A face that names a
/// vertex which the mesh lacks draws the corners that it has, and the view is told of it.
bool PvDbPolyFaceMesh::doWorldDraw(PvGiWorldDraw& draw) const
{
    PvArray<PvGePoint3d> points;
    for (const auto& vertex : vertices())
        points.push_back(vertex->position());

    PvArray<std::int32_t> faceList;
    PvArray<PvGiVisibility> edges;
    PvArray<PvCmEntityColor> faceColors;
    PvArray<PvDbStub*> faceLayers;
    PvArray<PvCmEntityColor> edgeColors;
    PvArray<PvDbStub*> edgeLayers;
    for (const auto& face : faces()) {
        const FaceCorners corners = cornersOf(*face, points.size());
        if (corners.namesMissingVertex)
            pvGiReportPartNotDrawn(draw, PvError(PvResult::InvalidFaceVertexIndex));
        if (corners.count < 3) {
            drawLooseFace(draw, *face, corners, points);
            continue;
        }
        const PvCmEntityColor color = face->entityColor();
        PvDbStub* const layer = face->layerId().stub();
        faceColors.push_back(color);
        faceLayers.push_back(layer);
        faceList.push_back(static_cast<std::int32_t>(corners.count));
        for (std::size_t i = 0; i < corners.count; ++i) {
            faceList.push_back(corners.indices[i]);
            edges.push_back(corners.visible[i] ? PvGiVisibility::Visible : PvGiVisibility::Invisible);
            edgeColors.push_back(color);
            edgeLayers.push_back(layer);
        }
    }
    if (faceList.empty())
        return true;
    PvGiEdgeAttributes edgeData;
    edgeData.visibility = edges;
    edgeData.trueColors = edgeColors;
    edgeData.layers = edgeLayers;
    PvGiFaceAttributes faceData;
    faceData.trueColors = faceColors;
    faceData.layers = faceLayers;
    draw.geometry().shell({.vertices = points, .faceList = faceList, .edgeData = &edgeData, .faceData = &faceData});
    return true;
}

PvResult PvDbPolyFaceMesh::explodeGeometry(PvDbEntityPtrArray& pieces) const
{
    PvArray<PvGePoint3d> points;
    for (const auto& vertex : vertices())
        points.push_back(vertex->position());
    for (const auto& face : faces()) {
        const FaceCorners corners = cornersOf(*face, points.size());
        const auto at = [&](std::size_t i) { return points[static_cast<std::size_t>(corners.indices[i])]; };
        PvDbEntityPtr piece;
        if (corners.count >= 3) {
            const auto face3d = pvCreate<PvDbFace>();
            std::uint8_t hidden = 0;
            for (std::size_t i = 0; i < PvDbFace::kCornerCount; ++i) {
                const std::size_t corner = std::min(i, corners.count - 1);
                face3d->setVertexAt(i, at(corner));
                if (i < corners.count && !corners.visible[i])
                    hidden |= static_cast<std::uint8_t>(1u << (corners.count == 3 && i == 2 ? 3 : i));
            }
            face3d->setInvisibleEdges(hidden);
            piece = face3d;
        } else if (!hasVisibleEdge(corners)) {
            continue;
        } else if (corners.count == 2) {
            piece = pvCreate<PvDbLine>(at(0), at(1));
        } else if (corners.count == 1) {
            const auto point = pvCreate<PvDbPoint>();
            point->setPosition(at(0));
            piece = point;
        } else {
            continue;
        }
        piece->copyPropertiesFrom(*face, false);
        pieces.push_back(piece);
    }
    return PvResult::Ok;
}

void PvDbPolyFaceMesh::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    filer.readInt16(); // The counts of vertices and faces, which the list tells better.
    filer.readInt16();
    m_entities.dwgInEntities(filer);
}

void PvDbPolyFaceMesh::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    filer.writeShortCount(numVertices());
    filer.writeShortCount(numFaces());
    m_entities.dwgOutEntities(filer);
}

void PvDbPolyFaceMesh::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 10: filer.readPoint3d(); break;
        case 66:
        case 71:
        case 72: filer.readInt16(); break;
        case 70:
            m_flags = PvDbPolylineFlags::fromBits(filer.readUInt16())
                          .without({PvDbPolylineFlag::Polyline3d, PvDbPolylineFlag::PolygonMesh})
                          .set(PvDbPolylineFlag::PolyFaceMesh);
            break;
        default: readCommonDxfGroup(filer, code); break;
        }
    }
}

void PvDbPolyFaceMesh::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    writeMeshGroups(filer);
}

void PvDbPolyFaceMesh::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFieldsR12(filer);
    writeMeshGroups(filer);
}

void PvDbPolyFaceMesh::writeMeshGroups(PvDbDxfFiler& filer) const
{
    filer.writeInt16(66, 1);
    filer.writePoint3d(10, {});
    filer.writeInt16(70, static_cast<std::int16_t>(m_flags.bits()));
    filer.writeInt16(71, static_cast<std::int16_t>(numVertices()));
    filer.writeInt16(72, static_cast<std::int16_t>(numFaces()));
}
