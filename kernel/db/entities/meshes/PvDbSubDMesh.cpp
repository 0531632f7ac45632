#include "kernel/db/entities/meshes/PvDbSubDMesh.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/entities/meshes/PvDbPolyFaceMesh.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/gi/traits/PvGiSubEntityTraits.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvWarningHold.h"

#include <unordered_set>

PV_DEFINE_CLASS(PvDbSubDMesh, .name = u"AcDbSubDMesh", .dxfName = u"MESH",
                .appName = u"AcDbSubDMesh|Description: AutoCAD subD mesh", .version = DwgVersion::R2010,
                .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbSubDMesh";
/// The layout of the mesh's fields; files hold it but nothing reads it.
constexpr std::int16_t kFormatVersion = 2;
/// The DXF colour groups of a face's own colour: 63, 421 and 431.
constexpr int kOverrideColorCodeOffset = 1;

using Property = PvDbSubDPropertyOverride;

/// Walks a face list; returns false for a face that runs past its end or names a vertex that is not there.
bool isWellFormedFaceList(const std::vector<std::int32_t>& faceList, std::size_t vertexCount)
{
    for (std::size_t at = 0; at < faceList.size();) {
        const std::int32_t count = faceList[at++];
        if (count < 1 || static_cast<std::size_t>(count) > faceList.size() - at)
            return false;
        for (const std::size_t end = at + static_cast<std::size_t>(count); at < end; ++at) {
            if (faceList[at] < 0 || static_cast<std::size_t>(faceList[at]) >= vertexCount)
                return false;
        }
    }
    return true;
}

Property readDwgProperty(PvDbDwgFiler& filer)
{
    Property property;
    property.type = static_cast<Property::Type>(filer.readInt32());
    switch (property.type) {
    case Property::Type::Color: property.color.dwgIn(filer); break;
    case Property::Type::Material: property.material = filer.readSoftPointerId(); break;
    case Property::Type::Transparency: property.transparency = filer.readUInt32(); break;
    case Property::Type::Mapper: break;
    default: throw PvError(PvResult::ObjectImproperlyRead);
    }
    return property;
}

void writeDwgProperty(PvDbDwgFiler& filer, const Property& property)
{
    filer.writeInt32(static_cast<std::int32_t>(property.type));
    switch (property.type) {
    case Property::Type::Color: property.color.dwgOut(filer); break;
    case Property::Type::Material: filer.writeSoftPointerId(property.material); break;
    case Property::Type::Transparency: filer.writeUInt32(property.transparency); break;
    case Property::Type::Mapper: break;
    }
}

void writeDxfProperty(PvDbDxfFiler& filer, const Property& property)
{
    filer.writeInt32(90, static_cast<std::int32_t>(property.type));
    switch (property.type) {
    case Property::Type::Color: property.color.dxfOut(filer, kOverrideColorCodeOffset); break;
    case Property::Type::Material: filer.writeObjectId(330, property.material); break;
    case Property::Type::Transparency: filer.writeUInt32(90, property.transparency); break;
    case Property::Type::Mapper: break;
    }
}

/// The next group must have this code: a bad sequence otherwise.
void expectGroup(PvDbDxfFiler& filer, int code)
{
    if (!filer.nextIs(code))
        throw PvError(PvResult::BadDxfSequence);
}

Property readDxfProperty(PvDbDxfFiler& filer)
{
    Property property;
    property.type = static_cast<Property::Type>(filer.readInt32());
    switch (property.type) {
    case Property::Type::Color: property.color.dxfIn(filer, kOverrideColorCodeOffset); break;
    case Property::Type::Material:
        expectGroup(filer, 330);
        property.material = filer.readObjectId();
        break;
    case Property::Type::Transparency:
        expectGroup(filer, 90);
        property.transparency = filer.readUInt32();
        break;
    case Property::Type::Mapper: break;
    default: throw PvError(PvResult::BadDxfSequence);
    }
    return property;
}

/// Takes at most `count` groups of `code` that come next, each read by `read`.
template <class Read>
void readDxfList(PvDbDxfFiler& filer, std::size_t count, int code, Read read)
{
    for (std::size_t i = 0; i < count && filer.nextIs(code); ++i)
        read();
}

} // namespace

void PvDbSubDMesh::clear()
{
    m_blendCrease = false;
    m_level = 0;
    m_vertices.clear();
    m_faceList.clear();
    m_edges.clear();
    m_edgeCreases.clear();
    m_overrides.clear();
    ++m_levelSettings;
}

void PvDbSubDMesh::setMesh(std::vector<PvGePoint3d> vertices, std::vector<std::int32_t> faceList)
{
    if (!isWellFormedFaceList(faceList, vertices.size()))
        throw PvError(PvResult::InvalidIndex);
    checkWriteAccess();
    m_vertices = std::move(vertices);
    m_faceList = std::move(faceList);
    m_edges.clear();
    ensureEdges();
}

void PvDbSubDMesh::setSubdivisionLevel(std::uint8_t level)
{
    checkWriteAccess();
    m_level = level;
    ++m_levelSettings;
}

void PvDbSubDMesh::setEdgeCrease(std::size_t edge, double crease)
{
    if (edge >= m_edgeCreases.size())
        throw PvError(PvResult::InvalidIndex);
    checkWriteAccess();
    m_edgeCreases[edge] = crease;
}

void PvDbSubDMesh::setSubentityOverrides(std::vector<PvDbSubDSubentityOverride> overrides)
{
    checkWriteAccess();
    m_overrides = std::move(overrides);
}

std::size_t PvDbSubDMesh::faceCount() const
{
    std::size_t count = 0;
    for (std::size_t at = 0; at < checked(m_faceList).size(); at += static_cast<std::size_t>(m_faceList[at]) + 1)
        ++count;
    return count;
}

/// Each side of each face, smaller vertex first, in the order the faces first name them. A face list that runs past
/// its end or names a vertex that is not there, as a damaged file may give, has none: the mesh is then not valid.
void PvDbSubDMesh::ensureEdges()
{
    if (!m_edges.empty() || !isWellFormedFaceList(m_faceList, m_vertices.size()))
        return;
    std::unordered_set<std::uint64_t> known;
    for (std::size_t at = 0; at < m_faceList.size();) {
        const auto count = static_cast<std::size_t>(m_faceList[at++]);
        for (std::size_t k = 0; k < count; ++k) {
            std::int32_t a = m_faceList[at + k];
            std::int32_t b = m_faceList[at + (k + 1) % count];
            if (b < a)
                std::swap(a, b);
            if (known
                    .insert(static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32 |
                            static_cast<std::uint32_t>(b))
                    .second)
                m_edges.insert(m_edges.end(), {a, b});
        }
        at += count;
    }
    m_edges.shrink_to_fit();
    m_edgeCreases.assign(m_edges.size() / 2, 0.0);
}

bool PvDbSubDMesh::isValid() const
{
    if (!isWellFormedFaceList(m_faceList, m_vertices.size()) || m_edges.size() % 2 != 0)
        return false;
    for (const std::int32_t vertex : m_edges) {
        if (vertex < 0 || static_cast<std::size_t>(vertex) >= m_vertices.size())
            return false;
    }
    return true;
}

/// Checked once, as the mesh loads, so that drawing can trust the indices. A crease list of another length than the
/// edge list is taken as far as it goes, and the edges it does not reach are smooth.
void PvDbSubDMesh::validateLoaded() const
{
    if (!isValid())
        throw PvError(PvResult::DegenerateGeometry);
}

void PvDbSubDMesh::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    clear();
    filer.readInt16(); // The format version.
    m_blendCrease = filer.readBool();
    m_level = static_cast<std::uint8_t>(filer.readInt32());

    m_vertices.resize(filer.readCount(PvMinBits::Point3d));
    for (PvGePoint3d& vertex : m_vertices)
        vertex = filer.readPoint3d();
    m_faceList.resize(filer.readCount(PvMinBits::Int));
    for (std::int32_t& item : m_faceList)
        item = filer.readInt32();
    m_edges.resize(2 * filer.readCount(2 * PvMinBits::Int));
    for (std::int32_t& vertex : m_edges)
        vertex = filer.readInt32();
    m_edgeCreases.resize(filer.readCount(PvMinBits::Double));
    for (double& crease : m_edgeCreases)
        crease = filer.readDouble();

    m_overrides.resize(filer.readCount(2 * PvMinBits::Int));
    for (PvDbSubDSubentityOverride& entry : m_overrides) {
        entry.marker = filer.readInt32();
        entry.properties.resize(filer.readCount(PvMinBits::Int));
        for (Property& property : entry.properties)
            property = readDwgProperty(filer);
    }
    ensureEdges();
    m_edgeCreases.resize(m_edges.size() / 2, 0.0);
    validateLoaded();
}

void PvDbSubDMesh::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    filer.writeInt16(kFormatVersion);
    filer.writeBool(m_blendCrease);
    filer.writeInt32(m_level);
    filer.writeCount(m_vertices.size());
    for (const PvGePoint3d& vertex : m_vertices)
        filer.writePoint3d(vertex);
    filer.writeCount(m_faceList.size());
    for (const std::int32_t item : m_faceList)
        filer.writeInt32(item);
    filer.writeCount(m_edges.size() / 2);
    for (const std::int32_t vertex : m_edges)
        filer.writeInt32(vertex);
    filer.writeCount(m_edgeCreases.size());
    for (const double crease : m_edgeCreases)
        filer.writeDouble(crease);
    filer.writeCount(m_overrides.size());
    for (const PvDbSubDSubentityOverride& entry : m_overrides) {
        filer.writeInt32(entry.marker);
        filer.writeCount(entry.properties.size());
        for (const Property& property : entry.properties)
            writeDwgProperty(filer, property);
    }
}

void PvDbSubDMesh::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    clear();
    if (!filer.enterSubclass(kSubclass))
        throw PvError(PvResult::BadDxfSequence);
    for (const int code : filer.groups()) {
        switch (code) {
        case 71: filer.readInt16(); break; // The format version.
        case 72: m_blendCrease = filer.readInt16() != 0; break;
        case 91: m_level = static_cast<std::uint8_t>(filer.readInt32()); break;
        case 92: {
            const std::size_t count = filer.readCount();
            m_vertices.reserve(count);
            readDxfList(filer, count, 10, [&] { m_vertices.push_back(filer.readPoint3d()); });
            break;
        }
        case 93: {
            const std::size_t count = filer.readCount();
            m_faceList.reserve(count);
            readDxfList(filer, count, 90, [&] { m_faceList.push_back(filer.readInt32()); });
            break;
        }
        case 94: {
            // A count of edges, each of two groups 90.
            const std::size_t count = filer.readCount();
            m_edges.reserve(std::min(2 * count, filer.readCount()));
            readDxfList(filer, 2 * count, 90, [&] { m_edges.push_back(filer.readInt32()); });
            break;
        }
        case 95: {
            const std::size_t count = filer.readCount();
            m_edgeCreases.reserve(count);
            readDxfList(filer, count, 140, [&] { m_edgeCreases.push_back(filer.readDouble()); });
            break;
        }
        case 90: readDxfOverrides(filer); break;
        default: readCommonDxfGroup(filer, code); break;
        }
    }
    ensureEdges();
    m_edgeCreases.resize(m_edges.size() / 2, 0.0);
    validateLoaded();
}

void PvDbSubDMesh::readDxfOverrides(PvDbDxfFiler& filer)
{
    m_overrides.reserve(filer.readCount());
    while (filer.nextIs(91)) {
        PvDbSubDSubentityOverride& entry = m_overrides.emplace_back();
        entry.marker = filer.readInt32();
        expectGroup(filer, 92);
        entry.properties.reserve(filer.readCount());
        while (filer.nextIs(90))
            entry.properties.push_back(readDxfProperty(filer));
    }
}

void PvDbSubDMesh::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    filer.writeInt16(71, kFormatVersion);
    filer.writeInt16(72, m_blendCrease);
    filer.writeInt32(91, m_level);
    filer.writeInt32(92, static_cast<std::int32_t>(m_vertices.size()));
    for (const PvGePoint3d& vertex : m_vertices)
        filer.writePoint3d(10, vertex);
    filer.writeInt32(93, static_cast<std::int32_t>(m_faceList.size()));
    for (const std::int32_t item : m_faceList)
        filer.writeInt32(90, item);
    filer.writeInt32(94, static_cast<std::int32_t>(m_edges.size() / 2));
    for (const std::int32_t vertex : m_edges)
        filer.writeInt32(90, vertex);
    filer.writeInt32(95, static_cast<std::int32_t>(m_edgeCreases.size()));
    for (const double crease : m_edgeCreases)
        filer.writeDouble(140, crease);
    filer.writeInt32(90, static_cast<std::int32_t>(m_overrides.size()));
    for (const PvDbSubDSubentityOverride& entry : m_overrides) {
        filer.writeInt32(91, entry.marker);
        filer.writeInt32(92, static_cast<std::int32_t>(entry.properties.size()));
        for (const Property& property : entry.properties)
            writeDxfProperty(filer, property);
    }
}

std::optional<PvGeExtents3d> PvDbSubDMesh::doGetGeomExtents() const
{
    if (m_vertices.empty())
        return std::nullopt;
    PvGeExtents3d extents(m_vertices.front(), m_vertices.front());
    extents.addPoints(m_vertices);
    return extents;
}

PvResult PvDbSubDMesh::doTransformBy(const PvGeMatrix3d& matrix)
{
    if (m_vertices.empty())
        return PvResult::InvalidContextOfExecution;
    checkWriteAccess();
    for (PvGePoint3d& vertex : m_vertices)
        vertex = matrix * vertex;
    return PvResult::Ok;
}

PvResult PvDbSubDMesh::doExplode(PvDbEntityPtrArray& pieces) const
{
    checkReadAccess();
    PvDbEntityPtrArray geometry;
    if (const PvResult result = explodeGeometry(geometry); result != PvResult::Ok)
        return result;
    if (geometry.size() == 1)
        if (const auto polyface = pvCast<PvDbPolyFaceMesh>(geometry[0]))
            return polyface->explodeGeometry(pieces);
    return PvResult::CanNotExplodeEntity;
}

namespace {

bool isMeshSubentity(PvDbSubentType type)
{
    return type == PvDbSubentType::Face || type == PvDbSubentType::Edge || type == PvDbSubentType::Vertex;
}

} // namespace

PvResult PvDbSubDMesh::doGetSubentPathsAtGsMarker(PvDbSubentType type, PvGiMarker marker, const PvGePoint3d&,
                                                  const PvGeMatrix3d&, PvArray<PvDbFullSubentPath>& paths) const
{
    const auto kind = static_cast<PvGiMarker>(type);
    if (!isMeshSubentity(type) || marker < kind || (marker - kind) % 8 != 0)
        return PvResult::WrongSubentityType;
    PvDbFullSubentPath path{.subentId = {.type = type, .index = (marker - kind) / 8}};
    path.objectIds.push_back(objectId());
    paths.push_back(std::move(path));
    return PvResult::Ok;
}

PvResult PvDbSubDMesh::doGetGsMarkersAtSubentPath(const PvDbFullSubentPath& path, PvArray<PvGiMarker>& markers) const
{
    if (!isMeshSubentity(path.subentId.type))
        return PvResult::WrongSubentityType;
    markers.push_back(static_cast<PvGiMarker>(path.subentId.type) + 8 * path.subentId.index);
    return PvResult::Ok;
}

/// Shaded views draw the faces, the others the edges; a mesh that cannot be drawn draws nothing.
bool PvDbSubDMesh::doWorldDraw(PvGiWorldDraw& draw) const
{
    if (m_vertices.empty())
        return true;
    try {
        switch (draw.regenType()) {
        case PvGiRegenType::HideOrShade:
        case PvGiRegenType::Render:
        case PvGiRegenType::Explode: drawShaded(draw); break;
        case PvGiRegenType::StandardDisplay:
        case PvGiRegenType::ProxyGraphics:
        case PvGiRegenType::Extents: drawWireframe(draw); break;
        }
    } catch (const PvError& error) {
        if (PvDbDatabase* drawing = database())
            drawing->warning(pvDbInvalidEntityWarning(pvDbObjectName(this), error));
    }
    return true;
}

/// Every face its marker, and the colour, material and transparency of the traits unless an override gives its own.
PvDbSubDFaceData PvDbSubDMesh::faceData(const PvGiSubEntityTraits& traits) const
{
    const std::size_t count = faceCount();
    PvDbSubDFaceData faces;
    faces.markers.resize(count);
    for (std::size_t f = 0; f < count; ++f)
        faces.markers[f] = marker(Subentity::Face, f);
    for (const PvDbSubDSubentityOverride& entry : m_overrides) {
        const auto face = static_cast<std::size_t>((entry.marker - 1) / 8);
        if (entry.marker < 1 || face >= count)
            continue; // An override of no face of this mesh.
        for (const Property& property : entry.properties) {
            switch (property.type) {
            case Property::Type::Color:
                if (faces.colors.empty())
                    faces.colors.assign(count, traits.trueColor());
                faces.colors[face] =
                    PvCmEntityColor::fromRgb(std::uint32_t{property.color.red()} << 16 |
                                             std::uint32_t{property.color.green()} << 8 | property.color.blue());
                break;
            case Property::Type::Material:
                if (faces.materials.empty())
                    faces.materials.assign(count, traits.material());
                faces.materials[face] = property.material.stub();
                break;
            case Property::Type::Transparency:
                if (faces.transparencies.empty())
                    faces.transparencies.assign(count, traits.transparency());
                faces.transparencies[face] = PvCmTransparency::fromWord(property.transparency);
                break;
            case Property::Type::Mapper: break;
            }
        }
    }
    return faces;
}

PvDbSubDMeshData PvDbSubDMesh::displayMesh(PvDbSubDFaceData& faces) const
{
    PvDbSubDMeshData control{.vertices = m_vertices,
                             .faceList = m_faceList,
                             .edges = {.vertices = m_edges, .creases = m_edgeCreases, .ids = {}}};
    const int passes = pvDbSubDPassesFor(m_faceList, m_level);
    if (passes < m_level)
        warnOfLevelOnce(passes);
    return pvDbSubDSmooth(std::move(control), passes, faces);
}

PvDbSubDMeshData PvDbSubDMesh::smoothedMesh() const
{
    checkReadAccess();
    PvDbSubDFaceData faces;
    return displayMesh(faces);
}

PvGiAttributes PvDbSubDMesh::doSetAttributes(PvGiDrawableTraits* drawableTraits) const
{
    const PvGiAttributes attributes = PvDbEntity::doSetAttributes(drawableTraits);
    if (auto* traits = pvGiTraitsCast<PvGiSubEntityTraits>(drawableTraits))
        traits->setSectionable(true);
    return attributes;
}

void PvDbSubDMesh::warnOfLevelOnce(int passes) const
{
    // The meshes of a drawing that it told of, each once for a setting of its level.
    struct LevelsShown : PvWarnedOnce {};
    if (PvDbDatabase* drawing = database()) {
        const PvString name = pvDbObjectIdName(objectId());
        const bool isTooLarge = passes < std::min<int>(m_level, kPvDbSubDMaxSmoothingLevel);
        const PvString reason = isTooLarge ? pvFormat(u", as more would make more than %d faces",
                                                      static_cast<int>(kPvDbSubDMostSmoothedFaces))
                                           : PvString();
        const auto times = [](int count) { return count == 1 ? PvString(u"once") : pvFormat(u"%d times", count); };
        drawing->warning(
            pvFormat(u"The mesh %ls asks to be smoothed %ls: it is drawn smoothed %ls%ls", name, times(m_level),
                     times(passes), reason),
            {&drawing->feature<LevelsShown>(), name + pvFormat(u"|%d", static_cast<int>(m_levelSettings))});
    }
}

void PvDbSubDMesh::drawShaded(PvGiWorldDraw& draw) const
{
    PvDbSubDFaceData faces = faceData(draw.subEntityTraits());
    const PvDbSubDMeshData shown = m_level == 0 ? PvDbSubDMeshData{} : displayMesh(faces);
    const bool isControl = m_level == 0;
    PvGiFaceAttributes attributes;
    attributes.selectionMarkers = faces.markers;
    attributes.trueColors = faces.colors;
    attributes.materials = faces.materials;
    attributes.transparencies = faces.transparencies;
    const PvGiShell shell{.vertices = isControl ? m_vertices : shown.vertices,
                          .faceList = isControl ? m_faceList : shown.faceList,
                          .faceData = &attributes};
    draw.geometry().shell(shell);
}

/// Only the edges of the control mesh show, as curves through the smoothed surface.
void PvDbSubDMesh::drawWireframe(PvGiWorldDraw& draw) const
{
    PvGiSubEntityTraits& traits = draw.subEntityTraits();
    if (m_level == 0) {
        for (std::size_t e = 0; e < m_edges.size() / 2; ++e) {
            traits.setSelectionMarker(marker(Subentity::Edge, e));
            const PvGePoint3d ends[] = {m_vertices[static_cast<std::size_t>(m_edges[2 * e])],
                                        m_vertices[static_cast<std::size_t>(m_edges[2 * e + 1])]};
            draw.geometry().polyline(ends);
        }
        return;
    }
    PvDbSubDFaceData faces;
    const PvDbSubDMeshData shown = displayMesh(faces);
    for (std::size_t i = 0; i < shown.edges.size(); ++i) {
        if (shown.edges.ids[i] == 0)
            continue;
        traits.setSelectionMarker(shown.edges.ids[i]);
        const PvGePoint3d ends[] = {shown.vertices[static_cast<std::size_t>(shown.edges.vertices[2 * i])],
                                    shown.vertices[static_cast<std::size_t>(shown.edges.vertices[2 * i + 1])]};
        draw.geometry().polyline(ends);
    }
}
