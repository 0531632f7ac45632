#include "kernel/db/proxies/PvGrDataSaver.h"

#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/proxies/PvGrDataRecords.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/gi/PvGiClipBoundary.h"
#include "kernel/gi/PvGiDrawable.h"
#include "kernel/gi/PvGiPolyline.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/traits/PvGiMapper.h"
#include "kernel/runtime/text/PvCodePage.h"

#include <bit>
#include <cstring>
#include <limits>

namespace {

using PvGrDataRecords::Opcode;
namespace Block = PvGrDataRecords::Block;

/// A polyline's normal is recorded after R14; texts are wide from R2007 on; lightweight polylines have their own
/// record from R2004 on.
bool recordsPolylineNormals(DwgVersion version)
{
    return version > DwgVersion::R14;
}

bool recordsWideTexts(DwgVersion version)
{
    return version >= DwgVersion::R2007Beta;
}

bool recordsLightweightPolylines(DwgVersion version)
{
    return version >= DwgVersion::R2004Beta;
}

} // namespace

/// One record: its size and opcode, then its values, little-endian.
class PvGrDataSaver::Record
{
public:
    explicit Record(Opcode opcode)
    {
        int32(0);
        int32(static_cast<std::int32_t>(opcode));
    }

    template <class Value>
    void raw(const Value& value)
    {
        const std::size_t at = m_bytes.size();
        m_bytes.resize(at + sizeof(Value));
        std::memcpy(m_bytes.data() + at, &value, sizeof(Value));
    }
    void int32(std::int32_t value) { raw(value); }
    void boolean(bool value) { int32(value ? 1 : 0); }
    void real(double value) { raw(value); }
    void point(const PvGePoint3d& point)
    {
        real(point.x);
        real(point.y);
        real(point.z);
    }
    void vector(const PvGeVector3d& vector) { point(PvGePoint3d(vector.x, vector.y, vector.z)); }
    void point2d(const PvGePoint2d& point)
    {
        real(point.x);
        real(point.y);
    }
    void matrix(const PvGeMatrix3d& matrix)
    {
        for (const auto& row : matrix.entry) {
            for (const double value : row)
                real(value);
        }
    }
    void points(std::span<const PvGePoint3d> points)
    {
        for (const PvGePoint3d& at : points)
            point(at);
    }
    /// The bytes, then one to four zeros up to a multiple of four.
    void narrow(std::string_view text)
    {
        const std::size_t padded = (text.size() & ~std::size_t{3}) + 4;
        const std::size_t at = m_bytes.size();
        m_bytes.resize(at + padded, 0);
        std::memcpy(m_bytes.data() + at, text.data(), text.size());
    }
    /// The units, then two or four zero bytes up to a multiple of four.
    void wide(PvStringView text)
    {
        for (const char16_t unit : text)
            raw(unit);
        raw(char16_t{0});
        if (m_bytes.size() % 4 != 0)
            raw(char16_t{0});
    }
    /// Sixteen bits each, and one zero more for an odd count.
    void int16List(std::span<const std::int16_t> values)
    {
        for (const std::int16_t value : values)
            raw(value);
        if (values.size() % 2 != 0)
            raw(std::int16_t{0});
    }
    void bytes(std::span<const std::uint8_t> bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }

    /// With its size in its first word.
    std::span<const std::uint8_t> finished()
    {
        const auto size = static_cast<std::int32_t>(m_bytes.size());
        std::memcpy(m_bytes.data(), &size, sizeof size);
        return m_bytes;
    }

private:
    PvBinaryData m_bytes;
};

namespace {

/// Traits that no drawing gives, so that each one that a drawing sets differs from them.
PvGiSubEntityTraitsData unsetTraits()
{
    constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();
    PvGiSubEntityTraitsData traits;
    traits.color = PvCmEntityColor::fromRawWord(0);
    traits.lineTypeScale = kUnset;
    traits.thickness = kUnset;
    traits.lineWeight = static_cast<PvLineWeight>(std::numeric_limits<std::int32_t>::min());
    traits.fillType = static_cast<PvGiFillType>(std::numeric_limits<std::int32_t>::min());
    traits.plotStyleNameType = static_cast<PvGiPlotStyleNameType>(std::numeric_limits<std::int32_t>::min());
    return traits;
}

template <class Value>
bool differs(const Value& first, const Value& second)
{
    return !(first == second);
}

/// Bit for bit, so that the unset value equals itself.
template <>
bool differs(const double& first, const double& second)
{
    return std::bit_cast<std::uint64_t>(first) != std::bit_cast<std::uint64_t>(second);
}

} // namespace

PvGrDataSaver::PvGrDataSaver(PvDbDatabase* database, DwgVersion version)
    : m_database(database), m_version(version), m_written(unsetTraits())
{
    setTraitsData(m_written);
}

PvBinaryData PvGrDataSaver::finish() const
{
    PvBinaryData stream(2 * sizeof(std::int32_t), 0);
    const auto size = static_cast<std::int32_t>(stream.size() + m_records.size());
    std::memcpy(stream.data(), &size, sizeof size);
    std::memcpy(stream.data() + sizeof size, &m_recordCount, sizeof m_recordCount);
    stream.insert(stream.end(), m_records.begin(), m_records.end());
    return stream;
}

void PvGrDataSaver::add(const Record& record)
{
    const std::span<const std::uint8_t> bytes = const_cast<Record&>(record).finished();
    m_records.insert(m_records.end(), bytes.begin(), bytes.end());
    ++m_recordCount;
}

// Coordinates

PvGePoint3d PvGrDataSaver::place(const PvGePoint3d& point) const
{
    return recordedTransform() * point;
}

PvGeVector3d PvGrDataSaver::turn(const PvGeVector3d& vector) const
{
    return recordedTransform() * vector;
}

double PvGrDataSaver::scaled(double length) const
{
    return length * recordedTransform().scale();
}

PvArray<PvGePoint3d> PvGrDataSaver::placed(std::span<const PvGePoint3d> points) const
{
    PvArray<PvGePoint3d> result;
    result.reserve(points.size());
    for (const PvGePoint3d& point : points)
        result.push_back(place(point));
    return result;
}

// Traits

std::int32_t PvGrDataSaver::tablePosition(PvDbObjectId tableId, PvDbStub* record) const
{
    const auto table = tableId.openObject<PvDbSymbolTable>();
    if (!table || !record)
        return -1;
    const PvDbObjectIdArray ids = table->recordIds();
    const auto found = std::ranges::find(ids, PvDbObjectId(record));
    return found == ids.end() ? -1 : static_cast<std::int32_t>(found - ids.begin());
}

std::int32_t PvGrDataSaver::plotStylePosition(PvDbStub* plotStyle) const
{
    const auto dictionary = m_database && plotStyle
                                ? m_database->getPlotStyleNameDictionaryId().openObject<PvDbDictionary>()
                                : PvSmartPtr<PvDbDictionary>();
    if (!dictionary)
        return 0;
    std::int32_t position = 0;
    for (const auto& [name, id] : dictionary->entries()) {
        if (id == PvDbObjectId(plotStyle))
            return position;
        ++position;
    }
    return 0;
}

void PvGrDataSaver::writeTraits()
{
    const PvGiSubEntityTraitsData& now = traitsData();
    const PvGiSubEntityTraitsData& before = m_written;
    const auto changed = [&](auto member) { return differs(now.*member, before.*member); };

    if (now.color.colorIndex() != before.color.colorIndex()) {
        Record record(Opcode::Color);
        record.int32(now.color.colorIndex());
        add(record);
    }
    if (changed(&PvGiSubEntityTraitsData::color)) {
        Record record(Opcode::TrueColor);
        record.raw(now.color.color());
        add(record);
    }
    if (m_database && changed(&PvGiSubEntityTraitsData::layer)) {
        if (const std::int32_t position = tablePosition(m_database->getLayerTableId(), now.layer); position >= 0) {
            Record record(Opcode::Layer);
            record.int32(position);
            add(record);
        }
    }
    if (m_database && changed(&PvGiSubEntityTraitsData::lineType)) {
        if (const std::int32_t position = tablePosition(m_database->getLinetypeTableId(), now.lineType);
            position >= 0) {
            Record record(Opcode::Linetype);
            record.int32(position);
            add(record);
        }
    }
    if (changed(&PvGiSubEntityTraitsData::fillType)) {
        Record record(Opcode::FillType);
        record.int32(static_cast<std::int32_t>(now.fillType));
        add(record);
    }
    if (changed(&PvGiSubEntityTraitsData::lineWeight)) {
        Record record(Opcode::LineWeight);
        record.int32(static_cast<std::int32_t>(now.lineWeight));
        add(record);
    }
    if (changed(&PvGiSubEntityTraitsData::lineTypeScale)) {
        Record record(Opcode::LinetypeScale);
        record.real(now.lineTypeScale);
        add(record);
    }
    if (changed(&PvGiSubEntityTraitsData::thickness)) {
        Record record(Opcode::Thickness);
        record.real(scaled(now.thickness));
        add(record);
    }
    if (changed(&PvGiSubEntityTraitsData::plotStyleNameType) || changed(&PvGiSubEntityTraitsData::plotStyleNameId)) {
        Record record(Opcode::PlotStyle);
        record.int32(static_cast<std::int32_t>(now.plotStyleNameType));
        record.int32(plotStylePosition(now.plotStyleNameId));
        add(record);
    }
    if (m_database && now.material && changed(&PvGiSubEntityTraitsData::material)) {
        Record record(Opcode::Material);
        record.raw(PvDbObjectId(now.material).getHandle().value());
        add(record);
    }
    if (now.mapper && changed(&PvGiSubEntityTraitsData::mapper)) {
        Record record(Opcode::Mapper);
        record.int32(0);
        record.int32(0);
        record.int32(static_cast<std::int32_t>(now.mapper->projection));
        record.int32(static_cast<std::int32_t>(now.mapper->uTiling));
        record.int32(static_cast<std::int32_t>(now.mapper->autoTransform));
        record.int32(0);
        record.matrix(now.mapper->transform);
        add(record);
    }
    m_written = now;
}

void PvGrDataSaver::setSelectionMarker(PvGiMarker marker)
{
    Record record(Opcode::SelectionMarker);
    record.int32(static_cast<std::int32_t>(marker));
    add(record);
}

// Primitives

void PvGrDataSaver::setExtents(const PvGeExtents3d& extents)
{
    if (!extents.isValidExtents())
        return;
    PvGeExtents3d moved = extents;
    moved.transformBy(recordedTransform());
    Record record(Opcode::Extents);
    record.point(moved.minPoint());
    record.point(moved.maxPoint());
    add(record);
}

void PvGrDataSaver::polyline(std::span<const PvGePoint3d> points, const PvGeVector3d* normal, PvGiMarker)
{
    writeTraits();
    const bool withNormal = normal && recordsPolylineNormals(m_version);
    Record record(withNormal ? Opcode::PolylineWithNormal : Opcode::Polyline);
    record.int32(static_cast<std::int32_t>(points.size()));
    record.points(placed(points));
    if (withNormal)
        record.vector(turn(*normal).normal());
    add(record);
}

void PvGrDataSaver::polygon(std::span<const PvGePoint3d> points)
{
    writeTraits();
    Record record(Opcode::Polygon);
    record.int32(static_cast<std::int32_t>(points.size()));
    record.points(placed(points));
    add(record);
}

void PvGrDataSaver::worldLine(const PvGePoint3d& start, const PvGePoint3d& end)
{
    const PvGePoint3d line[] = {start, end};
    polyline(line, nullptr, kPvGiNoMarker);
}

void PvGrDataSaver::xline(const PvGePoint3d& first, const PvGePoint3d& second)
{
    writeTraits();
    Record record(Opcode::Xline);
    record.point(place(first));
    record.point(place(second));
    add(record);
}

void PvGrDataSaver::ray(const PvGePoint3d& base, const PvGePoint3d& through)
{
    writeTraits();
    Record record(Opcode::Ray);
    record.point(place(base));
    record.point(place(through));
    add(record);
}

void PvGrDataSaver::circle(const PvGePoint3d& center, double radius, const PvGeVector3d& normal)
{
    writeTraits();
    Record record(Opcode::Circle);
    record.point(place(center));
    record.real(scaled(radius));
    record.vector(turn(normal).normal());
    add(record);
}

void PvGrDataSaver::circle(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third)
{
    writeTraits();
    Record record(Opcode::CircleThroughPoints);
    record.point(place(first));
    record.point(place(second));
    record.point(place(third));
    add(record);
}

void PvGrDataSaver::circularArc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                                const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type)
{
    writeTraits();
    Record record(Opcode::CircularArc);
    record.point(place(center));
    record.real(scaled(radius));
    record.vector(turn(normal).normal());
    record.vector(turn(startVector));
    record.real(sweepAngle);
    record.int32(static_cast<std::int32_t>(type));
    add(record);
}

void PvGrDataSaver::circularArc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end,
                                PvGiArcType type)
{
    writeTraits();
    Record record(Opcode::CircularArcThroughPoints);
    record.point(place(start));
    record.point(place(through));
    record.point(place(end));
    record.int32(static_cast<std::int32_t>(type));
    add(record);
}

/// The stream has no ellipses: the arc goes as a polyline through its points, closed as its type asks.
void PvGrDataSaver::ellipArc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints, PvGiArcType type)
{
    PvArray<PvGePoint3d> points;
    arc.appendSamplePoints(arc.startAng(), arc.endAng(), 0.0, points);
    if (endPoints.size() == 2 && points.size() >= 2) {
        points.front() = endPoints[0];
        points.back() = endPoints[1];
    }
    if (points.size() >= 2 && type == PvGiArcType::Sector)
        points.push_back(arc.center());
    if (points.size() >= 2 && type != PvGiArcType::Simple)
        points.push_back(points.front());
    polyline(points, nullptr, kPvGiNoMarker);
}

/// Nor splines.
void PvGrDataSaver::nurbs(const PvGeNurbCurve3d& curve)
{
    PvArray<PvGePoint3d> points;
    curve.getSamplePoints(curve.getInterval(), 0.0, points);
    polyline(points, nullptr, kPvGiNoMarker);
}

void PvGrDataSaver::pline(const PvGiPolyline& polyline, std::size_t firstSegment, std::size_t segmentCount)
{
    const std::size_t total = polyline.segmentCount();
    const std::size_t end = segmentCount == 0 ? total : std::min(total, firstSegment + segmentCount);
    const auto* entity = pvCast<PvDbPolyline>(polyline.underlyingObject());
    const bool isWhole = firstSegment == 0 && end == total;
    if (!entity || !isWhole || !recordsLightweightPolylines(m_version)) {
        writePlineSegments(polyline, firstSegment, end);
        return;
    }
    // The fields as a file of R2004 keeps them, of a copy taken where the coordinates go.
    PvBinaryData fields;
    PvDwgStream writer;
    writer.setVersion(DwgVersion::R2004);
    writer.setDatabase(m_database);
    writer.attachForWriting(fields);
    entity->writeDwgGeometry(writer);
    if (!recordedTransform().isIdentity()) {
        const auto copy = pvCreate<PvDbPolyline>();
        PvDwgStream reader(fields);
        reader.setVersion(DwgVersion::R2004);
        reader.setDatabase(m_database);
        copy->readDwgGeometry(reader);
        copy->transformBy(recordedTransform());
        PvBinaryData moved;
        PvDwgStream again;
        again.setVersion(DwgVersion::R2004);
        again.setDatabase(m_database);
        again.attachForWriting(moved);
        copy->writeDwgGeometry(again);
        fields = std::move(moved);
    }
    writeTraits();
    Record record(Opcode::LightweightPolyline);
    record.int32(static_cast<std::int32_t>(fields.size()));
    record.bytes(fields);
    const std::uint8_t padding[PvGrDataRecords::kPolylinePadding] = {};
    record.bytes(padding);
    add(record);
}

/// Runs of lines as polylines, arcs as arcs, in the plane of the polyline.
void PvGrDataSaver::writePlineSegments(const PvGiPolyline& polyline, std::size_t first, std::size_t end)
{
    const PvGeVector3d normal = polyline.normal();
    PvArray<PvGePoint3d> run;
    const auto flush = [&] {
        if (run.size() >= 2)
            this->polyline(run, &normal, kPvGiNoMarker);
        run.clear();
    };
    for (std::size_t segment = first; segment < end; ++segment) {
        switch (polyline.segmentType(segment)) {
        case PvGiPolyline::SegmentType::Line: {
            const PvGePoint3d start = polyline.point3dAt(segment);
            if (run.empty())
                run.push_back(start);
            run.push_back(polyline.point3dAt(segment + 1 < polyline.vertexCount() ? segment + 1 : 0));
            break;
        }
        case PvGiPolyline::SegmentType::Arc: {
            flush();
            const PvGeCircArc3d arc = polyline.arc3dAt(segment);
            circularArc(arc.startPoint(), arc.evalPoint((arc.startAng() + arc.endAng()) / 2.0), arc.endPoint(),
                        PvGiArcType::Simple);
            break;
        }
        default: break;
        }
    }
    flush();
}

void PvGrDataSaver::writeLayerList(Record& record, std::span<PvDbStub* const> ids, PvDbObjectId tableId) const
{
    PvArray<std::int16_t> positions;
    positions.reserve(ids.size());
    for (PvDbStub* id : ids)
        positions.push_back(static_cast<std::int16_t>(std::max(tablePosition(tableId, id), 0)));
    record.int16List(positions);
}

void PvGrDataSaver::mesh(const PvGiMesh& mesh)
{
    writeMesh(&mesh, nullptr);
}

void PvGrDataSaver::shell(const PvGiShell& shell)
{
    writeMesh(nullptr, &shell);
}

/// The vertices, then the blocks of edge, face and vertex data that the primitive has.
void PvGrDataSaver::writeMesh(const PvGiMesh* mesh, const PvGiShell* shell)
{
    writeTraits();
    Record record(mesh ? Opcode::Mesh : Opcode::Shell);
    const std::span<const PvGePoint3d> vertices = mesh ? mesh->vertices : shell->vertices;
    if (mesh) {
        record.int32(mesh->rows);
        record.int32(mesh->columns);
    } else {
        record.int32(static_cast<std::int32_t>(vertices.size()));
    }
    record.points(placed(vertices));
    if (shell) {
        record.int32(static_cast<std::int32_t>(shell->faceList.size()));
        for (const std::int32_t entry : shell->faceList)
            record.int32(entry);
    }
    const PvDbObjectId layers = m_database ? m_database->getLayerTableId() : PvDbObjectId();
    const PvDbObjectId linetypes = m_database ? m_database->getLinetypeTableId() : PvDbObjectId();
    const auto colorList = [&](std::span<const std::uint16_t> colors) {
        PvArray<std::int16_t> values;
        for (const std::uint16_t color : colors)
            values.push_back(static_cast<std::int16_t>(color));
        record.int16List(values);
    };

    const PvGiEdgeAttributes* edges = mesh ? mesh->edgeData : shell->edgeData;
    std::int32_t edgeFlags = 0;
    if (edges) {
        edgeFlags |= edges->colors.empty() ? 0 : Block::Colors;
        edgeFlags |= edges->layers.empty() || !m_database ? 0 : Block::Layers;
        edgeFlags |= edges->linetypes.empty() || !m_database ? 0 : Block::Linetypes;
        edgeFlags |= edges->selectionMarkers.empty() ? 0 : Block::Markers;
        edgeFlags |= edges->visibility.empty() ? 0 : Block::Visibilities;
    }
    record.int32(edgeFlags);
    if (edgeFlags & Block::Colors)
        colorList(edges->colors);
    if (edgeFlags & Block::Layers)
        writeLayerList(record, edges->layers, layers);
    if (edgeFlags & Block::Linetypes)
        writeLayerList(record, edges->linetypes, linetypes);
    if (edgeFlags & Block::Markers) {
        for (const PvGiMarker marker : edges->selectionMarkers)
            record.int32(static_cast<std::int32_t>(marker));
    }
    if (edgeFlags & Block::Visibilities) {
        // The sides between a solid's facets are filed as the edges of visibility 2 that they are.
        for (const PvGiVisibility visibility : edges->visibility)
            record.int32(static_cast<std::int32_t>(visibility == PvGiVisibility::FacetSide ? PvGiVisibility::Silhouette
                                                                                           : visibility));
    }

    const PvGiFaceAttributes* faces = mesh ? mesh->faceData : shell->faceData;
    std::int32_t faceFlags = 0;
    if (faces) {
        faceFlags |= faces->colors.empty() ? 0 : Block::Colors;
        faceFlags |= faces->layers.empty() || !m_database ? 0 : Block::Layers;
        faceFlags |= faces->selectionMarkers.empty() ? 0 : Block::Markers;
        faceFlags |= faces->normals.empty() ? 0 : Block::Normals;
        faceFlags |= faces->visibility.empty() ? 0 : Block::Visibilities;
    }
    record.int32(faceFlags);
    if (faceFlags & Block::Colors)
        colorList(faces->colors);
    if (faceFlags & Block::Layers)
        writeLayerList(record, faces->layers, layers);
    if (faceFlags & Block::Markers) {
        for (const PvGiMarker marker : faces->selectionMarkers)
            record.int32(static_cast<std::int32_t>(marker));
    }
    if (faceFlags & Block::Normals) {
        for (const PvGeVector3d& normal : faces->normals)
            record.vector(turn(normal).normal());
    }
    if (faceFlags & Block::Visibilities) {
        for (const PvGiVisibility visibility : faces->visibility)
            record.int32(static_cast<std::int32_t>(visibility));
    }

    const PvGiVertexAttributes* vertexData = mesh ? mesh->vertexData : shell->vertexData;
    std::int32_t vertexFlags = 0;
    if (vertexData) {
        vertexFlags |= vertexData->normals.empty() ? 0 : Block::Normals;
        vertexFlags |= vertexData->orientation == PvGiOrientation::None ? 0 : Block::Orientation;
    }
    record.int32(vertexFlags);
    if (vertexFlags & Block::Normals) {
        for (const PvGeVector3d& normal : vertexData->normals)
            record.vector(turn(normal).normal());
    }
    if (vertexFlags & Block::Orientation)
        record.int32(static_cast<std::int32_t>(vertexData->orientation));
    add(record);
}

void PvGrDataSaver::text(const PvGePoint3d& position, const PvGeVector3d& normal, const PvGeVector3d& direction,
                         double height, double widthFactor, double obliquingAngle, PvStringView characters)
{
    writeTraits();
    const bool isWide = recordsWideTexts(m_version);
    Record record(isWide ? Opcode::WideText : Opcode::Text);
    record.point(place(position));
    record.vector(turn(normal).normal());
    record.vector(turn(direction).normal());
    record.real(scaled(height));
    record.real(widthFactor);
    record.real(obliquingAngle);
    if (isWide)
        record.wide(characters);
    else
        record.narrow(pvWideToNarrow(PvCodePageIndex::Current, characters));
    add(record);
}

/// Narrow texts count their bytes, wide ones twice their units. Before R2007 a style that has a typeface names it
/// where the font file goes, unless its font is a shape file.
void PvGrDataSaver::text(const PvGePoint3d& position, const PvGeVector3d& normal, const PvGeVector3d& direction,
                         PvStringView characters, bool raw, const PvGiTextStyle& style)
{
    writeTraits();
    const bool isWide = recordsWideTexts(m_version);
    Record record(isWide ? Opcode::WideStyledText : Opcode::StyledText);
    record.point(place(position));
    record.vector(turn(normal).normal());
    record.vector(turn(direction).normal());
    const std::string narrowText = isWide ? std::string() : pvWideToNarrow(PvCodePageIndex::Current, characters);
    if (isWide) {
        record.wide(characters);
        record.int32(static_cast<std::int32_t>(2 * characters.size()));
    } else {
        record.narrow(narrowText);
        record.int32(static_cast<std::int32_t>(narrowText.size()));
    }
    record.boolean(raw);
    record.real(scaled(style.textSize()));
    record.real(style.xScale());
    record.real(style.obliquingAngle());
    record.real(style.trackingPercent());
    record.boolean(style.isBackward());
    record.boolean(style.isUpsideDown());
    record.boolean(style.isVertical());
    record.boolean(style.isUnderlined());
    record.boolean(style.isOverlined());
    const PvTtfDescriptor& font = style.descriptor();
    if (isWide) {
        record.boolean(font.isBold());
        record.boolean(font.isItalic());
        record.int32(font.charset());
        record.int32(font.pitchAndFamily());
        record.wide(font.typeface);
        record.wide(style.fileName());
        record.wide(style.bigFontFileName());
    } else {
        const PvString& fontName = font.typeface.isEmpty() || style.isShxFont() ? style.fileName() : font.typeface;
        record.narrow(pvWideToNarrow(PvCodePageIndex::Current, fontName));
        record.narrow(pvWideToNarrow(PvCodePageIndex::Current, style.bigFontFileName()));
    }
    add(record);
}

/// What another drawable draws within this one, with the traits that it sets for itself.
void PvGrDataSaver::draw(const PvGiDrawable& drawable)
{
    const PvGiTraitsScope restored(*this);
    if (!drawable.setAttributes(this).has(PvGiAttribute::Invisible) && !drawable.worldDraw(*this))
        drawable.viewportDraw(*this);
}

// Transforms and clips

void PvGrDataSaver::pushModelTransform(const PvGeMatrix3d& transform)
{
    if (const std::optional<PvGeMatrix3d> pushed = transformToPush(transform)) {
        Record record(Opcode::PushModelTransform);
        record.matrix(*pushed);
        add(record);
    }
}

void PvGrDataSaver::popModelTransform()
{
    if (popsTransform())
        add(Record(Opcode::PopModelTransform));
}

/// The flags go front clip, draw boundary, the two distances, back clip. Taken where the coordinates go, the
/// boundary keeps its clip space and follows them from there. The record has no room for the loops that a boundary
/// draws in place of the points it clips by, as an inverted clip draws its own boundary and not its keyhole: they are
/// recorded as the lines that the boundary draws, before it, and the boundary as one that draws none.
void PvGrDataSaver::pushClipBoundary(const PvGiClipBoundary& boundary)
{
    const bool drawsOutline = boundary.drawBoundary && !boundary.outline.empty();
    if (drawsOutline) {
        const PvGeMatrix3d toModel = boundary.clipToModel();
        PvGiGeometry& geometry = *this;
        for (const PvArray<PvGePoint2d>& loop : boundary.outline)
            geometry.polyline(pvGiClosedOutline(loop, toModel));
    }
    Record record(Opcode::PushClipBoundary);
    record.vector(turn(boundary.normal).normal());
    record.point(place(boundary.point));
    record.int32(static_cast<std::int32_t>(boundary.points.size()));
    for (const PvGePoint2d& point : boundary.points)
        record.point2d(point);
    record.matrix(boundary.toClipSpace);
    record.matrix(recordedTransform() * boundary.inverseBlockTransform);
    record.boolean(boundary.clipsFront);
    record.boolean(boundary.drawBoundary && !drawsOutline);
    record.real(boundary.frontClipZ);
    record.real(boundary.backClipZ);
    record.boolean(boundary.clipsBack);
    add(record);
}

void PvGrDataSaver::popClipBoundary()
{
    add(Record(Opcode::PopClipBoundary));
}

// The transforming recorders

PvGrDataTransformer::PvGrDataTransformer(PvDbDatabase* database, DwgVersion version, const PvGeMatrix3d& matrix)
    : PvGrDataSaver(database, version), m_matrix(matrix), m_inverse(matrix.inverse())
{}

/// What lies within the transform is recorded already taken by the matrix: the pushed transform undoes the matrix
/// first, so that it applies where it applied before.
std::optional<PvGeMatrix3d> PvGrDataTransformer::transformToPush(const PvGeMatrix3d& transform)
{
    return m_matrix * transform * m_inverse;
}

PvGrDataSaverR14::PvGrDataSaverR14(PvDbDatabase* database, DwgVersion version, const PvGeMatrix3d& matrix)
    : PvGrDataTransformer(database, version, matrix), m_current(matrix)
{}

std::optional<PvGeMatrix3d> PvGrDataSaverR14::transformToPush(const PvGeMatrix3d& transform)
{
    m_stack.push_back(m_current);
    m_current = m_current * transform;
    return std::nullopt;
}

bool PvGrDataSaverR14::popsTransform()
{
    if (!m_stack.empty()) {
        m_current = m_stack.back();
        m_stack.pop_back();
    }
    return false;
}

std::unique_ptr<PvGrDataSaver> pvDbProxyGraphicsRecorder(PvDbDatabase& database, const PvGeMatrix3d& matrix)
{
    const DwgVersion version = database.originalFileVersion();
    if (version < DwgVersion::R2000Beta)
        return std::make_unique<PvGrDataSaverR14>(&database, version, matrix);
    return std::make_unique<PvGrDataTransformer>(&database, version, matrix);
}
