#include "kernel/modeler/acis/AcisFile.h"

#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisSubtype.h"
#include "kernel/modeler/acis/AcisTopology.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <unordered_set>

namespace ACIS {
namespace {

constexpr std::size_t kMagicLength = File::kBinaryMagic.size();
constexpr int kFirstVersion = 105;
constexpr int kLastClassicVersion = 1100;
constexpr int kAsmVersions[] = {20800, 21200, 21500, 21600, 21700, 21800};
/// What a SAT model's first bytes give when they hold no number: no version this reader accepts.
constexpr int kNoVersion = 16777215;
constexpr std::string_view kProductId = "Plotvane solid model reader 1.0  ";
static_assert(kProductId.size() == 33);

/// The first decimal number among the first bytes, as "%ld" finds it after whitespace.
int satVersionOf(std::span<const std::uint8_t> head)
{
    std::size_t i = 0;
    while (i < head.size() && head[i] <= ' ')
        ++i;
    const char* begin = reinterpret_cast<const char*>(head.data()) + i;
    const char* end = reinterpret_cast<const char*>(head.data()) + head.size();
    int version = 0;
    const auto result = std::from_chars(begin, end, version);
    return result.ec == std::errc() ? version : kNoVersion;
}

std::string currentDate()
{
    const std::time_t now = std::time(nullptr);
    char buffer[32] = {};
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(buffer, sizeof buffer, "%a %b %d %H:%M:%S %Y", &local);
    return buffer;
}

} // namespace

File::File()
{
    reset();
}
File::~File() = default;

bool File::isSupportedVersion(int version)
{
    return (version >= kFirstVersion && version <= kLastClassicVersion) ||
           std::ranges::find(kAsmVersions, version) != std::end(kAsmVersions);
}

void File::reset()
{
    m_records.clear();
    m_destroyed.clear();
    m_records.reserve(512);
    m_byFiledIndex.clear();
    m_subtypes.clear();
    m_numbered.clear();
    m_subtypeDepth = 0;
    m_version = kDefaultVersion;
    m_recordCount = 0;
    m_bodyCount = 1;
    m_flags = 0;
    m_productId.clear();
    m_acisVersion.clear();
    m_date.clear();
    m_units = 1.0;
    m_resabs = kDefaultResabs;
    m_resnor = kDefaultResnor;
    m_faces.clear();
    m_edges.clear();
    m_vertices.clear();
}

ENTITY* File::recordAt(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < m_records.size() ? m_records[index].get() : nullptr;
}

std::vector<Body*> File::bodies() const
{
    std::vector<Body*> bodies;
    for (const auto& record : m_records)
        if (auto* body = dynamic_cast<Body*>(record.get()))
            bodies.push_back(body);
    return bodies;
}

BodyKind File::bodyKind() const
{
    const std::vector<Body*> bodies = this->bodies();
    if (bodies.empty())
        return BodyKind::None;
    if (bodies.front()->isPlanarRegion())
        return BodyKind::PlanarRegion;
    if (m_faces.empty())
        return BodyKind::WithoutFaces;
    // A sheet: a double-sided face, or an edge that is not between two faces (a point-like edge aside).
    auto isOpen = [](const Face& face) {
        if (face.surface() && face.isDoubleSided())
            return true;
        for (const Loop* loop : face.loops())
            for (const Coedge* coedge : loop->coedges())
                if (const Edge* edge = coedge->edge(); edge && !edge->isPoint() && edge->coedgeCount() != 2)
                    return true;
        return false;
    };
    return std::ranges::any_of(m_faces, [&](const Face* face) { return isOpen(*face); }) ? BodyKind::OpenSheet
                                                                                         : BodyKind::ClosedSolid;
}

SUBTYPE_OBJECT& File::addSubtype(std::unique_ptr<SUBTYPE_OBJECT> subtype)
{
    m_subtypes.push_back(std::move(subtype));
    return *m_subtypes.back();
}

SUBTYPE_OBJECT* File::findSubtype(int number) const
{
    return number >= 0 && static_cast<std::size_t>(number) < m_numbered.size() ? m_numbered[number] : nullptr;
}

void File::numberSubtype(SUBTYPE_OBJECT& subtype)
{
    subtype.setNumber(static_cast<int>(m_numbered.size()));
    m_numbered.push_back(&subtype);
}

void File::resolvePointer(AUXPointer& pointer) const
{
    if (pointer.isResolved())
        return;
    if (m_resolveByPosition) {
        pointer.resolveTo(recordAt(pointer.filedIndex()));
        return;
    }
    const auto found = m_byFiledIndex.find(pointer.filedIndex());
    pointer.resolveTo(found == m_byFiledIndex.end() ? nullptr : found->second);
}

void File::read(std::span<const std::uint8_t> data, bool standardForm)
{
    reset();
    if (data.size() <= kMagicLength)
        return;
    const bool binary = std::memcmp(data.data(), kBinaryMagic.data(), kMagicLength) == 0;
    std::unique_ptr<AUXStreamIn> reader;
    if (binary) {
        reader = makeBinaryReader(*this, data.subspan(kMagicLength));
    } else {
        if (!isSupportedVersion(satVersionOf(data.first(kMagicLength))))
            fail(ErrorCode::Invalid);
        reader = makeTextReader(*this, data);
    }
    reader->setStandardForm(standardForm);
    try {
        readModel(*reader);
    } catch (...) {
        reset();
        throw;
    }
    m_typeVersion = (binary ? TypeVersion::kSab : TypeVersion::kSat) | (m_version & TypeVersion::kVersionMask);
}

void File::readModel(AUXStreamIn& reader)
{
    std::int32_t header[4] = {};
    reader.readHeader(header);
    m_version = header[0];
    m_recordCount = header[1];
    m_bodyCount = header[2];
    m_flags = header[3];
    reader.setVersion(m_version);
    if (m_version >= Version::kHeaderInfo) {
        reader.string(m_productId);
        reader.string(m_acisVersion);
        reader.string(m_date);
        reader.real(m_units);
        reader.real(m_resabs);
        reader.real(m_resnor);
    }
    if (!isSupportedVersion(m_version))
        fail(ErrorCode::Invalid);

    // Records are numbered by their place among the records unless the file gives indices.
    std::vector<std::pair<int, ENTITY*>> filed;
    bool indicesGiven = false;
    for (int left = m_recordCount;;) {
        if (m_recordCount > 0 && left-- < 1)
            break;
        const int index = reader.readRecordIndex();
        RecordOutcome outcome;
        ENTITY* record = readRecord(reader, outcome);
        if (!record)
            break;
        indicesGiven = indicesGiven || index >= 0;
        filed.emplace_back(index >= 0 ? index : static_cast<int>(filed.size()), record);
    }

    if (indicesGiven) {
        std::vector<std::unique_ptr<ENTITY>> sorted(m_records.size());
        std::ranges::stable_sort(filed, {}, &std::pair<int, ENTITY*>::first);
        for (std::size_t i = 0; i < filed.size(); ++i)
            sorted[i] = std::move(m_records[filed[i].second->index()]);
        m_records = std::move(sorted);
    }
    if (m_records.empty())
        return;
    // Without indices a record's filed index is its position. A record that another filed under the same index
    // already holds is reachable by position only.
    m_resolveByPosition = !indicesGiven;
    if (indicesGiven)
        for (const auto& [index, record] : filed)
            m_byFiledIndex.emplace(index, record);
    resolveRecords();
    m_byFiledIndex.clear();
    m_resolveByPosition = false;
    resetSubtypes();
    putBodiesFirst();
    ensureAsmHeader();
    renumber();
    listFacesEdgesVertices();
}

void File::resolveRecords()
{
    for (const auto& record : m_records)
        record->resolve();
    for (const auto& subtype : m_subtypes)
        subtype->resolve(*this);
}

void File::putBodiesFirst()
{
    const auto first = m_records.begin() + (!m_records.empty() && dynamic_cast<AsmHeader*>(m_records[0].get()));
    std::stable_partition(first, m_records.end(),
                          [](const std::unique_ptr<ENTITY>& record) { return dynamic_cast<Body*>(record.get()); });
}

void File::ensureAsmHeader()
{
    // The first asmheader of the table goes to the front, or a new one when there is none.
    auto header = std::ranges::find_if(
        m_records, [](const std::unique_ptr<ENTITY>& record) { return dynamic_cast<AsmHeader*>(record.get()); });
    if (header == m_records.end()) {
        make<AsmHeader>();
        header = m_records.end() - 1;
    }
    std::rotate(m_records.begin(), header, header + 1);
}

void File::renumber()
{
    for (std::size_t i = 0; i < m_records.size(); ++i)
        m_records[i]->setIndex(static_cast<int>(i));
}

void File::resetSubtypes()
{
    for (const auto& subtype : m_subtypes)
        subtype->setNumber(-1);
    m_numbered.clear();
}

void File::listFacesEdgesVertices()
{
    m_faces.clear();
    m_edges.clear();
    m_vertices.clear();
    std::unordered_set<const ENTITY*> seen;
    auto addEdge = [&](Edge* edge) {
        if (!edge || !seen.insert(edge).second)
            return;
        m_edges.push_back(edge);
        edge->setEdgeNumber(static_cast<int>(m_edges.size()));
        for (Vertex* vertex : {edge->startVertex(), edge->endVertex()})
            if (vertex && seen.insert(vertex).second) {
                m_vertices.push_back(vertex);
                vertex->setVertexNumber(static_cast<int>(m_vertices.size()));
            }
    };
    auto addWire = [&](Wire* wire) {
        for (Coedge* coedge : wire->coedges())
            addEdge(coedge->edge());
    };
    for (Body* body : bodies()) {
        for (Lump* lump : body->lumps()) {
            for (Shell* shell : lump->shells()) {
                for (Face* face : shell->faces()) {
                    if (!seen.insert(face).second)
                        continue;
                    m_faces.push_back(face);
                    face->setFaceNumber(static_cast<int>(m_faces.size()));
                    for (Loop* loop : face->loops())
                        for (Coedge* coedge : loop->coedges())
                            addEdge(coedge->edge());
                }
                for (Wire* wire : shell->wires())
                    addWire(wire);
            }
        }
        for (Wire* wire : body->wires())
            addWire(wire);
    }
}

std::vector<std::uint8_t> File::write(std::uint32_t typeVersion, bool standardForm)
{
    const int version = (typeVersion & TypeVersion::kVersionMask) ? typeVersion & TypeVersion::kVersionMask : m_version;
    const bool binary = typeVersion & TypeVersion::kSab;
    std::unique_ptr<AUXStreamOut> writer =
        binary ? makeBinaryWriter(*this, version, m_resabs) : makeTextWriter(*this, version, m_resabs);
    writer->setStandardForm(standardForm);
    if (binary)
        writer->bytes().assign(kBinaryMagic.begin(), kBinaryMagic.end());
    writeModel(*writer, !binary && (typeVersion & TypeVersion::kWithIndices));
    return std::move(writer->bytes());
}

void File::writeModel(AUXStreamOut& writer, bool withIndices)
{
    // The records are numbered as they are written: an asmheader before version 20800 is not.
    const bool headerWritten = writer.version() >= Version::kAsmHeader;
    int number = 0;
    for (const auto& record : m_records) {
        const bool written = headerWritten || !dynamic_cast<AsmHeader*>(record.get());
        record->setIndex(written ? number++ : AUXPointer::kNone);
    }
    writeNumbered(writer, withIndices);
}

void File::writeNumbered(AUXStreamOut& writer, bool withIndices)
{
    resetSubtypes();
    writeHeader(writer);
    for (const auto& record : m_records) {
        if (record->index() == AUXPointer::kNone)
            continue;
        if (withIndices)
            writer.writeRecordIndex(record->index());
        writeRecord(*record, writer);
    }
    std::string marker{writer.version() >= Version::kAsmEndMarker ? "End-of-ASM-data" : "End-of-ACIS-data"};
    writer.writeName(marker);
    writer.newLine();
    renumber();
    resetSubtypes();
}

void File::writeHeader(AUXStreamOut& writer)
{
    int recordCount = 0;
    int bodyCount = 0;
    for (const auto& record : m_records) {
        if (record->index() == AUXPointer::kNone)
            continue;
        ++recordCount;
        if (dynamic_cast<Body*>(record.get()))
            bodyCount = record->index() + 1;
    }
    if (bodyCount == 0)
        bodyCount = m_bodyCount;
    writer.writeHeader(writer.version(), writer.isBinary() ? 0 : recordCount, bodyCount);
    writer.newLine();
    if (writer.version() < Version::kHeaderInfo)
        return;
    const int version = writer.version();
    m_acisVersion = "ACIS " + std::to_string(version / 100) + '.' + (version % 100 < 10 ? "0" : "") +
                    std::to_string(version % 100) + " NT";
    m_productId = kProductId;
    m_date = currentDate();
    writer.string(m_productId);
    writer.string(m_acisVersion);
    writer.string(m_date);
    writer.newLine();
    writer.real(m_units);
    writer.real(m_resabs);
    writer.real(m_resnor);
    writer.newLine();
}

} // namespace ACIS
