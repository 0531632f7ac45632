#include "kernel/db/entities/meshes/PvDbPolygonMesh.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/entities/meshes/PvDbFace.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/runtime/PvWarningHold.h"

PV_DEFINE_CLASS(PvDbPolygonMesh, .name = u"AcDbPolygonMesh", .dxfName = u"POLYLINE", .appName = kCoreAppName,
                .dwgType = 30, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbPolygonMesh";

/// The meshes of a drawing that it told of as holding other vertices than their size gives room for.
struct ShortMeshesShown : PvWarnedOnce {};

} // namespace

void PvDbPolygonMesh::setSize(std::int16_t m, std::int16_t n)
{
    checkWriteAccess();
    m_size = {m, n};
}

void PvDbPolygonMesh::setSurfaceDensity(std::int16_t m, std::int16_t n)
{
    checkWriteAccess();
    m_density = {m, n};
}

/// The grid that is drawn: that of the fit vertices of a smoothed mesh when the file holds all of them, else that of
/// the vertices; closed sides repeat their first row or column, unless the fit vertices repeat it already. A list
/// shorter than its grid gives the rows it fills, and one shorter than a row gives a single row of the vertices that it
/// holds.
PvGiMesh PvDbPolygonMesh::collectGrid(PvArray<PvGePoint3d>& points, Shortfall* shortfall) const
{
    PvArray<PvGePoint3d> frame;
    PvArray<PvGePoint3d> fitted;
    for (const auto& vertex : vertices())
        (vertex->vertexType() == PvDbVertexType::SplineFit ? fitted : frame).push_back(vertex->position());

    const bool usesFit = polylineFlags().has(PvDbPolylineFlag::SplineFit) && m_density.m > 1 && m_density.n > 1 &&
                         fitted.size() == static_cast<std::size_t>(m_density.m) * static_cast<std::size_t>(m_density.n);
    const PvArray<PvGePoint3d>& source = usesFit ? fitted : frame;
    const auto statedRows = static_cast<std::size_t>(std::max<std::int16_t>(usesFit ? m_density.m : m_size.m, 0));
    const auto statedColumns = static_cast<std::size_t>(std::max<std::int16_t>(usesFit ? m_density.n : m_size.n, 0));
    if (shortfall) {
        *shortfall = source.size() < statedRows * statedColumns           ? Shortfall::Vertices
                     : !source.empty() && statedRows * statedColumns == 0 ? Shortfall::Size
                                                                          : Shortfall::None;
    }
    points.clear();
    if (statedRows > 0 && statedColumns > source.size() && !source.empty()) {
        points.assign(source.begin(), source.end());
        return {.rows = 1, .columns = static_cast<std::int32_t>(points.size()), .vertices = points};
    }
    const std::size_t columns = statedColumns;
    const std::size_t rows = columns == 0 ? 0 : std::min(statedRows, source.size() / columns);
    // A surface may be fitted with its last row or column on its first, which closes it already.
    const auto at = [&](std::size_t row, std::size_t column) { return source[row * columns + column]; };
    const auto lastRowIsFirst = [&] {
        for (std::size_t column = 0; column < columns; ++column) {
            if (!at(0, column).isEqualTo(at(rows - 1, column)))
                return false;
        }
        return true;
    };
    const auto lastColumnIsFirst = [&] {
        for (std::size_t row = 0; row < rows; ++row) {
            if (!at(row, 0).isEqualTo(at(row, columns - 1)))
                return false;
        }
        return true;
    };
    const bool closesRows = isMClosed() && rows > 1 && !(usesFit && lastRowIsFirst());
    const bool closesColumns = isNClosed() && columns > 1 && !(usesFit && lastColumnIsFirst());

    const std::size_t rowCount = rows + (closesRows ? 1 : 0);
    const std::size_t columnCount = columns + (closesColumns ? 1 : 0);
    points.reserve(rowCount * columnCount);
    for (std::size_t row = 0; row < rowCount; ++row) {
        for (std::size_t column = 0; column < columnCount; ++column)
            points.push_back(source[(row % rows) * columns + column % columns]);
    }
    return {.rows = static_cast<std::int32_t>(rowCount),
            .columns = static_cast<std::int32_t>(columnCount),
            .vertices = points};
}

bool PvDbPolygonMesh::doWorldDraw(PvGiWorldDraw& draw) const
{
    PvArray<PvGePoint3d> points;
    Shortfall shortfall = Shortfall::None;
    const PvGiMesh grid = collectGrid(points, &shortfall);
    if (shortfall != Shortfall::None)
        warnOf(shortfall);
    if (grid.rows > 1 && grid.columns > 1)
        draw.geometry().mesh(grid);
    else if (!points.empty())
        draw.geometry().polyline(points);
    return true;
}

void PvDbPolygonMesh::warnOf(Shortfall shortfall) const
{
    if (const PvDbDatabase* drawing = database()) {
        const PvString name = pvDbObjectIdName(objectId());
        const auto m = static_cast<int>(m_size.m), n = static_cast<int>(m_size.n);
        drawing->warning(
            shortfall == Shortfall::Vertices
                ? pvFormat(u"The polygon mesh %ls holds fewer vertices than its %d by %d: it draws those it holds",
                           name, m, n)
                : pvFormat(u"The polygon mesh %ls holds vertices but a size of %d by %d: it draws none", name, m, n),
            {&drawing->feature<ShortMeshesShown>(), name});
    }
}

PvResult PvDbPolygonMesh::doExplode(PvDbEntityPtrArray& pieces) const
{
    PvArray<PvGePoint3d> points;
    const PvGiMesh grid = collectGrid(points);
    const auto at = [&](std::int32_t row, std::int32_t column) {
        return points[static_cast<std::size_t>(row * grid.columns + column)];
    };
    for (std::int32_t row = 0; row + 1 < grid.rows; ++row) {
        for (std::int32_t column = 0; column + 1 < grid.columns; ++column) {
            const auto face = pvCreate<PvDbFace>();
            face->setVertexAt(0, at(row, column));
            face->setVertexAt(1, at(row, column + 1));
            face->setVertexAt(2, at(row + 1, column + 1));
            face->setVertexAt(3, at(row + 1, column));
            face->copyPropertiesFrom(*this, false);
            pieces.push_back(face);
        }
    }
    return PvResult::Ok;
}

void PvDbPolygonMesh::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    m_flags = PvDbPolylineFlags::fromBits(filer.readUInt16()).set(PvDbPolylineFlag::PolygonMesh);
    m_smoothing = static_cast<PvDbSmoothing>(filer.readInt16());
    m_size.m = filer.readInt16();
    m_size.n = filer.readInt16();
    m_density.m = filer.readInt16();
    m_density.n = filer.readInt16();
    m_entities.dwgInEntities(filer);
}

void PvDbPolygonMesh::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    filer.writeUInt16(m_flags.bits());
    filer.writeInt16(static_cast<std::int16_t>(m_smoothing));
    filer.writeInt16(m_size.m);
    filer.writeInt16(m_size.n);
    filer.writeInt16(m_density.m);
    filer.writeInt16(m_density.n);
    m_entities.dwgOutEntities(filer);
}

void PvDbPolygonMesh::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 10: filer.readPoint3d(); break;
        case 66: filer.readInt16(); break;
        case 70:
            m_flags = PvDbPolylineFlags::fromBits(filer.readUInt16())
                          .without({PvDbPolylineFlag::Polyline3d, PvDbPolylineFlag::PolyFaceMesh})
                          .set(PvDbPolylineFlag::PolygonMesh);
            break;
        case 71: m_size.m = filer.readInt16(); break;
        case 72: m_size.n = filer.readInt16(); break;
        case 73: m_density.m = filer.readInt16(); break;
        case 74: m_density.n = filer.readInt16(); break;
        case 75: m_smoothing = static_cast<PvDbSmoothing>(filer.readInt16()); break;
        default: readCommonDxfGroup(filer, code); break;
        }
    }
}

void PvDbPolygonMesh::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    writeMeshGroups(filer);
}

void PvDbPolygonMesh::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFieldsR12(filer);
    writeMeshGroups(filer);
}

void PvDbPolygonMesh::writeMeshGroups(PvDbDxfFiler& filer) const
{
    filer.writeInt16(66, 1);
    filer.writePoint3d(10, {});
    filer.writeInt16(70, static_cast<std::int16_t>(m_flags.bits()));
    filer.writeInt16(71, m_size.m);
    filer.writeInt16(72, m_size.n);
    filer.writeInt16Opt(73, m_density.m);
    filer.writeInt16Opt(74, m_density.n);
    filer.writeInt16Opt(75, static_cast<std::int16_t>(m_smoothing));
}
