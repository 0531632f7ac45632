#include "kernel/db/entities/solids/PvDummyModelerGeometry.h"

#include "kernel/db/entities/solids/PvModelerServices.h"

#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"

#include <charconv>

PV_DEFINE_CLASS(PvModelerGeometry);
PV_DEFINE_CLASS(PvModelerGeometryCreator);
PV_DEFINE_CLASS(PvDummyModelerGeometry);
PV_DEFINE_CLASS(PvModelerGeometryOnDemand);

namespace {

/// From this version on the end marker says "ASM" for "ACIS".
constexpr std::uint32_t kAsmMarkerVersion = 21800;
/// The tags of a string with a one-byte length in SAB.
constexpr std::uint8_t kShortStringTag = 13;
constexpr std::uint8_t kWordTag = 14;
/// What the version of SAT data without a leading number reads as: all 24 bits set.
constexpr std::uint32_t kUnknownVersion = ACIS::TypeVersion::kVersionMask;

/// The leading decimal number of the text, or kUnknownVersion.
std::uint32_t satVersion(std::span<const std::uint8_t> head)
{
    const auto* begin = reinterpret_cast<const char*>(head.data());
    const char* end = begin + head.size();
    while (begin != end && (*begin == ' ' || *begin == '\t' || *begin == '\r' || *begin == '\n'))
        ++begin;
    std::uint32_t version = 0;
    const auto [stop, error] = std::from_chars(begin, end, version);
    return error == std::errc() && stop != begin ? (version & ACIS::TypeVersion::kVersionMask) : kUnknownVersion;
}

} // namespace

PvSabEndMarker::PvSabEndMarker(std::uint32_t version)
    : m_words{"End", "of", version >= kAsmMarkerVersion ? "ASM" : "ACIS", "data"}
{}

void PvSabEndMarker::restart()
{
    m_word = 0;
    m_letter = 0;
    m_between = Between::No;
}

bool PvSabEndMarker::take(std::uint8_t byte)
{
    switch (m_between) {
    case Between::Joint:
        if (byte == '-') {
            m_between = Between::No;
        } else if (byte == kShortStringTag || byte == kWordTag) {
            m_between = Between::Length;
        } else {
            restart();
        }
        return false;
    case Between::Length: m_between = Between::No; return false;
    case Between::No: break;
    }
    if (static_cast<char>(byte) != m_words[m_word][m_letter]) {
        // The byte that breaks a false start may begin the marker itself.
        const bool wasStarted = m_word != 0 || m_letter != 0;
        restart();
        if (wasStarted)
            return take(byte);
        return false;
    }
    if (++m_letter < m_words[m_word].size())
        return false;
    m_letter = 0;
    if (++m_word == kWordCount) {
        restart();
        return true;
    }
    m_between = Between::Joint;
    return false;
}

PvResult PvDummyModelerGeometry::in(PvStreamBuf* stream, std::uint32_t* typeVersion, bool)
{
    if (!stream) {
        if (typeVersion)
            *typeVersion = m_typeVersion;
        return PvResult::Ok;
    }
    m_bytes.clear();
    m_typeVersion = 0;
    if (stream->remaining() <= kEmptyDataLength) {
        if (typeVersion)
            *typeVersion = 0;
        return PvResult::Ok;
    }
    const bool binary = [&] {
        std::array<std::uint8_t, kBinaryMagic.size()> head;
        stream->getBytes(head);
        m_bytes.append(head);
        return std::string_view(reinterpret_cast<const char*>(head.data()), head.size()) == kBinaryMagic;
    }();
    try {
        if (binary)
            readSab(*stream);
        else
            readSat(*stream);
    } catch (...) {
        if (typeVersion)
            *typeVersion = m_typeVersion;
        throw;
    }
    if (typeVersion)
        *typeVersion = m_typeVersion;
    return PvResult::Ok;
}

void PvDummyModelerGeometry::readSat(PvStreamBuf& stream)
{
    const std::uint32_t version = satVersion(m_bytes);
    const PvBinaryData rest = stream.readBytes(stream.remaining());
    m_bytes.append(rest);
    m_typeVersion = ACIS::TypeVersion::kSat | version;
}

void PvDummyModelerGeometry::readSab(PvStreamBuf& stream)
{
    if (stream.remaining() < sizeof(std::uint32_t))
        throw PvError(PvResult::ObjectImproperlyRead);
    const auto version = stream.read<std::uint32_t>();
    m_bytes.append(std::bit_cast<std::array<std::uint8_t, sizeof(version)>>(version));
    PvSabEndMarker marker(version);
    while (!stream.isEof()) {
        const std::uint8_t byte = stream.getByte();
        m_bytes.push_back(byte);
        if (marker.take(byte)) {
            m_typeVersion = ACIS::TypeVersion::kSab | (version & ACIS::TypeVersion::kVersionMask);
            return;
        }
    }
    throw PvError(PvResult::ObjectImproperlyRead);
}

bool PvDummyModelerGeometry::isSameForm(std::uint32_t typeVersion) const
{
    const std::uint32_t wanted = ACIS::TypeVersion::form(typeVersion);
    return wanted == 0 || wanted == ACIS::TypeVersion::form(m_typeVersion);
}

PvResult PvDummyModelerGeometry::getPlane(PvGePlane& plane)
{
    plane = PvGePlane();
    return PvResult::DegenerateGeometry;
}

PvResult PvDummyModelerGeometry::out(PvStreamBuf& stream, std::uint32_t typeVersion, bool)
{
    if (isSameForm(typeVersion) && !m_bytes.empty())
        stream.putBytes(m_bytes);
    return PvResult::Ok;
}

PvSmartPtr<PvModelerGeometryOnDemand> PvModelerGeometryOnDemand::create(PvModelerGeometryPtr& owner)
{
    auto made = pvCreate<PvModelerGeometryOnDemand>();
    made->m_owner = &owner;
    return made;
}

PvModelerGeometryPtr PvModelerGeometryOnDemand::realModeler()
{
    if (!holdsData())
        return nullptr;
    const PvSmartPtr<PvModelerGeometryCreator> creator = pvModelerGeometryCreator();
    if (!creator)
        return nullptr;
    PvFlatMemStream data(bytes());
    PvArray<PvModelerGeometryPtr> made = creator->createModelers(data, m_standardForm);
    if (made.empty())
        return nullptr;
    if (m_owner && m_owner->get() == this)
        *m_owner = made.front();
    return made.front();
}

PvResult PvModelerGeometryOnDemand::in(PvStreamBuf* stream, std::uint32_t* typeVersion, bool standardForm)
{
    m_standardForm = standardForm;
    return PvDummyModelerGeometry::in(stream, typeVersion, standardForm);
}

PvResult PvModelerGeometryOnDemand::out(PvStreamBuf& stream, std::uint32_t typeVersion, bool standardForm)
{
    const std::uint32_t wantedVersion = ACIS::TypeVersion::version(typeVersion);
    const bool asStored = standardForm == m_standardForm && isSameForm(typeVersion) &&
                          (wantedVersion == 0 || wantedVersion == ACIS::TypeVersion::version(this->typeVersion()));
    if (asStored || !holdsData())
        return PvDummyModelerGeometry::out(stream, typeVersion, standardForm);
    // The owner's pointer may hold the last reference to this placeholder until the call returns.
    const PvSmartPtr<PvModelerGeometryOnDemand> self(this);
    if (const PvModelerGeometryPtr real = realModeler())
        return real->out(stream, typeVersion, standardForm);
    if (isSameForm(typeVersion))
        return PvDummyModelerGeometry::out(stream, typeVersion, standardForm);
    return PvResult::GeneralModelingFailure;
}

bool PvModelerGeometryOnDemand::worldDraw(PvGiCommonDraw& draw, std::uint32_t mode, const std::array<int, 2>* isolines)
{
    if (!holdsData())
        return true;
    const PvSmartPtr<PvModelerGeometryOnDemand> self(this);
    const PvModelerGeometryPtr real = realModeler();
    return real && real->worldDraw(draw, mode, isolines);
}

void PvModelerGeometryOnDemand::transformBy(const PvGeMatrix3d& matrix)
{
    const PvSmartPtr<PvModelerGeometryOnDemand> self(this);
    if (const PvModelerGeometryPtr real = realModeler())
        real->transformBy(matrix);
}

PvResult PvModelerGeometryOnDemand::getPlane(PvGePlane& plane)
{
    const PvSmartPtr<PvModelerGeometryOnDemand> self(this);
    if (const PvModelerGeometryPtr real = realModeler())
        return real->getPlane(plane);
    return PvDummyModelerGeometry::getPlane(plane);
}

template <class Call, class Otherwise>
auto PvModelerGeometryOnDemand::onRealModeler(Call call, Otherwise otherwise)
{
    // The owner's pointer may hold the last reference to this placeholder until the call returns.
    const PvSmartPtr<PvModelerGeometryOnDemand> self(this);
    if (const PvModelerGeometryPtr real = realModeler())
        return call(*real);
    return otherwise();
}

void PvModelerGeometryOnDemand::clearColorAttributes()
{
    onRealModeler([](PvModelerGeometry& real) { real.clearColorAttributes(); }, [] {});
}

void PvModelerGeometryOnDemand::clearMaterialAttributes()
{
    onRealModeler([](PvModelerGeometry& real) { real.clearMaterialAttributes(); }, [] {});
}

void PvModelerGeometryOnDemand::clearMaterialMapperAttributes()
{
    onRealModeler([](PvModelerGeometry& real) { real.clearMaterialMapperAttributes(); }, [] {});
}

bool PvModelerGeometryOnDemand::hasTrueColorAttributes()
{
    return onRealModeler([](PvModelerGeometry& real) { return real.hasTrueColorAttributes(); }, [] { return false; });
}

PvResult PvModelerGeometryOnDemand::setColor(const PvCmEntityColor& color)
{
    return onRealModeler([&](PvModelerGeometry& real) { return real.setColor(color); },
                         [&] { return PvModelerGeometry::setColor(color); });
}

PvResult PvModelerGeometryOnDemand::setSubentColor(PvDbSubentType type, int index, const PvCmEntityColor& color)
{
    return onRealModeler([&](PvModelerGeometry& real) { return real.setSubentColor(type, index, color); },
                         [&] { return PvModelerGeometry::setSubentColor(type, index, color); });
}

PvResult PvModelerGeometryOnDemand::getSubentColor(PvDbSubentType type, int index, PvCmEntityColor& color)
{
    return onRealModeler([&](PvModelerGeometry& real) { return real.getSubentColor(type, index, color); },
                         [&] { return PvModelerGeometry::getSubentColor(type, index, color); });
}

PvResult PvModelerGeometryOnDemand::setSubentMaterial(PvDbSubentType type, int index, std::uint64_t handle)
{
    return onRealModeler([&](PvModelerGeometry& real) { return real.setSubentMaterial(type, index, handle); },
                         [&] { return PvModelerGeometry::setSubentMaterial(type, index, handle); });
}

PvResult PvModelerGeometryOnDemand::getSubentMaterial(PvDbSubentType type, int index, std::uint64_t& handle)
{
    return onRealModeler([&](PvModelerGeometry& real) { return real.getSubentMaterial(type, index, handle); },
                         [&] { return PvModelerGeometry::getSubentMaterial(type, index, handle); });
}

PvResult PvModelerGeometryOnDemand::setMaterial(std::uint64_t handle)
{
    return onRealModeler([&](PvModelerGeometry& real) { return real.setMaterial(handle); },
                         [&] { return PvModelerGeometry::setMaterial(handle); });
}

PvResult PvModelerGeometryOnDemand::setMaterialMapper(const PvGeMatrix3d& matrix, std::uint8_t projection,
                                                      std::uint8_t tiling, std::uint8_t autoTransform)
{
    return onRealModeler(
        [&](PvModelerGeometry& real) { return real.setMaterialMapper(matrix, projection, tiling, autoTransform); },
        [&] { return PvModelerGeometry::setMaterialMapper(matrix, projection, tiling, autoTransform); });
}

PvResult PvModelerGeometryOnDemand::setFacesDoubleSided(bool doubleSided)
{
    return onRealModeler([&](PvModelerGeometry& real) { return real.setFacesDoubleSided(doubleSided); },
                         [&] { return PvModelerGeometry::setFacesDoubleSided(doubleSided); });
}

bool PvModelerGeometryOnDemand::explode(PvDbEntityPtrArray& pieces)
{
    return onRealModeler([&](PvModelerGeometry& real) { return real.explode(pieces); }, [] { return false; });
}

PvResult PvModelerGeometryOnDemand::getPerimeter(double& length)
{
    return onRealModeler([&](PvModelerGeometry& real) { return real.getPerimeter(length); },
                         [&] { return PvModelerGeometry::getPerimeter(length); });
}

PvResult PvModelerGeometryOnDemand::getGsMarkersAtSubentPath(const PvDbFullSubentPath& path,
                                                             PvArray<PvGiMarker>& markers)
{
    return onRealModeler([&](PvModelerGeometry& real) { return real.getGsMarkersAtSubentPath(path, markers); },
                         [&] { return PvModelerGeometry::getGsMarkersAtSubentPath(path, markers); });
}

PvResult PvModelerGeometryOnDemand::getSubentPathsAtGsMarker(PvDbSubentType type, PvGiMarker marker,
                                                             const PvArray<PvDbObjectId>& ids,
                                                             PvArray<PvDbFullSubentPath>& paths)
{
    return onRealModeler(
        [&](PvModelerGeometry& real) { return real.getSubentPathsAtGsMarker(type, marker, ids, paths); },
        [&] { return PvModelerGeometry::getSubentPathsAtGsMarker(type, marker, ids, paths); });
}

PvResult PvModelerGeometryOnDemand::convertSubentToEntity(const PvDbSubentId& id, PvDbEntityPtr& entity)
{
    return onRealModeler([&](PvModelerGeometry& real) { return real.convertSubentToEntity(id, entity); },
                         [&] { return PvModelerGeometry::convertSubentToEntity(id, entity); });
}

bool PvModelerGeometryOnDemand::getEdgeCurves(PvArray<std::shared_ptr<PvGeCurve3d>>& curves)
{
    return onRealModeler([&](PvModelerGeometry& real) { return real.getEdgeCurves(curves); },
                         [&] { return PvModelerGeometry::getEdgeCurves(curves); });
}

PvResult PvModelerGeometryOnDemand::setSubentMaterialMapper(PvDbSubentType type, int index, const PvGeMatrix3d& matrix,
                                                            std::uint8_t projection, std::uint8_t tiling,
                                                            std::uint8_t autoTransform)
{
    return onRealModeler(
        [&](PvModelerGeometry& real) {
            return real.setSubentMaterialMapper(type, index, matrix, projection, tiling, autoTransform);
        },
        [&] {
            return PvModelerGeometry::setSubentMaterialMapper(type, index, matrix, projection, tiling, autoTransform);
        });
}

PvResult PvModelerGeometryOnDemand::getSubentMaterialMapper(PvDbSubentType type, int index, PvGeMatrix3d& matrix,
                                                            std::uint8_t& projection, std::uint8_t& tiling,
                                                            std::uint8_t& autoTransform)
{
    return onRealModeler(
        [&](PvModelerGeometry& real) {
            return real.getSubentMaterialMapper(type, index, matrix, projection, tiling, autoTransform);
        },
        [&] {
            return PvModelerGeometry::getSubentMaterialMapper(type, index, matrix, projection, tiling, autoTransform);
        });
}

PvResult PvModelerGeometryOnDemand::getNurbSurface(PvGeNurbSurface& surface)
{
    return onRealModeler([&](PvModelerGeometry& real) { return real.getNurbSurface(surface); },
                         [&] { return PvModelerGeometry::getNurbSurface(surface); });
}

bool PvModelerGeometryOnDemand::hasFaces()
{
    return onRealModeler([](PvModelerGeometry& real) { return real.hasFaces(); }, [] { return false; });
}
