#include "kernel/db/entities/images/PvDbRasterImage.h"

#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/PvDbStubLock.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbInvertedClip.h"
#include "kernel/db/blocks/PvDbSpatialFilter.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/entities/images/PvDbRasterImageDef.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvMessage.h"

#include <array>
#include <limits>

PV_DEFINE_CLASS(PvDbImage, .name = u"AcDbImage", .isAbstract = true);
PV_DEFINE_CLASS(PvDbRasterImage, .name = u"AcDbRasterImage", .dxfName = u"IMAGE", .appName = u"ISM",
                .version = DwgVersion::R14, .proxyFlags = 0x807F, .customFlags = PvRxClassFlag::kStandard);

namespace {

/// Pixel coordinates name a pixel's centre: the image reaches half a pixel beyond them.
constexpr double kHalfPixel = 0.5;
/// The most points that a DXF count reserves room for.
constexpr std::size_t kMostReservedPoints = 32767;
constexpr int kVectorPrecision = 16;

bool hasClipInversion(DwgVersion version)
{
    return version >= DwgVersion::R2010Beta;
}

bool hasClipInversion(const PvDbFiler& filer)
{
    return hasClipInversion(filer.version());
}

/// A rectangle by two opposite corners, as the closed loop that starts at the first and goes to the second's y first.
PvArray<PvGePoint2d> rectangleLoop(const PvGePoint2d& p0, const PvGePoint2d& p1)
{
    return {p0, {p0.x, p1.y}, p1, {p1.x, p0.y}, p0};
}

/// Whether the boundary's last point is its first again. In pixels, whose size the view does not bound: the corners
/// of a boundary that spans less than the default tolerance are still apart.
bool endsWhereItStarts(std::span<const PvGePoint2d> boundary)
{
    return !boundary.empty() && boundary.back().coincidesInItsDigits(boundary.front());
}

/// A polygon is kept closed, its last point the first: a file may leave it open.
void closePolygonBoundary(PvArray<PvGePoint2d>& boundary)
{
    constexpr std::size_t kLeastPolygonPoints = 3;
    if (boundary.size() >= kLeastPolygonPoints && !endsWhereItStarts(boundary))
        boundary.push_back(boundary.front());
}

/// The boundary as the file held it, which is what a round-trip record compares: a polygon without the point that
/// closed it as it was read.
std::span<const PvGePoint2d> filedBoundary(std::span<const PvGePoint2d> boundary)
{
    constexpr std::size_t kLeastClosedPolygonPoints = 4;
    const bool isClosed = boundary.size() >= kLeastClosedPolygonPoints && endsWhereItStarts(boundary);
    return isClosed ? boundary.first(boundary.size() - 1) : boundary;
}

PvDbRasterImage::ClipBoundaryType typeOf(std::span<const PvGePoint2d> boundary)
{
    using enum PvDbRasterImage::ClipBoundaryType;
    return boundary.size() < 2 ? kInvalid : boundary.size() == 2 ? kRect : kPoly;
}

} // namespace

void PvDbRasterImage::getOrientation(PvGePoint3d& origin, PvGeVector3d& u, PvGeVector3d& v) const
{
    checkReadAccess();
    origin = m_origin;
    u = m_uPerPixel * m_imageSize.x;
    v = m_vPerPixel * m_imageSize.y;
}

void PvDbRasterImage::takeDefinitionSize() const
{
    if (const auto definition = m_imageDef.openObject<PvDbRasterImageDef>())
        m_imageSize = definition->imageSize();
}

PvGeVector2d PvDbRasterImage::imageSize(bool cacheOnly) const
{
    checkReadAccess();
    if (!cacheOnly)
        takeDefinitionSize();
    return m_imageSize;
}

bool PvDbRasterImage::setOrientation(const PvGePoint3d& origin, const PvGeVector3d& u, const PvGeVector3d& v)
{
    checkWriteAccess();
    takeDefinitionSize();
    if (m_imageSize.x < 1.0 || m_imageSize.y < 1.0)
        return false;
    m_origin = origin;
    m_uPerPixel = u / m_imageSize.x;
    m_vPerPixel = v / m_imageSize.y;
    return true;
}

PvGeMatrix3d PvDbRasterImage::pixelToModelTransform() const
{
    checkReadAccess();
    const PvGePoint3d topLeftPixel = m_origin + m_uPerPixel * kHalfPixel + m_vPerPixel * (m_imageSize.y - kHalfPixel);
    PvGeMatrix3d transform;
    transform.setCoordSystem(topLeftPixel, m_uPerPixel, -m_vPerPixel, m_uPerPixel.crossProduct(m_vPerPixel));
    return transform;
}

void PvDbRasterImage::followDefinitionSize() const
{
    const auto definition = m_imageDef.openObject<PvDbRasterImageDef>();
    if (!definition || !definition->isImageLoaded() || !definition->loadedImage(true))
        return;
    if (definition->imageSize() == m_imageSize)
        return;
    m_imageSize = definition->imageSize();
    m_clipBoundary = {{-kHalfPixel, -kHalfPixel}, {m_imageSize.x - kHalfPixel, m_imageSize.y - kHalfPixel}};
}

PvArray<PvGePoint3d> PvDbRasterImage::frameVertices() const
{
    checkReadAccess();
    const PvDbMtObjectLock lock(this, isDBRO() ? database() : nullptr);
    followDefinitionSize();
    PvArray<PvGePoint3d> vertices;
    const ClipBoundaryType type = typeOf(m_clipBoundary);
    if (m_clipping && type != ClipBoundaryType::kInvalid && isSetDisplayFlag(kClip)) {
        if (type == ClipBoundaryType::kRect) {
            const PvGePoint2d& first = m_clipBoundary[0];
            const PvGePoint2d& second = m_clipBoundary[1];
            vertices = {{first.x, first.y, 0.0},
                        {first.x, second.y, 0.0},
                        {second.x, second.y, 0.0},
                        {second.x, first.y, 0.0},
                        {first.x, first.y, 0.0}};
        } else {
            for (const PvGePoint2d& point : m_clipBoundary)
                vertices.emplace_back(point.x, point.y, 0.0);
            // Files keep a polygon closed, its first point again at its end; one that leaves it open is closed here.
            if (!endsWhereItStarts(m_clipBoundary))
                vertices.push_back(vertices.front());
        }
    } else {
        const double left = -kHalfPixel;
        const double top = -kHalfPixel;
        const double right = m_imageSize.x - kHalfPixel;
        const double bottom = m_imageSize.y - kHalfPixel;
        vertices = {
            {left, bottom, 0.0}, {right, bottom, 0.0}, {right, top, 0.0}, {left, top, 0.0}, {left, bottom, 0.0}};
    }
    const PvGeMatrix3d toModel = pixelToModelTransform();
    for (PvGePoint3d& vertex : vertices)
        vertex.transformBy(toModel);
    return vertices;
}

void PvDbRasterImage::setImageDefId(PvDbObjectId id)
{
    checkWriteAccess();
    m_imageDef = id;
    takeDefinitionSize();
}

void PvDbRasterImage::setDisplayFlag(std::uint8_t flags, bool on)
{
    checkWriteAccess();
    m_displayFlags = on ? (m_displayFlags | flags) : (m_displayFlags & ~flags);
}

void PvDbRasterImage::setBrightness(std::uint8_t value)
{
    checkWriteAccess();
    m_brightness = value;
}

void PvDbRasterImage::setContrast(std::uint8_t value)
{
    checkWriteAccess();
    m_contrast = value;
}

void PvDbRasterImage::setClipBoundary(std::span<const PvGePoint2d> points)
{
    if (points.size() < 2)
        throw PvError(PvResult::InvalidInput);
    checkWriteAccess();
    m_clipBoundary.assign(points.begin(), points.end());
    m_clipping = true;
}

void PvDbRasterImage::setClipBoundaryToWholeImage()
{
    checkWriteAccess();
    m_clipBoundary = {{-kHalfPixel, -kHalfPixel}, {m_imageSize.x - kHalfPixel, m_imageSize.y - kHalfPixel}};
}

PvDbRasterImage::ClipBoundaryType PvDbRasterImage::clipBoundaryType() const
{
    checkReadAccess();
    const PvDbMtObjectLock lock(this, isDBRO() ? database() : nullptr);
    return typeOf(m_clipBoundary);
}

/// The keyhole between the image's outline and its boundary, which the builder takes as an open loop; the boundary
/// itself where no keyhole can be built, as an underlay's inverted clip falls back. The keyhole of a boundary that
/// crosses itself crosses itself too, which the builder reports; it is kept, since the devices cut pixels by the
/// even-odd rule, by which it still holds all of the image but what the boundary itself would show.
PvArray<PvGePoint2d> PvDbRasterImage::invertedClipPolygon() const
{
    checkReadAccess();
    if (m_clipBoundary.size() < 2)
        return {};
    // A rectangle goes round as its stored loop does, so that the keyhole is the same after a round trip.
    PvArray<PvGePoint2d> open = m_clipBoundary;
    if (typeOf(m_clipBoundary) == ClipBoundaryType::kRect)
        open = rectangleLoop(m_clipBoundary[0], m_clipBoundary[1]);
    if (open.size() > 2 && open.back().isEqualTo(open.front()))
        open.pop_back();
    const PvGeExtents2d outline({-kHalfPixel, -kHalfPixel}, {m_imageSize.x - kHalfPixel, m_imageSize.y - kHalfPixel});
    PvArray<PvGePoint2d> keyhole;
    const bool isSimple = pvDbInvertedClipToPolygon(open, outline, keyhole);
    return isSimple || keyhole.size() > open.size() ? keyhole : m_clipBoundary;
}

void PvDbRasterImage::doClose()
{
    PvDbImage::doClose();
    if (!isDBRO() || database()->isDatabaseLoading() || !isNewObject() || isErased())
        return;
    const auto definition = m_imageDef.openObject<PvDbRasterImageDef>();
    if (!definition)
        return;
    if (!m_reactor) {
        const auto reactor = pvCreate<PvDbRasterImageDefReactor>();
        m_reactor = database()->addPvDbObject(reactor.get(), objectId());
    }
    if (!definition->hasPersistentReactor(m_reactor) && definition->upgradeToWrite() == PvResult::Ok)
        definition->addPersistentReactor(m_reactor);
    if (m_clipBoundary.size() < 2)
        m_clipBoundary = {{-kHalfPixel, -kHalfPixel}, {m_imageSize.x - kHalfPixel, m_imageSize.y - kHalfPixel}};
}

void PvDbRasterImage::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbImage::doDecomposeForSave(to);
    if (to.version <= DwgVersion::R12) {
        erase();
        return;
    }
    if (hasClipInversion(to.version) || !m_clipInverted || !keepsInvertedClipForOlderVersions() || !isDBRO() ||
        !database()->savesRoundTrip())
        return;
    const PvArray<PvGePoint2d> inverted = invertedClipPolygon();
    PvArray<PvGePoint2d> clip = m_clipBoundary;
    if (typeOf(clip) == ClipBoundaryType::kRect)
        clip = rectangleLoop(clip[0], clip[1]);
    if (!pvDbWriteInvertedClipRoundTrip(*this, clip, inverted))
        return;
    checkWriteAccess();
    m_clipBoundary = inverted;
    m_clipInverted = false;
}

/// A damaged record costs the inverted clip, not the drawing: the boundary as stored stands.
void PvDbRasterImage::doComposeForLoad(const PvDbConversion& from)
{
    PvDbImage::doComposeForLoad(from);
    std::optional<PvArray<PvGePoint2d>> clip;
    try {
        clip = pvDbReadInvertedClipRoundTrip(*this, filedBoundary(m_clipBoundary));
    } catch (const PvError& error) {
        if (database())
            database()->warning(error.message());
    }
    if (!clip)
        return;
    checkWriteAccess();
    m_clipBoundary = std::move(*clip);
    m_clipInverted = true;
}

PvDbObjectPtr PvDbRasterImage::doDeepClone(PvDbIdMapping& mapping, PvDbObject* owner) const
{
    PvDbObjectPtr clone = PvDbImage::doDeepClone(mapping, owner);
    if (!pvCast<PvDbRasterImage>(clone.get()) || !m_reactor)
        return clone;
    const PvDbObjectId reactor = mapping.valueOf(m_reactor);
    const auto definition = m_imageDef.openObject<PvDbRasterImageDef>(PvDbOpenMode::Write);
    if (reactor && definition && !definition->hasPersistentReactor(reactor))
        definition->addPersistentReactor(reactor);
    return clone;
}

PvResult PvDbRasterImage::doTransformBy(const PvGeMatrix3d& matrix)
{
    checkWriteAccess();
    m_uPerPixel.transformBy(matrix);
    m_vPerPixel.transformBy(matrix);
    m_origin.transformBy(matrix);
    xDataTransformBy(matrix);
    return PvResult::Ok;
}

std::optional<PvGeExtents3d> PvDbRasterImage::doGetGeomExtents() const
{
    PvGeExtents3d extents;
    if (isSetDisplayFlag(kClip)) {
        extents.addPoints(frameVertices());
        return extents;
    }
    PvGeVector3d u, v;
    PvGePoint3d origin;
    getOrientation(origin, u, v);
    extents.addPoint(origin);
    extents.expandBy(u);
    extents.expandBy(v);
    return extents;
}

void PvDbRasterImage::doAudit(PvDbAuditInfo& info)
{
    PvDbImage::doAudit(info);
    constexpr int kLeastBoundaryPoints = 2;
    if (m_clipBoundary.size() < kLeastBoundaryPoints &&
        info.report(this, pvFormatMessage(PvMessage::NumberOfPointsInClippingBoundary, int(m_clipBoundary.size())),
                    pvFormatMessage(PvMessage::NotAtLeast, kLeastBoundaryPoints),
                    pvMessageText(PvMessage::SetToDefault)))
        setClipBoundaryToWholeImage();
    if (!m_reactor)
        return;
    const PvDbObjectPtr reactor = m_reactor.openObject();
    if (reactor && pvCast<PvDbRasterImageDefReactor>(reactor.get()))
        return;
    const PvString name = reactor ? pvDbObjectName(reactor.get()) : pvDbObjectIdName(m_reactor);
    if (info.report(this, pvFormatMessage(PvMessage::AnImageEntitysReactor, name), pvMessageText(PvMessage::Invalid),
                    pvMessageText(PvMessage::SetToNull))) {
        checkWriteAccess();
        m_reactor = PvDbObjectId();
    }
}

// Filing

/// A polygon is filed without its closing point, which reading puts back; one kept open is filed whole.
void PvDbRasterImage::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbImage::readDwgFields(filer);
    m_classVersion = filer.readInt32();
    m_origin = filer.readPoint3d();
    m_uPerPixel = filer.readVector3d();
    m_vPerPixel = filer.readVector3d();
    m_imageSize = filer.readVector2d();
    m_displayFlags = static_cast<std::uint8_t>(filer.readInt16());
    m_clipping = filer.readBool();
    m_brightness = filer.readUInt8();
    m_contrast = filer.readUInt8();
    m_fade = filer.readUInt8();
    m_clipInverted = hasClipInversion(filer) && filer.readBool();
    m_clipBoundary.clear();
    switch (static_cast<ClipBoundaryType>(filer.readInt16())) {
    case ClipBoundaryType::kRect:
        m_clipBoundary.push_back(filer.readPoint2d());
        m_clipBoundary.push_back(filer.readPoint2d());
        break;
    case ClipBoundaryType::kPoly: {
        const std::size_t count = filer.readCount(PvMinBits::Point2d);
        m_clipBoundary.reserve(count + 1);
        for (std::size_t i = 0; i < count; ++i)
            m_clipBoundary.push_back(filer.readPoint2d());
        if (!m_clipBoundary.empty())
            m_clipBoundary.push_back(m_clipBoundary.front());
        break;
    }
    default: break;
    }
    m_imageDef = filer.readSoftPointerId();
    m_reactor = filer.readHardOwnershipId();
}

void PvDbRasterImage::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbImage::writeDwgFields(filer);
    filer.writeInt32(m_classVersion);
    filer.writePoint3d(m_origin);
    filer.writeVector3d(m_uPerPixel);
    filer.writeVector3d(m_vPerPixel);
    filer.writeVector2d(m_imageSize);
    filer.writeInt16(m_displayFlags);
    filer.writeBool(m_clipping);
    filer.writeUInt8(m_brightness);
    filer.writeUInt8(m_contrast);
    filer.writeUInt8(m_fade);
    if (hasClipInversion(filer))
        filer.writeBool(m_clipInverted);
    const ClipBoundaryType type = typeOf(m_clipBoundary);
    filer.writeInt16(static_cast<std::int16_t>(type));
    if (type == ClipBoundaryType::kRect) {
        filer.writePoint2d(m_clipBoundary[0]);
        filer.writePoint2d(m_clipBoundary[1]);
    } else if (type == ClipBoundaryType::kPoly) {
        const bool isClosed = endsWhereItStarts(m_clipBoundary);
        const std::size_t open = m_clipBoundary.size() - (isClosed ? 1 : 0);
        filer.writeInt32(static_cast<std::int32_t>(open));
        for (std::size_t i = 0; i < open; ++i)
            filer.writePoint2d(m_clipBoundary[i]);
    }
    filer.writeSoftPointerId(m_imageDef);
    filer.writeHardOwnershipId(m_reactor);
    // An image copied to another drawing takes its definition along, and the definition its dictionary.
    if (filer.filerType() == PvDbFiler::kWblockCloneFiler)
        filer.addReference(m_imageDef, PvDbReferenceType::HardPointer);
}

/// The boundary's type follows from its points: group 71 is not read back.
void PvDbRasterImage::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbImage::readDxfFields(filer);
    m_clipBoundary.clear();
    for (const int code : filer.groups(rxClass()->name())) {
        switch (code) {
        case 90: m_classVersion = filer.readInt32(); break;
        case 10: m_origin = filer.readPoint3d(); break;
        case 11: m_uPerPixel = filer.readVector3d(); break;
        case 12: m_vPerPixel = filer.readVector3d(); break;
        case 13: m_imageSize = filer.readVector2d(); break;
        case 340: m_imageDef = filer.readObjectId(); break;
        case 70: m_displayFlags = static_cast<std::uint8_t>(filer.readInt16()); break;
        case 280: m_clipping = filer.readInt16() != 0; break;
        case 281: m_brightness = filer.readUInt8(); break;
        case 282: m_contrast = filer.readUInt8(); break;
        case 283: m_fade = filer.readUInt8(); break;
        case 360: m_reactor = filer.readObjectId(); break;
        case 91: m_clipBoundary.reserve(std::min(filer.readCount(), kMostReservedPoints)); break;
        case 14: m_clipBoundary.push_back(filer.readPoint2d()); break;
        case 290: m_clipInverted = filer.readBool(); break;
        default: readCommonDxfGroup(filer, code); break;
        }
    }
    closePolygonBoundary(m_clipBoundary);
}

void PvDbRasterImage::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbImage::writeDxfFields(filer);
    filer.writeSubclassName(rxClass()->name());
    filer.writeInt32(90, m_classVersion);
    filer.writePoint3d(10, m_origin);
    filer.writePoint3d(11, PvGePoint3d() + m_uPerPixel, kVectorPrecision);
    filer.writePoint3d(12, PvGePoint3d() + m_vPerPixel, kVectorPrecision);
    filer.writeVector2d(13, m_imageSize);
    filer.writeObjectId(340, m_imageDef);
    filer.writeInt16(70, m_displayFlags);
    filer.writeUInt8(280, m_clipping ? 1 : 0);
    filer.writeUInt8(281, m_brightness);
    filer.writeUInt8(282, m_contrast);
    filer.writeUInt8(283, m_fade);
    filer.writeObjectId(360, m_reactor);
    filer.writeInt16(71, static_cast<std::int16_t>(typeOf(m_clipBoundary)));
    filer.writeInt32(91, static_cast<std::int32_t>(m_clipBoundary.size()));
    for (const PvGePoint2d& point : m_clipBoundary)
        filer.writePoint2d(14, point);
    if (hasClipInversion(filer))
        filer.writeBool(290, m_clipInverted);
}
