#include "kernel/db/blocks/PvDbSpatialFilter.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbIndex.h"
#include "kernel/db/blocks/PvDbInvertedClip.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbRoundTrip.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/PvGiClipBoundary.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvScopeExit.h"

#include <algorithm>
#include <cmath>
#include <vector>

PV_DEFINE_CLASS(PvDbFilter, .name = u"AcDbFilter");
PV_DEFINE_CLASS(PvDbSpatialFilter, .name = u"AcDbSpatialFilter", .dxfName = u"SPATIAL_FILTER", .appName = kCoreAppName,
                .version = DwgVersion::R14Beta, .customFlags = 128);

namespace {

/// The filters whose references the calling thread measures without their clips, the innermost last.
thread_local std::vector<const PvDbSpatialFilter*> t_measuredFilters;

} // namespace

bool PvDbSpatialFilter::isMeasuredHere() const
{
    return std::ranges::find(t_measuredFilters, this) != t_measuredFilters.end();
}

namespace {

constexpr PvStringView kFilterSubclass = u"AcDbFilter";
constexpr PvStringView kSubclass = u"AcDbSpatialFilter";
constexpr PvStringView kFilterDictionary = u"ACAD_FILTER";
constexpr PvStringView kSpatialEntry = u"SPATIAL";

constexpr PvStringView kClipMarker = u"ACAD_INVERTEDCLIP_ROUNDTRIP";
constexpr PvStringView kCompareMarker = u"ACAD_INVERTEDCLIP_ROUNDTRIP_COMPARE";
constexpr int kMarkerCode = 102;
constexpr int kPointCode = 10;

bool isMarker(const PvResBuf& item, PvStringView marker)
{
    return item.restype() == kMarkerCode && item.getString() == marker;
}

/// The clip points, if the chain is a record of an inverted clip whose compared boundary is `storedBoundary`.
std::optional<PvArray<PvGePoint2d>> clipOfRecord(const PvResBufPtr& chain, std::span<const PvGePoint2d> storedBoundary)
{
    const PvResBuf* item = chain.get();
    if (!item || !isMarker(*item, kClipMarker))
        return std::nullopt;
    PvArray<PvGePoint2d> clip;
    for (item = item->next().get(); item && item->restype() == kPointCode; item = item->next().get())
        clip.push_back(item->getPoint2d());
    if (clip.empty())
        return std::nullopt;
    if (!item || !isMarker(*item, kCompareMarker))
        return clip;
    std::size_t compared = 0;
    for (item = item->next().get(); item && item->restype() == kPointCode; item = item->next().get(), ++compared) {
        if (compared >= storedBoundary.size() || !item->getPoint2d().isEqualTo(storedBoundary[compared]))
            return std::nullopt;
    }
    return compared == storedBoundary.size() ? std::optional(std::move(clip)) : std::nullopt;
}

/// XCLIPFRAME: whether the boundary is drawn.
constexpr std::int16_t kFrameAlways = 1;
constexpr std::int16_t kFrameNever = 0;

/// Files keep the top three rows, four values each.
constexpr int kFiledRows = 3;

bool isSingular(const PvGeMatrix3d& matrix)
{
    constexpr double kTiny = 1e-300;
    const PvGeVector3d x = matrix.getCsXAxis();
    const PvGeVector3d y = matrix.getCsYAxis();
    const PvGeVector3d z = matrix.getCsZAxis();
    const auto isZero = [](const PvGeVector3d& v) { return v.length() <= kTiny; };
    return isZero(x) || isZero(y) || isZero(z) || isZero(x.crossProduct(y)) || isZero(y.crossProduct(z)) ||
           isZero(z.crossProduct(x));
}

void readRows(PvDbDwgFiler& filer, PvGeMatrix3d& matrix)
{
    for (int row = 0; row < kFiledRows; ++row)
        for (int column = 0; column < 4; ++column)
            matrix.entry[row][column] = filer.readDouble();
}

void writeRows(PvDbDwgFiler& filer, const PvGeMatrix3d& matrix)
{
    for (int row = 0; row < kFiledRows; ++row)
        for (int column = 0; column < 4; ++column)
            filer.writeDouble(matrix.entry[row][column]);
}

void writeRows(PvDbDxfFiler& filer, const PvGeMatrix3d& matrix)
{
    for (int row = 0; row < kFiledRows; ++row)
        for (int column = 0; column < 4; ++column)
            filer.writeDouble(40, matrix.entry[row][column]);
}

} // namespace

void PvDbFilter::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (filer.atSubclassData(kFilterSubclass)) {
        for ([[maybe_unused]] const int code : filer.groups()) {
        }
    }
}

void PvDbFilter::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(kFilterSubclass);
}

void PvDbSpatialFilter::setClipBoundary(std::span<const PvGePoint2d> points, const PvGeVector3d& normal,
                                        double elevation, double frontClip, double backClip, bool enabled)
{
    setClipBoundaryInClipSpace(points,
                               PvGeMatrix3d::translation({0, 0, -elevation}) * PvGeMatrix3d::worldToPlane(normal),
                               frontClip, backClip, enabled);
}

void PvDbSpatialFilter::setClipBoundaryInClipSpace(std::span<const PvGePoint2d> points, const PvGeMatrix3d& clipSpace,
                                                   double frontClip, double backClip, bool enabled)
{
    checkWriteAccess();
    m_clipSpace = clipSpace;
    const PvGeMatrix3d fromClipSpace = clipSpace.tryInverse().value_or(PvGeMatrix3d());
    m_origin = fromClipSpace.getCsOrigin();
    m_normal = fromClipSpace.getCsZAxis();
    m_points = PvArray<PvGePoint2d>(points);
    m_frontClip = frontClip;
    m_clipsFront = frontClip != kNoPlane;
    m_backClip = backClip;
    m_clipsBack = backClip != kNoPlane;
    m_isEnabled = enabled;
    m_invertedPoints.clear();
}

void PvDbSpatialFilter::setInverseBlockMatrix(const PvGeMatrix3d& matrix)
{
    checkWriteAccess();
    m_inverseBlock = matrix;
}

PvGeMatrix3d PvDbSpatialFilter::clipSpaceMatrix() const
{
    return isSingular(checked(m_clipSpace)) ? PvGeMatrix3d() : m_clipSpace;
}

PvGeMatrix3d PvDbSpatialFilter::inverseBlockMatrix() const
{
    return isSingular(checked(m_inverseBlock)) ? PvGeMatrix3d() : m_inverseBlock;
}

bool PvDbSpatialFilter::isBoundaryFinite() const
{
    const auto isFinite = [](const PvGeMatrix3d& matrix) {
        return std::ranges::all_of(matrix.entry, [](const auto& row) {
            return std::ranges::all_of(row, [](double value) { return std::isfinite(value); });
        });
    };
    // A plane at an infinite distance is no plane; one at no number at all is no place.
    return std::ranges::all_of(checked(m_points), [](const PvGePoint2d& point) { return point.isFinite(); }) &&
           isFinite(clipSpaceMatrix()) && isFinite(inverseBlockMatrix()) &&
           !(m_clipsFront && std::isnan(m_frontClip)) && !(m_clipsBack && std::isnan(m_backClip));
}

void PvDbSpatialFilter::fillClipBoundary(PvGiClipBoundary& boundary, bool forPlot) const
{
    boundary.normal = normal();
    boundary.point = m_origin;
    boundary.points = m_points;
    if (isClipInverted()) {
        // The keyhole clips; its frame is the clip that was drawn, without the box around the content or the slit.
        boundary.points = drawnInvertedPolygon();
        boundary.outline = {m_points};
    }
    boundary.toClipSpace = clipSpaceMatrix();
    boundary.inverseBlockTransform = inverseBlockMatrix();
    boundary.frontClipZ = m_frontClip;
    boundary.backClipZ = m_backClip;
    boundary.clipsFront = m_clipsFront;
    boundary.clipsBack = m_clipsBack;
    const PvDbDatabase* drawing = database();
    const std::int16_t frame = drawing ? static_cast<std::int16_t>(drawing->header().getXCLIPFRAME()) : kFrameNever;
    boundary.drawBoundary = drawing && (forPlot ? frame == kFrameAlways : frame != kFrameNever);
}

/// The box that the keyhole of an inverted clip spans, in clip space: the reference as it would be drawn without its
/// clip, with the boundary, and a margin; the box of the boundary alone where there is no reference to measure.
PvGeExtents2d PvDbSpatialFilter::contentBox() const
{
    const PvGeExtents2d ownBox = boundaryExtents().convert2d();
    // The filter lies in the dictionary "ACAD_FILTER" of the reference's extension dictionary.
    const auto filters = ownerId().openObject();
    const auto dictionary = filters ? filters->ownerId().openObject() : nullptr;
    const auto reference = dictionary ? dictionary->ownerId().openObject<PvDbBlockReference>() : nullptr;
    if (!reference)
        return ownBox;
    const std::optional<PvGeMatrix3d> fromClipSpace = clipSpaceMatrix().tryInverse();
    const std::optional<PvGeMatrix3d> toDefined = (reference->blockTransform() * inverseBlockMatrix()).tryInverse();
    if (!fromClipSpace || !toDefined)
        return ownBox;
    PvGeExtents3d box =
        measuredExtents(*reference, reference->blockTransform() * inverseBlockMatrix() * *fromClipSpace);
    box.transformBy(clipSpaceMatrix() * *toDefined);
    return box.isValidExtents() ? box.convert2d() : ownBox;
}

/// What the reference covers with its clip off, and the corners of the boundary, in world coordinates. The box is
/// then widened by a twentieth of its size on every side, so that the keyhole's outline stays clear of the content.
PvGeExtents3d PvDbSpatialFilter::measuredExtents(const PvDbEntity& reference, const PvGeMatrix3d& fromClipSpace) const
{
    constexpr double kMargin = 0.05;
    PvGeExtents3d box;
    {
        t_measuredFilters.push_back(this);
        const PvScopeExit measured([] { t_measuredFilters.pop_back(); });
        box = reference.getGeomExtents().value_or(PvGeExtents3d());
    }
    PvArray<PvGePoint2d> corners = m_points;
    if (corners.size() == 2)
        corners = {corners[0], {corners[0].x, corners[1].y}, corners[1], {corners[1].x, corners[0].y}};
    for (const PvGePoint2d& corner : corners)
        box.addPoint(fromClipSpace * PvGePoint3d(corner, 0));
    if (!box.isValidExtents())
        return PvGeExtents3d(PvGePoint3d::kOrigin, PvGePoint3d::kOrigin);
    const PvGeVector3d margin = box.diagonal() * kMargin;
    return {box.minPoint() - margin, box.maxPoint() + margin};
}

namespace {

/// Whether the polygon passes through every corner of the clip, as a keyhole around it does; two points stand for
/// the rectangle between them.
bool tracesClip(std::span<const PvGePoint2d> polygon, std::span<const PvGePoint2d> clip)
{
    PvArray<PvGePoint2d> corners(clip.begin(), clip.end());
    if (corners.size() == 2)
        corners = {clip[0], {clip[0].x, clip[1].y}, clip[1], {clip[1].x, clip[0].y}};
    return std::all_of(corners.begin(), corners.end(), [&](const PvGePoint2d& corner) {
        return std::any_of(polygon.begin(), polygon.end(),
                           [&](const PvGePoint2d& point) { return point.isEqualTo(corner); });
    });
}

} // namespace

/// What a file got in the clip's place, else a keyhole around it; the boundary itself where none can be built. What
/// the file got stands only where it passes round the clip: a writer may leave the clip out of it, which would then
/// hide nothing.
PvArray<PvGePoint2d> PvDbSpatialFilter::invertedPolygon() const
{
    if (m_points.size() < 2)
        return m_invertedPoints.empty() ? m_points : m_invertedPoints;
    if (!m_invertedPoints.empty() && tracesClip(m_invertedPoints, m_points))
        return m_invertedPoints;
    PvArray<PvGePoint2d> keyhole;
    return pvDbBuildInvertedClipPolygon(m_points, contentBox(), keyhole) ? keyhole : m_points;
}

/// The clip stage keeps what lies inside its boundary by the even-odd rule, so the keyhole of a clip that crosses
/// itself, which crosses itself too, still keeps all but what the clip would keep; files get the clip instead.
PvArray<PvGePoint2d> PvDbSpatialFilter::drawnInvertedPolygon() const
{
    if (m_points.size() < 2 || (!m_invertedPoints.empty() && tracesClip(m_invertedPoints, m_points)))
        return invertedPolygon();
    PvArray<PvGePoint2d> keyhole;
    const bool isSimple = pvDbBuildInvertedClipPolygon(m_points, contentBox(), keyhole);
    return isSimple || keyhole.size() > m_points.size() ? keyhole : m_points;
}

PvGeExtents3d PvDbSpatialFilter::boundaryExtents() const
{
    if (points().size() < 2)
        throw PvError(PvResult::NotInitializedYet);
    PvGeExtents3d extents(PvGePoint3d(m_points[0], 0), PvGePoint3d(m_points[0], 0));
    for (const PvGePoint2d& point : m_points)
        extents.addPoint(PvGePoint3d(point, 0));
    const PvGePoint3d low = extents.minPoint();
    const PvGePoint3d high = extents.maxPoint();
    return {{low.x, low.y, m_clipsBack ? m_backClip : -kNoPlane},
            {high.x, high.y, m_clipsFront ? m_frontClip : kNoPlane}};
}

/// Files never hold the inverted state: it travels in a round-trip record of its own.
void PvDbSpatialFilter::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    m_points.resize(filer.readShortCount(PvMinBits::Point2d));
    for (PvGePoint2d& point : m_points)
        point = filer.readPoint2d();
    m_normal = filer.readVector3d();
    m_origin = filer.readPoint3d();
    m_isEnabled = filer.readInt16() != 0;
    m_clipsFront = filer.readInt16() != 0;
    m_frontClip = m_clipsFront ? filer.readDouble() : kNoPlane;
    m_clipsBack = filer.readInt16() != 0;
    m_backClip = m_clipsBack ? filer.readDouble() : kNoPlane;
    readRows(filer, m_inverseBlock);
    readRows(filer, m_clipSpace);
    m_invertedPoints.clear();
    if (!filer.isFileFiler()) {
        m_isInverted = filer.readBool();
        if (m_isInverted) {
            m_invertedPoints.resize(filer.readShortCount(PvMinBits::Point2d));
            for (PvGePoint2d& point : m_invertedPoints)
                point = filer.readPoint2d();
        }
    }
}

void PvDbSpatialFilter::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    filer.writeShortCount(m_points.size());
    for (const PvGePoint2d& point : m_points)
        filer.writePoint2d(point);
    filer.writeVector3d(m_normal);
    filer.writePoint3d(m_origin);
    filer.writeInt16(m_isEnabled);
    filer.writeInt16(m_clipsFront);
    if (m_clipsFront)
        filer.writeDouble(m_frontClip);
    filer.writeInt16(m_clipsBack);
    if (m_clipsBack)
        filer.writeDouble(m_backClip);
    writeRows(filer, m_inverseBlock);
    writeRows(filer, m_clipSpace);
    if (!filer.isFileFiler()) {
        filer.writeBool(m_isInverted);
        if (m_isInverted) {
            filer.writeShortCount(m_invertedPoints.size());
            for (const PvGePoint2d& point : m_invertedPoints)
                filer.writePoint2d(point);
        }
    }
}

/// A 40 before any other 40 and before the 73 is the front distance; any other 40 starts the 24 values of the two
/// matrices. The points of 10 and 12 fill their lists in order, and no further than the counts announced.
void PvDbSpatialFilter::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbFilter::readDxfFields(filer);
    if (!filer.atSubclassData(kSubclass))
        return;
    m_invertedPoints.clear();
    std::size_t next = 0;
    bool hasFront = false;
    bool isPastFront = false;
    const auto store = [&next](PvArray<PvGePoint2d>& points, const PvGePoint2d& point) { points.at(next++) = point; };
    for (const int code : filer.groups()) {
        switch (code) {
        case 70:
            m_points.resize(filer.readCount());
            next = 0;
            break;
        case 170:
            m_invertedPoints.resize(filer.readCount());
            next = 0;
            break;
        case 10: store(m_points, filer.readPoint2d()); break;
        case 12: store(m_invertedPoints, filer.readPoint2d()); break;
        case 210: m_normal = filer.readVector3d(); break;
        case 11: m_origin = filer.readPoint3d(); break;
        case 71: m_isEnabled = filer.readBool(); break;
        case 72: m_clipsFront = filer.readBool(); break;
        case 73:
            m_clipsBack = filer.readBool();
            isPastFront = true;
            break;
        case 41: m_backClip = filer.readDouble(); break;
        case 280: m_isInverted = filer.readBool(); break;
        case 40:
            if (!hasFront && !isPastFront) {
                m_frontClip = filer.readDouble();
                hasFront = true;
                break;
            }
            for (PvGeMatrix3d* matrix : {&m_inverseBlock, &m_clipSpace}) {
                for (int row = 0; row < kFiledRows; ++row) {
                    for (int column = 0; column < 4; ++column) {
                        if (row + column > 0 || matrix != &m_inverseBlock)
                            filer.nextItem();
                        matrix->entry[row][column] = filer.readDouble();
                    }
                }
            }
            break;
        default: break;
        }
    }
    if (!m_clipsFront)
        m_frontClip = kNoPlane;
    if (!m_clipsBack)
        m_backClip = kNoPlane;
}

void PvDbSpatialFilter::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbFilter::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    filer.writeInt16(70, static_cast<std::int16_t>(m_points.size()));
    for (const PvGePoint2d& point : m_points)
        filer.writePoint2d(10, point);
    filer.writeVector3d(210, m_normal);
    filer.writePoint3d(11, m_origin);
    filer.writeInt16(71, m_isEnabled);
    filer.writeInt16(72, m_clipsFront);
    if (m_clipsFront)
        filer.writeDouble(40, m_frontClip);
    filer.writeInt16(73, m_clipsBack);
    if (m_clipsBack)
        filer.writeDouble(41, m_backClip);
    writeRows(filer, m_inverseBlock);
    writeRows(filer, m_clipSpace);
    if (!filer.isFileFiler()) {
        filer.writeInt8(280, m_isInverted);
        if (m_isInverted) {
            filer.writeInt16(170, static_cast<std::int16_t>(m_invertedPoints.size()));
            for (const PvGePoint2d& point : m_invertedPoints)
                filer.writePoint2d(12, point);
        }
    }
}

const PvRxClass* PvDbSpatialFilter::matchingIndexClass() const
{
    return PvDbSpatialIndex::classDescriptor();
}

/// Files hold no inverted clip: they get the keyhole as the boundary, and the clip in a round-trip record.
void PvDbSpatialFilter::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbFilter::doDecomposeForSave(to);
    if (to.version <= DwgVersion::R12 || !m_isInverted || !isDBRO() || !database()->savesRoundTrip())
        return;
    PvArray<PvGePoint2d> keyhole = invertedPolygon();
    if (!pvDbWriteInvertedClipRoundTrip(*this, m_points, keyhole))
        return;
    checkWriteAccess();
    // The keyhole stays what the clip draws as, until a load puts the clip back.
    m_invertedPoints = keyhole;
    m_points = std::move(keyhole);
}

void PvDbSpatialFilter::doComposeForLoad(const PvDbConversion& from)
{
    PvDbFilter::doComposeForLoad(from);
    std::optional<PvArray<PvGePoint2d>> clip;
    try {
        clip = pvDbReadInvertedClipRoundTrip(*this, m_points);
    } catch (const PvError& error) {
        // A damaged record costs the inverted clip, not the drawing: the boundary as stored stands.
        if (database())
            database()->warning(error.message());
    }
    if (!clip)
        return;
    m_isInverted = true;
    m_invertedPoints = std::exchange(m_points, std::move(*clip));
    if (m_invertedPoints.size() == m_points.size() &&
        std::equal(m_points.begin(), m_points.end(), m_invertedPoints.begin(),
                   [](const PvGePoint2d& a, const PvGePoint2d& b) { return a.isEqualTo(b); }))
        m_invertedPoints.clear();
}

std::optional<PvArray<PvGePoint2d>> pvDbReadInvertedClipRoundTrip(PvDbObject& object,
                                                                  std::span<const PvGePoint2d> storedBoundary)
{
    const PvDbObjectId dictionaryId = object.extensionDictionary();
    if (!dictionaryId)
        return std::nullopt;
    const auto dictionary = dictionaryId.openObject(PvDbOpenMode::Write);
    auto* entries = pvCast<PvDbDictionary>(dictionary.get());
    if (!entries)
        throw PvError(PvResult::NotThatKindOfClass);
    const PvDbObjectId recordId = entries->getAt(kRoundTripRecordKey);
    if (!recordId)
        return std::nullopt;
    const auto record = recordId.openObject(PvDbOpenMode::Write);
    const auto* xrecord = pvCast<PvDbXrecord>(record.get());
    if (!xrecord)
        throw PvError(PvResult::NotThatKindOfClass);
    std::optional<PvArray<PvGePoint2d>> clip = clipOfRecord(xrecord->resBufChain(), storedBoundary);
    record->erase();
    object.releaseExtensionDictionary();
    return clip;
}

bool pvDbWriteInvertedClipRoundTrip(PvDbObject& object, std::span<const PvGePoint2d> clip,
                                    std::span<const PvGePoint2d> storedBoundary)
{
    constexpr std::size_t kFewestClipPoints = 2;
    constexpr std::size_t kFewestBoundaryPoints = 3;
    if (clip.size() < kFewestClipPoints || storedBoundary.size() < kFewestBoundaryPoints)
        return false;
    PvResBufChain entries;
    entries.append(kMarkerCode, PvString(kClipMarker));
    for (const PvGePoint2d& point : clip)
        entries.append(kPointCode, point);
    entries.append(kMarkerCode, PvString(kCompareMarker));
    for (const PvGePoint2d& point : storedBoundary)
        entries.append(kPointCode, point);
    // The record is the clip's alone: a decomposition that runs again replaces what the last one wrote.
    object.createXrecord(kRoundTripRecordKey)->setFromResBufChain(entries.head());
    return true;
}

PvSmartPtr<PvDbSpatialFilter> pvDbEnabledSpatialFilterOf(const PvDbObject& object)
{
    const auto dictionary = object.extensionDictionary().openObject<PvDbDictionary>();
    if (!dictionary)
        return nullptr;
    const auto filters = dictionary->getAt<PvDbDictionary>(kFilterDictionary, PvDbOpenMode::Read);
    if (!filters)
        return nullptr;
    auto filter = filters->getAt<PvDbSpatialFilter>(kSpatialEntry, PvDbOpenMode::Read);
    return filter && filter->isClipEnabled() && filter->points().size() >= 2 ? filter : nullptr;
}

PvSmartPtr<PvDbSpatialFilter> pvDbSpatialFilterOf(const PvDbObject& object)
{
    PvSmartPtr<PvDbSpatialFilter> filter = pvDbEnabledSpatialFilterOf(object);
    return filter && filter->isBoundaryFinite() ? filter : nullptr;
}
