#include "kernel/db/proxies/PvDbProxyGraphics.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/proxies/PvGrDataRecords.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeKeepsAxes.h"
#include "kernel/gi/PvGiClipBoundary.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/gi/conveyor/PvGiConveyorContext.h"
#include "kernel/gi/conveyor/PvGiExtCalc.h"
#include "kernel/gi/traits/PvGiMapper.h"
#include "kernel/gi/traits/PvGiSubEntityTraits.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/text/PvCodePage.h"

#include <bit>
#include <cstring>

namespace {

using PvGrDataRecords::Opcode;
namespace Block = PvGrDataRecords::Block;

/// Colour-method bytes of a true colour record.
constexpr std::uint8_t kByLayer = 0xC0;
constexpr std::uint8_t kByBlock = 0xC1;
constexpr std::uint8_t kByColor = 0xC2;
constexpr std::uint8_t kByAci = 0xC3;
constexpr std::uint8_t kNone = 0xC5;

constexpr std::int32_t kLinetypeIndexMask = 0x7FFF;
constexpr std::size_t kMatrixSize = 16;

/// Whether a view measures what is drawn here to fit itself, along axes turned from those of a box declared here:
/// turned, the box reaches beyond what it holds, as a circle's in a plan twisted by 45 degrees left 29% of the picture
/// empty each way.
bool measuresTurnedFrom(const PvGiWorldGeometry& geometry)
{
    return geometry.measuresForFit() && !pvGeKeepsAxes(geometry.getModelToExtentsTransform());
}

/// Measures what an entity draws, passing over the boxes that it declares.
class DrawnExtCalc : public PvGiExtCalc
{
public:
    void setExtents(const PvGeExtents3d&) override {}
};

/// Whether what the entity's graphics draw reaches as far as the box that they declare, in its own coordinates, to a
/// rounding: the box then tells nothing that the view does not measure better from what is drawn.
bool drawnReachesAcross(const PvDbEntity& entity, const PvGeExtents3d& declared)
{
    PvGiContextForDbDatabase context(entity.database());
    DrawnExtCalc calculator;
    calculator.setGiContext(&context);
    calculator.draw(entity);
    const std::optional<PvGeExtents3d> drawn = calculator.getExtents();
    if (!drawn)
        return false;
    constexpr double kRounding = 1e-9;
    const PvGeVector3d reach = (declared.maxPoint() - declared.minPoint()) * kRounding;
    const PvGeExtents3d widened(drawn->minPoint() - reach, drawn->maxPoint() + reach);
    return widened.contains(declared);
}

/// Zero, denormals, infinities and NaNs all come back as +0.
double sanitized(double value)
{
    constexpr std::uint64_t kExponentMask = 0x7FF0000000000000;
    const std::uint64_t exponent = std::bit_cast<std::uint64_t>(value) & kExponentMask;
    return exponent == 0 || exponent == kExponentMask ? 0.0 : value;
}

/// The record at a position of a table, as the recording program counted them; null where there is none. The table's
/// records are listed on the first call, since a mesh asks for one by each of its edges and faces.
PvDbStub* recordAt(std::optional<PvDbObjectIdArray>& records, PvDbObjectId tableId, std::int64_t position)
{
    if (!records) {
        const auto table = tableId.openObject<PvDbSymbolTable>();
        records = table ? table->recordIds() : PvDbObjectIdArray();
    }
    if (position < 0 || static_cast<std::uint64_t>(position) >= records->size())
        return nullptr;
    PvDbStub* stub = (*records)[static_cast<std::size_t>(position)].stub();
    return stub ? stub->resolved() : nullptr;
}

/// An edge's visibility from the low byte of its word: one that names neither a hidden edge nor one of visibility 2
/// is visible.
PvGiVisibility edgeVisibilityOf(std::int32_t word)
{
    constexpr std::int32_t kByte = 0xFF;
    switch (static_cast<PvGiVisibility>(word & kByte)) {
    case PvGiVisibility::Invisible: return PvGiVisibility::Invisible;
    case PvGiVisibility::Silhouette: return PvGiVisibility::Silhouette;
    default: return PvGiVisibility::Visible;
    }
}

} // namespace

/// Reads within the stream, checking each read against the bytes that remain before the limit: the end of the record
/// being played, so that a record whose values run past its size reads none of the next record's bytes as its own.
class PvDbProxyGraphics::Reader
{
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : m_bytes(bytes), m_limit(bytes.size()) {}

    std::size_t position() const { return m_position; }
    std::size_t size() const { return m_bytes.size(); }
    bool atEnd() const { return m_position >= m_bytes.size(); }
    void seek(std::size_t position) { m_position = position; }

    /// Reads stop at `end`, or at the end of the stream if that comes first, until the next limit.
    void limitTo(std::size_t end)
    {
        m_limit = std::min(end, m_bytes.size());
        m_overran = false;
    }
    std::size_t remaining() const { return m_limit - std::min(m_position, m_limit); }
    /// Whether a read since the limit was set asked for more than it leaves.
    bool overran() const { return m_overran; }

    std::span<const std::uint8_t> take(std::size_t count)
    {
        if (count > remaining()) {
            m_overran = true;
            throw PvError(PvResult::UnexpectedEndOfFile);
        }
        const std::span<const std::uint8_t> taken = m_bytes.subspan(m_position, count);
        m_position += count;
        return taken;
    }

    template <class Value>
    Value raw()
    {
        Value value;
        std::memcpy(&value, take(sizeof(Value)).data(), sizeof(Value));
        return value;
    }

    std::int32_t int32() { return raw<std::int32_t>(); }
    bool boolean() { return int32() != 0; }
    /// An arc's closure: of another value the drawing would measure an arc that it does not draw.
    PvGiArcType arcType()
    {
        const std::int32_t value = int32();
        if (value < static_cast<std::int32_t>(PvGiArcType::Simple) ||
            value > static_cast<std::int32_t>(PvGiArcType::Chord))
            throw PvError(PvResult::InvalidInput);
        return static_cast<PvGiArcType>(value);
    }
    double real() { return sanitized(raw<double>()); }
    PvGePoint3d point()
    {
        const double x = real();
        const double y = real();
        return {x, y, real()};
    }
    PvGeVector3d vector() { return point().asVector(); }
    PvGePoint2d point2d()
    {
        const double x = real();
        return {x, real()};
    }
    PvGeMatrix3d matrix()
    {
        PvGeMatrix3d matrix;
        for (std::size_t i = 0; i < kMatrixSize; ++i)
            matrix.entry[i / 4][i % 4] = real();
        return matrix;
    }
    /// A count of items of at least `itemSize` bytes, refused if that many cannot be there.
    std::size_t count(std::size_t itemSize)
    {
        const std::int32_t value = int32();
        if (value < 0 || static_cast<std::size_t>(value) > remaining() / std::max<std::size_t>(itemSize, 1))
            throw PvError(PvResult::InvalidInput);
        return static_cast<std::size_t>(value);
    }
    PvArray<PvGePoint3d> points(std::size_t count)
    {
        PvArray<PvGePoint3d> points;
        points.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            points.push_back(point());
        return points;
    }

    /// Eight-bit characters, then zeros up to the next multiple of four, at least one.
    std::string_view narrow()
    {
        const auto* begin = reinterpret_cast<const char*>(m_bytes.data()) + m_position;
        const std::size_t length = strnlen(begin, remaining());
        take((length & ~std::size_t{3}) + 4);
        return {begin, length};
    }

    /// Sixteen-bit units, then zeros up to the next multiple of four, at least two bytes.
    PvString wide()
    {
        PvString text;
        for (;;) {
            const auto unit = raw<char16_t>();
            if (unit == 0)
                break;
            text += unit;
        }
        if ((m_position % 4) != 0)
            take(4 - m_position % 4);
        return text;
    }

    /// Sixteen-bit values, padded to a whole number of 32-bit words.
    PvArray<std::int16_t> int16List(std::size_t count)
    {
        PvArray<std::int16_t> values;
        values.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            values.push_back(raw<std::int16_t>());
        if (count % 2 != 0)
            raw<std::int16_t>();
        return values;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
    std::size_t m_limit;
    bool m_overran = false;
};

PvDbProxyGraphics::PvDbProxyGraphics(std::span<const std::uint8_t> bytes, PvDbDatabase* database)
    : m_bytes(bytes), m_database(database)
{}

void PvDbProxyGraphics::play(PvGiWorldDraw& draw)
{
    m_isDamaged = false;
    m_heldBackExtents.reset();
    m_pushedTransforms = 0;
    m_pushedClips = 0;
    m_layers.reset();
    m_linetypes.reset();
    m_plotStyles.reset();
    Reader reader(m_bytes);
    try {
        if (!reader.atEnd()) {
            reader.int32(); // The total size and the number of records, which the records themselves tell.
            reader.int32();
        }
        while (!reader.atEnd()) {
            const std::size_t start = reader.position();
            const std::int32_t size = reader.int32();
            const std::int32_t opcode = reader.int32();
            if (size < 8)
                throw PvError(PvResult::InvalidInput);
            const std::size_t end = start + static_cast<std::size_t>(size);
            reader.limitTo(end);
            bool isKnown = true;
            try {
                isKnown = playRecord(opcode, reader, draw);
            } catch (const PvError&) {
                m_isDamaged = true;
            }
            if (isKnown && reader.position() != end)
                m_isDamaged = true;
            // A record whose values run past its size says nothing sure of where the next one begins.
            if (reader.overran() || end > reader.size())
                throw PvError(PvResult::InvalidInput);
            reader.limitTo(reader.size());
            reader.seek(end);
        }
    } catch (const PvError&) {
        m_isDamaged = true;
    }
    for (; m_pushedClips > 0; --m_pushedClips)
        draw.geometry().popClipBoundary();
    for (; m_pushedTransforms > 0; --m_pushedTransforms)
        draw.geometry().popModelTransform();
}

bool PvDbProxyGraphics::playRecord(std::int32_t opcode, Reader& reader, PvGiWorldDraw& draw)
{
    PvGiWorldGeometry& geometry = draw.geometry();
    PvGiSubEntityTraits& traits = draw.subEntityTraits();
    switch (static_cast<Opcode>(opcode)) {
    case Opcode::Extents: {
        const PvGePoint3d first = reader.point();
        PvGeExtents3d extents;
        extents.comparingSet(first, reader.point());
        if (m_pushedTransforms == 0 && measuresTurnedFrom(geometry))
            m_heldBackExtents = extents;
        else
            geometry.setExtents(extents);
        break;
    }
    case Opcode::Circle: {
        const PvGePoint3d center = reader.point();
        const double radius = reader.real();
        const PvGeVector3d normal = reader.vector();
        if (!normal.isZeroLength())
            geometry.circle(center, radius, normal);
        break;
    }
    case Opcode::CircleThroughPoints: {
        const PvGePoint3d first = reader.point();
        const PvGePoint3d second = reader.point();
        geometry.circle(first, second, reader.point());
        break;
    }
    case Opcode::CircularArc: {
        const PvGePoint3d center = reader.point();
        const double radius = reader.real();
        const PvGeVector3d normal = reader.vector();
        const PvGeVector3d start = reader.vector();
        const double sweep = reader.real();
        geometry.circularArc(center, radius, normal, start, sweep, reader.arcType());
        break;
    }
    case Opcode::CircularArcThroughPoints: {
        const PvGePoint3d first = reader.point();
        const PvGePoint3d second = reader.point();
        const PvGePoint3d third = reader.point();
        geometry.circularArc(first, second, third, reader.arcType());
        break;
    }
    case Opcode::Polyline:
    case Opcode::PolylineWithNormal: {
        const PvArray<PvGePoint3d> points = reader.points(reader.count(24));
        if (static_cast<Opcode>(opcode) == Opcode::PolylineWithNormal) {
            const PvGeVector3d normal = reader.vector();
            geometry.polyline(points, &normal);
        } else {
            geometry.polyline(points);
        }
        break;
    }
    case Opcode::Polygon: geometry.polygon(reader.points(reader.count(24))); break;
    case Opcode::Mesh: playMesh(reader, draw, false); break;
    case Opcode::Shell: playMesh(reader, draw, true); break;
    case Opcode::Text: playText(reader, draw, false); break;
    case Opcode::WideText: playText(reader, draw, true); break;
    case Opcode::StyledText: playStyledText(reader, draw, false); break;
    case Opcode::WideStyledText: playStyledText(reader, draw, true); break;
    case Opcode::Xline: {
        const PvGePoint3d first = reader.point();
        geometry.xline(first, reader.point());
        break;
    }
    case Opcode::Ray: {
        const PvGePoint3d base = reader.point();
        geometry.ray(base, reader.point());
        break;
    }
    case Opcode::Color: traits.setColor(static_cast<std::uint16_t>(reader.int32() & 0xFFFF)); break;
    case Opcode::Layer:
        if (PvDbStub* layer = layerAt(reader.int32()))
            traits.setLayer(layer);
        break;
    case Opcode::Linetype: traits.setLineType(linetypeAt(reader.int32() & kLinetypeIndexMask)); break;
    case Opcode::SelectionMarker: traits.setSelectionMarker(reader.int32()); break;
    case Opcode::FillType: traits.setFillType(static_cast<PvGiFillType>(reader.int32())); break;
    case Opcode::TrueColor: playTrueColor(reader, draw); break;
    case Opcode::LineWeight: traits.setLineWeight(static_cast<PvLineWeight>(reader.int32())); break;
    case Opcode::LinetypeScale: traits.setLineTypeScale(reader.real()); break;
    case Opcode::Thickness: traits.setThickness(reader.real()); break;
    case Opcode::PlotStyle: {
        const auto type = static_cast<PvGiPlotStyleNameType>(reader.int32());
        traits.setPlotStyleName(type, plotStyleAt(reader.int32()));
        break;
    }
    case Opcode::PushClipBoundary: playClipBoundary(reader, draw); break;
    case Opcode::PopClipBoundary:
        if (m_pushedClips > 0) {
            geometry.popClipBoundary();
            --m_pushedClips;
        }
        break;
    case Opcode::PushModelTransform:
        geometry.pushModelTransform(reader.matrix());
        ++m_pushedTransforms;
        break;
    case Opcode::PushNormalTransform:
        geometry.pushModelTransform(PvGeMatrix3d::planeToWorld(reader.vector()));
        ++m_pushedTransforms;
        break;
    case Opcode::PopModelTransform:
        if (m_pushedTransforms > 0) {
            geometry.popModelTransform();
            --m_pushedTransforms;
        }
        break;
    case Opcode::LightweightPolyline: playLightweightPolyline(reader, draw); break;
    case Opcode::Material:
        if (m_database)
            traits.setMaterial(m_database->getObjectId(PvDbHandle(reader.raw<std::uint64_t>())).stub());
        break;
    case Opcode::Mapper: {
        reader.int32();
        reader.int32();
        PvGiMapper mapper;
        mapper.projection = static_cast<PvGiMapper::Projection>(reader.int32());
        mapper.uTiling = mapper.vTiling = static_cast<PvGiMapper::Tiling>(reader.int32());
        mapper.autoTransform = static_cast<PvGiMapper::AutoTransform>(reader.int32());
        reader.int32();
        mapper.transform = reader.matrix();
        traits.setMapper(&mapper);
        break;
    }
    default: return false; // Records of no meaning here, or of a later kind, are passed over by their size.
    }
    return true;
}

PvDbStub* PvDbProxyGraphics::layerAt(std::int64_t position)
{
    return m_database ? recordAt(m_layers, m_database->getLayerTableId(), position) : nullptr;
}

PvDbStub* PvDbProxyGraphics::linetypeAt(std::int64_t position)
{
    return m_database ? recordAt(m_linetypes, m_database->getLinetypeTableId(), position) : nullptr;
}

/// The recorders count the entries of the dictionary in the order of their names.
PvDbStub* PvDbProxyGraphics::plotStyleAt(std::int64_t position)
{
    if (!m_database)
        return nullptr;
    if (!m_plotStyles) {
        m_plotStyles.emplace();
        if (const auto dictionary = m_database->getPlotStyleNameDictionaryId().openObject<PvDbDictionary>()) {
            for (const auto& [name, id] : dictionary->entries())
                m_plotStyles->push_back(id);
        }
    }
    if (position < 0 || static_cast<std::uint64_t>(position) >= m_plotStyles->size())
        return nullptr;
    return (*m_plotStyles)[static_cast<std::size_t>(position)].stub();
}

/// A mesh has rows × columns vertices; a shell a face list of loops, each a count and that many indices. Indices
/// beyond the vertices refuse the record before anything is drawn.
void PvDbProxyGraphics::playMesh(Reader& reader, PvGiWorldDraw& draw, bool isShell)
{
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    PvArray<PvGePoint3d> vertices;
    PvArray<std::int32_t> faceList;
    std::size_t edgeCount = 0;
    std::size_t faceCount = 0;
    if (isShell) {
        vertices = reader.points(reader.count(24));
        const std::size_t listSize = reader.count(4);
        faceList.reserve(listSize);
        for (std::size_t i = 0; i < listSize; ++i)
            faceList.push_back(reader.int32());
        for (std::size_t i = 0; i < faceList.size();) {
            const std::int32_t loopSize = faceList[i];
            const std::size_t corners = static_cast<std::size_t>(std::abs(static_cast<std::int64_t>(loopSize)));
            if (corners > faceList.size() - i - 1)
                throw PvError(PvResult::InvalidInput);
            for (std::size_t k = 1; k <= corners; ++k) {
                const std::int32_t index = faceList[i + k];
                if (index < 0 || static_cast<std::size_t>(index) >= vertices.size())
                    throw PvError(PvResult::InvalidIndex);
            }
            faceCount += loopSize > 0 ? 1 : 0;
            edgeCount += corners;
            i += corners + 1;
        }
    } else {
        rows = reader.int32();
        columns = reader.int32();
        if (rows < 0 || columns < 0 ||
            static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columns) > reader.remaining() / 24)
            throw PvError(PvResult::InvalidInput);
        vertices = reader.points(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
        if (rows > 0 && columns > 0) {
            edgeCount = static_cast<std::size_t>(rows * (columns - 1) + columns * (rows - 1));
            faceCount = static_cast<std::size_t>((rows - 1) * (columns - 1));
        }
    }

    // A record that ends before a flag word, at the stream's end or before the next record, has none of its blocks.
    const auto flags = [&reader] { return reader.remaining() == 0 ? 0 : reader.int32(); };
    const auto stubsOf = [](const PvArray<std::int16_t>& positions, auto recordAtPosition, PvDbStub* missing) {
        PvArray<PvDbStub*> stubs;
        stubs.reserve(positions.size());
        for (const std::int16_t position : positions) {
            PvDbStub* stub = recordAtPosition(position);
            stubs.push_back(stub ? stub : missing);
        }
        return stubs;
    };
    const auto layers = [this](std::int64_t position) { return layerAt(position); };
    const auto linetypes = [this](std::int64_t position) { return linetypeAt(position); };
    // A position that names no record puts a mesh's edge or face on layer "0" with the linetype ByLayer, and leaves a
    // shell's without either.
    PvDbStub* const layerZero = isShell ? nullptr : layerAt(0);
    PvDbStub* const byLayer = isShell || !m_database ? nullptr : m_database->getLinetypeByLayerId().stub();

    // Edges.
    PvArray<std::uint16_t> edgeColors;
    PvArray<PvDbStub*> edgeLayers;
    PvArray<PvDbStub*> edgeLinetypes;
    PvArray<PvGiMarker> edgeMarkers;
    PvArray<PvGiVisibility> edgeVisibility;
    const std::int32_t edgeFlags = flags();
    if (edgeFlags & Block::Colors) {
        for (const std::int16_t color : reader.int16List(edgeCount))
            edgeColors.push_back(static_cast<std::uint16_t>(color));
    }
    if (edgeFlags & Block::Layers)
        edgeLayers = stubsOf(reader.int16List(edgeCount), layers, layerZero);
    if (edgeFlags & Block::Linetypes)
        edgeLinetypes = stubsOf(reader.int16List(edgeCount), linetypes, byLayer);
    if (edgeFlags & Block::Markers) {
        for (std::size_t i = 0; i < edgeCount; ++i)
            edgeMarkers.push_back(reader.int32());
    }
    if (edgeFlags & Block::Visibilities) {
        for (std::size_t i = 0; i < edgeCount; ++i)
            edgeVisibility.push_back(edgeVisibilityOf(reader.int32()));
    }

    // Faces.
    PvArray<std::uint16_t> faceColors;
    PvArray<PvDbStub*> faceLayers;
    PvArray<PvGiMarker> faceMarkers;
    PvArray<PvGeVector3d> faceNormals;
    PvArray<PvGiVisibility> faceVisibility;
    const std::int32_t faceFlags = flags();
    if (faceFlags & Block::Colors) {
        for (const std::int16_t color : reader.int16List(faceCount))
            faceColors.push_back(static_cast<std::uint16_t>(color));
    }
    if (faceFlags & Block::Layers)
        faceLayers = stubsOf(reader.int16List(faceCount), layers, layerZero);
    if (faceFlags & Block::Markers) {
        for (std::size_t i = 0; i < faceCount; ++i)
            faceMarkers.push_back(reader.int32());
    }
    if (faceFlags & Block::Normals) {
        for (std::size_t i = 0; i < faceCount; ++i)
            faceNormals.push_back(reader.vector());
    }
    if (faceFlags & Block::Visibilities) {
        for (std::size_t i = 0; i < faceCount; ++i)
            faceVisibility.push_back(static_cast<PvGiVisibility>(reader.int32() & 0xFF));
    }

    // Vertices.
    PvArray<PvGeVector3d> vertexNormals;
    PvGiOrientation orientation = PvGiOrientation::None;
    const std::int32_t vertexFlags = flags();
    if (vertexFlags & Block::Normals) {
        for (std::size_t i = 0; i < vertices.size(); ++i)
            vertexNormals.push_back(reader.vector());
    }
    if (vertexFlags & Block::Orientation)
        orientation = static_cast<PvGiOrientation>(reader.int32());

    PvGiEdgeAttributes edgeData{.colors = edgeColors,
                                .layers = edgeLayers,
                                .linetypes = edgeLinetypes,
                                .selectionMarkers = edgeMarkers,
                                .visibility = edgeVisibility};
    PvGiFaceAttributes faceData{.colors = faceColors,
                                .layers = faceLayers,
                                .selectionMarkers = faceMarkers,
                                .visibility = faceVisibility,
                                .normals = faceNormals};
    PvGiVertexAttributes vertexData{.normals = vertexNormals, .orientation = orientation};
    const PvGiEdgeAttributes* edges = edgeFlags ? &edgeData : nullptr;
    const PvGiFaceAttributes* faces = faceFlags ? &faceData : nullptr;
    const PvGiVertexAttributes* vertexAttributes = vertexFlags ? &vertexData : nullptr;
    if (isShell)
        draw.geometry().shell({vertices, faceList, edges, faces, vertexAttributes});
    else
        draw.geometry().mesh({rows, columns, vertices, edges, faces, vertexAttributes});
}

void PvDbProxyGraphics::playText(Reader& reader, PvGiWorldDraw& draw, bool isWide)
{
    const PvGePoint3d position = reader.point();
    const PvGeVector3d normal = reader.vector().normal();
    const PvGeVector3d direction = reader.vector().normal();
    const double height = reader.real();
    const double widthFactor = reader.real();
    const double oblique = reader.real();
    const PvCodePageIndex codePage = m_database ? m_database->header().getDWGCODEPAGE() : PvCodePageIndex::Current;
    const PvString message = isWide ? reader.wide() : pvNarrowToWide(codePage, reader.narrow());
    draw.geometry().text(position, normal, direction, height, widthFactor, oblique, message);
}

namespace {

/// How much of a styled text its stored length takes: all of it for no length (-1) or one beyond the text, else the
/// length. A double-byte code page counts the length in characters of up to two bytes, so twice as many bytes are
/// taken where the text has them, unless a paragraph break at the length shows that it counts bytes.
std::size_t styledTextByteCount(std::string_view text, std::int32_t storedLength, PvCodePageIndex codePage)
{
    if (storedLength < 0 || text.size() < static_cast<std::size_t>(storedLength))
        return text.size();
    const auto length = static_cast<std::size_t>(storedLength);
    constexpr std::string_view kParagraphBreak = "\\P";
    if (pvIsDoubleByteCodePage(pvResolveCodePageAlias(codePage)) && text.size() >= 2 * length &&
        text.substr(length, kParagraphBreak.size()) != kParagraphBreak)
        return 2 * length;
    return length;
}

} // namespace

void PvDbProxyGraphics::playStyledText(Reader& reader, PvGiWorldDraw& draw, bool isWide)
{
    const PvGePoint3d position = reader.point();
    const PvGeVector3d normal = reader.vector().normal();
    const PvGeVector3d direction = reader.vector().normal();
    const PvCodePageIndex codePage = m_database ? m_database->header().getDWGCODEPAGE() : PvCodePageIndex::Current;
    PvString message;
    std::string_view narrowText;
    if (isWide)
        message = reader.wide();
    else
        narrowText = reader.narrow();
    const std::int32_t length = reader.int32();
    const bool raw = reader.boolean();

    PvGiTextStyle style;
    style.setTextSize(reader.real());
    style.setXScale(reader.real());
    style.setObliquingAngle(reader.real());
    style.setTrackingPercent(reader.real());
    style.setBackward(reader.boolean());
    style.setUpsideDown(reader.boolean());
    style.setVertical(reader.boolean());
    style.setUnderlined(reader.boolean());
    style.setOverlined(reader.boolean());
    if (isWide) {
        const bool bold = reader.boolean();
        const bool italic = reader.boolean();
        const auto charset = static_cast<std::uint8_t>(reader.int32());
        const auto pitchAndFamily = static_cast<std::uint8_t>(reader.int32());
        PvString typeface = reader.wide();
        PvString fileName = reader.wide();
        PvString bigFontFileName = reader.wide();
        if (!typeface.isEmpty())
            style.setFont(std::move(typeface), bold, italic, charset, pitchAndFamily);
        if (!fileName.isEmpty())
            style.setFileName(std::move(fileName));
        if (!bigFontFileName.isEmpty())
            style.setBigFontFileName(std::move(bigFontFileName));
    } else {
        const std::string_view fileName = reader.narrow();
        const std::string_view bigFontFileName = reader.narrow();
        if (!fileName.empty())
            style.setFileName(pvNarrowToWide(PvCodePageIndex::Current, fileName));
        if (!bigFontFileName.empty())
            style.setBigFontFileName(pvNarrowToWide(PvCodePageIndex::Current, bigFontFileName));
        message = pvNarrowToWide(codePage, narrowText.substr(0, styledTextByteCount(narrowText, length, codePage)));
    }
    style.loadFonts(m_database);
    draw.geometry().text(position, normal, direction, message, raw, style);
}

/// The flags come in the order: front clip, draw boundary, the two distances, back clip.
void PvDbProxyGraphics::playClipBoundary(Reader& reader, PvGiWorldDraw& draw)
{
    PvGiClipBoundary boundary;
    boundary.normal = reader.vector();
    boundary.point = reader.point();
    const std::size_t count = reader.count(16);
    for (std::size_t i = 0; i < count; ++i)
        boundary.points.push_back(reader.point2d());
    boundary.toClipSpace = reader.matrix();
    boundary.inverseBlockTransform = reader.matrix();
    boundary.clipsFront = reader.boolean();
    boundary.drawBoundary = reader.boolean();
    boundary.frontClipZ = reader.real();
    boundary.backClipZ = reader.real();
    boundary.clipsBack = reader.boolean();
    draw.geometry().pushClipBoundary(boundary);
    ++m_pushedClips;
}

/// The fields of a lightweight polyline as a DWG record of R2004 holds them, which it then draws itself. The zero bytes
/// after them are passed over, and a record that lacks them is read as well.
void PvDbProxyGraphics::playLightweightPolyline(Reader& reader, PvGiWorldDraw& draw)
{
    const std::size_t size = reader.count(1);
    PvDwgStream fields(reader.take(size));
    reader.take(std::min(PvGrDataRecords::kPolylinePadding, reader.remaining()));
    fields.setDatabase(m_database);
    fields.setVersion(DwgVersion::R2004);
    const auto polyline = pvCreate<PvDbPolyline>();
    polyline->setDatabase(m_database);
    polyline->readDwgGeometry(fields);
    polyline->worldDraw(draw);
}

/// The colour word comes low byte first, so its method byte is the last.
void PvDbProxyGraphics::playTrueColor(Reader& reader, PvGiWorldDraw& draw)
{
    const auto word = reader.raw<std::uint32_t>();
    const auto method = static_cast<std::uint8_t>(word >> 24);
    PvGiSubEntityTraits& traits = draw.subEntityTraits();
    switch (method) {
    case kByLayer: traits.setTrueColor(PvCmEntityColor::byLayer()); break;
    case kByBlock: traits.setTrueColor(PvCmEntityColor::byBlock()); break;
    case kNone: traits.setTrueColor(PvCmEntityColor::none()); break;
    case kByColor: traits.setTrueColor(PvCmEntityColor::fromRgb(word & 0xFFFFFF)); break;
    case kByAci: traits.setColor(static_cast<std::uint16_t>(word & 0xFFFF)); break;
    default: break;
    }
}

bool pvDbDrawRecordedGraphics(const PvDbEntity& entity, PvGiWorldDraw& draw)
{
    PvDbDatabase* database = entity.database();
    const PvDbHostAppServices* host = database ? database->appServices() : nullptr;
    const std::int16_t proxyShow = host ? host->getPROXYSHOW() : 1;
    const PvGiRegenType regen = draw.regenType();
    constexpr std::int16_t kShowGraphics = 1;
    constexpr std::int16_t kShowBox = 2;
    if (proxyShow == kShowGraphics || regen == PvGiRegenType::Explode || regen == PvGiRegenType::ProxyGraphics ||
        regen == PvGiRegenType::Extents) {
        PvDbProxyGraphics graphics(entity.graphicsBuffer(), database);
        graphics.play(draw);
        if (graphics.isDamaged())
            if (auto* view = dynamic_cast<PvGiConveyorContext*>(&draw))
                view->reportPartNotDrawn(
                    PvError(PvString(u"its recorded graphics are damaged, and only what is sound in them is drawn")));
        if (const std::optional<PvGeExtents3d>& declared = graphics.heldBackExtents();
            declared && !drawnReachesAcross(entity, *declared))
            draw.geometry().setExtents(*declared);
        return true;
    }
    if (proxyShow != kShowBox)
        return true;
    const std::optional<PvGeExtents3d> extents = entity.getGeomExtents();
    if (!extents)
        return true;
    const PvGePoint3d low = extents->minPoint();
    const PvGePoint3d high = extents->maxPoint();
    for (const double z : {low.z, high.z}) {
        const PvGePoint3d square[] = {
            {low.x, low.y, z}, {high.x, low.y, z}, {high.x, high.y, z}, {low.x, high.y, z}, {low.x, low.y, z}};
        draw.geometry().polyline(square);
    }
    for (const double x : {low.x, high.x}) {
        for (const double y : {low.y, high.y}) {
            const PvGePoint3d upright[] = {{x, y, low.z}, {x, y, high.z}};
            draw.geometry().polyline(upright);
        }
    }
    return true;
}
