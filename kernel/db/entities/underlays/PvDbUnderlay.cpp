#include "kernel/db/entities/underlays/PvDbUnderlay.h"

#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/blocks/PvDbInvertedClip.h"
#include "kernel/db/blocks/PvDbSpatialFilter.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/io/dwg/containers/security/PvPwdCache.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/PvGiClipBoundary.h"
#include "kernel/gi/PvGiContext.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/PvGiViewportDraw.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/gi/conveyor/PvGiPartNotDrawn.h"
#include "kernel/gi/traits/PvGiFillTypeScope.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvWarningHold.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"

#include <atomic>
#include <numbers>

PV_DEFINE_CLASS(PvDbUnderlayItem, .name = u"PvDbUnderlayItem", .isAbstract = true);
PV_DEFINE_CLASS(PvDbDgnUnderlayItem, .name = u"PvDbDgnUnderlayItem", .isAbstract = true);
PV_DEFINE_CLASS(PvDbUnderlayFile, .name = u"PvDbUnderlayFile", .isAbstract = true);
PV_DEFINE_CLASS(PvDbUnderlayHostPE, .name = u"PvDbUnderlayHostPE", .isAbstract = true);

#define PV_DEFINE_UNDERLAY_CLASS(Class, Name, DxfName, Flags, ...) \
    PV_DEFINE_CLASS(Class, .name = Name, .dxfName = DxfName, .appName = kCoreAppName, \
                    .version = DwgVersion::R2007Beta, .proxyFlags = kUnderlayProxyFlags, \
                    .customFlags = Flags __VA_OPT__(, ) __VA_ARGS__)

namespace {

constexpr std::uint32_t kUnderlayProxyFlags = 0x481;
constexpr std::uint32_t kReferenceFlags = PvRxClassFlag::kStandard;

} // namespace

PV_DEFINE_UNDERLAY_CLASS(PvDbUnderlayDefinition, u"AcDbUnderlayDefinition", u"UNDERLAYDEFINITION",
                         PvRxClassFlag::kThreadedLoading, .isAbstract = true);
PV_DEFINE_UNDERLAY_CLASS(PvDbDwfDefinition, u"AcDbDwfDefinition", u"DWFDEFINITION", PvRxClassFlag::kThreadedLoading);
PV_DEFINE_UNDERLAY_CLASS(PvDbDgnDefinition, u"AcDbDgnDefinition", u"DGNDEFINITION", PvRxClassFlag::kThreadedLoading);
PV_DEFINE_UNDERLAY_CLASS(PvDbPdfDefinition, u"AcDbPdfDefinition", u"PDFDEFINITION", PvRxClassFlag::kThreadedLoading);
// Files name the references' records by the kind of underlay, not by the class.
PV_DEFINE_UNDERLAY_CLASS(PvDbUnderlayReference, u"AcDbUnderlayReference", u"UNDERLAYREFERENCE", kReferenceFlags,
                         .isAbstract = true);
PV_DEFINE_UNDERLAY_CLASS(PvDbDwfReference, u"AcDbDwfReference", u"DWFUNDERLAY", kReferenceFlags);
PV_DEFINE_UNDERLAY_CLASS(PvDbDgnReference, u"AcDbDgnReference", u"DGNUNDERLAY", kReferenceFlags);
PV_DEFINE_UNDERLAY_CLASS(PvDbPdfReference, u"AcDbPdfReference", u"PDFUNDERLAY", kReferenceFlags);

namespace {

constexpr PvStringView kDefinitionSubclass = u"AcDbUnderlayDefinition";
constexpr PvStringView kReferenceSubclass = u"AcDbUnderlayReference";
constexpr PvStringView kNoLoad = u"NOLOAD";
constexpr PvStringView kAcadApp = u"ACAD";
constexpr PvStringView kLayerOverrideApp = u"AdeskUnderlayLayerOverrideData";
constexpr int kXDataString = 1000;

/// What the failed note's lines say, where they stand in the item's units, and how high they are.
constexpr double kNoteTextSize = 0.2;
constexpr double kNoteLineSpacing = 1.0 / 3.0;
/// What a view that hides or shades shows in an underlay's place.
constexpr PvStringView kShadedViewNote = u"Underlays can only be viewed in the 2D wireframe visual style.";
/// An axis shorter than this is no axis.
constexpr double kDegenerateLength = 1e-10;
/// The most points that a DXF count reserves room for.
constexpr std::size_t kMostReservedPoints = 32767;

/// Each kind of host is asked for once a run, whatever the answer.
bool firstAttempt(std::atomic<bool>& attempted)
{
    return !attempted.exchange(true);
}

bool tryHostModule(std::atomic<bool>& attempted, PvStringView moduleName)
{
    if (!firstAttempt(attempted))
        return false;
    pvDynamicLinker().loadModule(moduleName, true);
    return true;
}

PvArray<PvGePoint3d> framePolyline(std::span<const PvGePoint2d> points)
{
    PvArray<PvGePoint3d> polyline;
    if (points.size() == 2) {
        const PvGePoint2d& low = points[0];
        const PvGePoint2d& high = points[1];
        polyline = {{low.x, low.y, 0.0},
                    {low.x, high.y, 0.0},
                    {high.x, high.y, 0.0},
                    {high.x, low.y, 0.0},
                    {low.x, low.y, 0.0}};
        return polyline;
    }
    for (const PvGePoint2d& point : points)
        polyline.emplace_back(point.x, point.y, 0.0);
    if (!polyline.empty() && !polyline.back().isEqualTo(polyline.front()))
        polyline.push_back(polyline.front());
    return polyline;
}

PvGeExtents2d itemBox(const PvDbUnderlayItem& item)
{
    PvGePoint2d min, max;
    item.getExtents(min, max);
    return {min, max};
}

/// The drawing's standard text style at a size of its own, with its fonts loaded.
PvGiTextStyle standardStyle(PvDbDatabase& drawing, double size)
{
    PvGiTextStyle style;
    pvGiTextStyleFromDb(drawing.getTextStyleStandardId(), style);
    style.setTextSize(size);
    style.loadFonts(&drawing);
    return style;
}

/// What a log says of an underlay that does not show.
PvString unshownReason(PvResult result, const PvDbUnderlayDefinition& definition)
{
    switch (result) {
    case PvResult::ProtocolExtensionObjectIsBad: return u"no reader of its kind is built in";
    case PvResult::KeyNotFound: return pvFormat(u"the file has no item \"%ls\"", definition.itemName());
    default: return pvFormat(u"the file cannot be opened (%ls)", PvError(result).description());
    }
}

} // namespace

// Definitions

void PvDbUnderlayDefinition::setSourceFileName(PvStringView name)
{
    checkWriteAccess();
    m_sourceFileName = PvString(name);
    m_foundPath.clear();
}

void PvDbUnderlayDefinition::setItemName(PvStringView name)
{
    checkWriteAccess();
    m_itemName = PvString(name);
}

PvString PvDbUnderlayDefinition::dictionaryKey() const
{
    return u"ACAD_" + PvString(rxClass()->dxfName()) + u"S";
}

PvDbObjectId PvDbUnderlayDefinition::addToDatabase(PvDbDatabase& database, PvStringView name)
{
    if (name.empty())
        throw PvError(PvResult::InvalidInput);
    if (this->database())
        return objectId();
    const PvString key = dictionaryKey();
    const auto named = database.getNamedObjectsDictionaryId().openObject<PvDbDictionary>();
    if (!named)
        throw PvError(PvResult::NoDatabase);
    PvDbObjectId kindId = named->getAt(PvStringView(key));
    if (kindId.isNull()) {
        named->upgradeToWrite();
        kindId = named->setAt(PvStringView(key), pvCreate<PvDbDictionary>());
    }
    const auto kind = kindId.openObject<PvDbDictionary>(PvDbOpenMode::Write);
    if (!kind)
        throw PvError(PvResult::NotThatKindOfClass);
    if (kind->has(name))
        throw PvError(PvResult::DuplicateKey);
    return kind->setAt(name, this);
}

PvString PvDbUnderlayDefinition::foundFilePath() const
{
    PvDbDatabase* drawing = database();
    if (!drawing)
        throw PvError(PvResult::NoDatabase);
    std::lock_guard lock(m_loadMutex);
    if (m_foundPath.isEmpty())
        m_foundPath = drawing->appServices()->findFile(PvStringView(m_sourceFileName), drawing, FindFileHint::Underlay);
    return m_foundPath;
}

PvResult PvDbUnderlayDefinition::loadWithPassword(const PvDbUnderlayHostPE& host, PvStringView path,
                                                  PvStringView password, PvSmartPtr<PvDbUnderlayFile>& file)
{
    PvResult result = host.load(path, password, file);
    if (result != PvResult::PasswordIsIncorrect)
        return result;
    PvDbDatabase* drawing = database();
    if (!drawing)
        return PvResult::NoDatabase;
    PvDbHostAppServices& host_ = *drawing->appServices();
    for (const PvString& cached : host_.passwordCache().passwords()) {
        result = host.load(path, PvStringView(cached), file);
        if (result == PvResult::Ok)
            return result;
    }
    if (result != PvResult::PasswordIsIncorrect)
        return result;
    const std::optional<PvString> typed = host_.getPassword(path, false);
    if (!typed)
        return PvResult::PasswordIsIncorrect;
    result = host.load(path, PvStringView(*typed), file);
    if (result == PvResult::Ok)
        host_.passwordCache().add(*typed);
    return result;
}

PvResult PvDbUnderlayDefinition::load(PvStringView password)
{
    checkReadAccess();
    std::lock_guard lock(m_loadMutex);
    const PvDbUnderlayHostPE* host = pvQuery<PvDbUnderlayHostPE>(this);
    if (!host) {
        if (!loadHostModule())
            return PvResult::ProtocolExtensionObjectIsBad;
        host = pvQuery<PvDbUnderlayHostPE>(this);
        if (!host)
            return PvResult::ProtocolExtensionObjectIsBad;
    }
    PvSmartPtr<PvDbUnderlayFile> file;
    const PvResult result = loadWithPassword(*host, PvStringView(foundFilePath()), password, file);
    if (result != PvResult::Ok) {
        if (result != PvResult::PasswordIsIncorrect && result != PvResult::NoDatabase)
            m_loadFailed = true;
        return result;
    }
    m_item = file ? file->getItem(PvStringView(m_itemName)) : nullptr;
    m_loaded = m_item != nullptr;
    if (!m_loaded)
        return PvResult::KeyNotFound;
    m_loadFailed = false;
    m_noLoad = false;
    if (isMarkedNoLoad())
        clearNoLoadFlag();
    return PvResult::Ok;
}

/// The first answer tries the load, and the drawing's log says once why the underlay cannot show. Every answer tells
/// it again, shown once, so that where threads draw the drawing the first underlay in drawing order tells it, not the
/// one that tried the load.
bool PvDbUnderlayDefinition::isLoaded() const
{
    checkReadAccess();
    std::lock_guard lock(m_loadMutex);
    if (m_loadPending) {
        m_noLoad = isMarkedNoLoad();
        if (!m_noLoad) {
            auto& self = const_cast<PvDbUnderlayDefinition&>(*this);
            const PvResult result = self.load({});
            if (result != PvResult::Ok)
                m_failure =
                    pvFormat(u"The underlay \"%ls\" is not shown: %ls", m_sourceFileName, unshownReason(result, *this));
        }
        m_loadPending = false;
    }
    // The failures of the definitions of a drawing, each told once.
    struct FailuresShown : PvWarnedOnce {};
    if (const PvDbDatabase* drawing = database(); drawing && !m_failure.isEmpty() && !m_loaded)
        drawing->warning(m_failure, {&drawing->feature<FailuresShown>(), pvDbObjectIdName(objectId())});
    return m_loaded;
}

bool PvDbUnderlayDefinition::isLoadFailed() const
{
    checkReadAccess();
    std::lock_guard lock(m_loadMutex);
    return m_loadFailed;
}

PvSmartPtr<PvDbUnderlayItem> PvDbUnderlayDefinition::item() const
{
    checkReadAccess();
    std::lock_guard lock(m_loadMutex);
    return m_item;
}

bool PvDbUnderlayDefinition::isMarkedNoLoad() const
{
    const PvResBufPtr data = xData(kAcadApp);
    for (const PvResBuf* item = data.get(); item; item = item->next().get()) {
        if (item->restype() == kXDataString)
            return item->getString() == kNoLoad;
    }
    return false;
}

/// The chain starts with the application's name, so a text always has an item before it.
void PvDbUnderlayDefinition::clearNoLoadFlag()
{
    const PvResBufPtr data = xData(kAcadApp);
    for (PvResBuf* previous = data.get(); previous && previous->next(); previous = previous->next().get()) {
        const PvResBufPtr& item = previous->next();
        if (item->restype() == kXDataString && item->getString() == kNoLoad) {
            previous->setNext(item->next());
            if (upgradeToWrite() == PvResult::Ok)
                setXData(data);
            return;
        }
    }
}

void PvDbUnderlayDefinition::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    m_sourceFileName = filer.readString();
    m_itemName = filer.readString();
    m_foundPath.clear();
}

void PvDbUnderlayDefinition::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    filer.writeString(m_sourceFileName);
    filer.writeString(m_itemName);
}

void PvDbUnderlayDefinition::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    for (const int code : filer.groups(kDefinitionSubclass)) {
        switch (code) {
        case 1: m_sourceFileName = filer.readString(); break;
        case 2: m_itemName = filer.readString(); break;
        default: break;
        }
    }
    m_foundPath.clear();
}

void PvDbUnderlayDefinition::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(kDefinitionSubclass);
    filer.writeString(1, m_sourceFileName);
    filer.writeString(2, m_itemName);
}

bool PvDbDwfDefinition::loadHostModule() const
{
    static std::atomic<bool> attempted = false;
    return tryHostModule(attempted, u"PV_DwfUnderlay");
}

bool PvDbDgnDefinition::loadHostModule() const
{
    static std::atomic<bool> attempted = false;
    return tryHostModule(attempted, u"PV_DgnUnderlay");
}

bool PvDbPdfDefinition::loadHostModule() const
{
    static std::atomic<bool> attempted = false;
    return tryHostModule(attempted, u"PV_PdfUnderlay.pvm");
}

// References

void PvDbUnderlayReference::setDefinitionId(PvDbObjectId id)
{
    checkWriteAccess();
    m_definition = id;
}

void PvDbUnderlayReference::setFlags(std::uint8_t flags)
{
    checkWriteAccess();
    m_flags = flags;
}

void PvDbUnderlayReference::setClipBoundary(std::span<const PvGePoint2d> points)
{
    checkWriteAccess();
    m_clipBoundary.assign(points.begin(), points.end());
    m_oldFormatBoundary.clear();
}

PvGeMatrix3d PvDbUnderlayReference::transform() const
{
    checkReadAccess();
    return PvGeMatrix3d::planeToWorld(m_normal) * PvGeMatrix3d::translation(m_position.asVector()) *
           PvGeMatrix3d::rotation(m_rotation, PvGeVector3d::kZAxis) * PvGeMatrix3d::scaling(m_scale);
}

PvResult PvDbUnderlayReference::setTransform(const PvGeMatrix3d& matrix)
{
    if (!matrix.isScaledOrtho())
        return PvResult::CannotTransformByNonOrthoMatrix;
    const PvGeVector3d zAxis = matrix.getCsZAxis();
    const double zLength = zAxis.length();
    if (zLength < kDegenerateLength)
        return PvResult::CannotTransformByNonOrthoMatrix;
    checkWriteAccess();
    m_normal = zAxis / zLength;
    PvGeMatrix3d inPlane = PvGeMatrix3d::worldToPlane(m_normal) * matrix;
    const bool mirrors = inPlane.det() <= 0.0;
    PvGeScale3d scale = inPlane.axisLengths();
    if (mirrors)
        scale.sx = -scale.sx;
    inPlane.setCoordSystem(inPlane.getCsOrigin(), inPlane.getCsXAxis() / scale.sx, inPlane.getCsYAxis() / scale.sy,
                           inPlane.getCsZAxis() / scale.sz);
    m_scale = scale;
    double rotation = std::atan2(inPlane(1, 0), inPlane(0, 0));
    if (rotation < 0.0)
        rotation += 2.0 * std::numbers::pi;
    m_rotation = rotation;
    m_position = inPlane.getCsOrigin();
    m_oldFormatBoundary.clear();
    return PvResult::Ok;
}

PvResult PvDbUnderlayReference::doTransformBy(const PvGeMatrix3d& matrix)
{
    const PvResult result = setTransform(matrix * transform());
    if (result == PvResult::Ok)
        xDataTransformBy(matrix);
    return result;
}

PvSmartPtr<PvDbUnderlayDefinition> PvDbUnderlayReference::openDefinition() const
{
    if (m_definition.isNull())
        return nullptr;
    return pvStrictCast<PvDbUnderlayDefinition>(m_definition.openObject());
}

PvArray<PvGePoint2d> PvDbUnderlayReference::clipBoundaryForOldFormats() const
{
    checkReadAccess();
    if (!m_oldFormatBoundary.empty())
        return m_oldFormatBoundary;
    if (m_clipBoundary.size() <= 1)
        return m_clipBoundary;
    const auto definition = openDefinition();
    const PvSmartPtr<PvDbUnderlayItem> item = definition && definition->isLoaded() ? definition->item() : nullptr;
    if (!item)
        return m_clipBoundary;
    const PvGeExtents2d box = itemBox(*item);
    if (!box.isValidExtents()) {
        m_oldFormatBoundary = m_clipBoundary;
        return m_oldFormatBoundary;
    }
    PvArray<PvGePoint2d> polygon;
    m_oldFormatBoundary = pvDbInvertedClipToPolygon(m_clipBoundary, box, polygon) ? polygon : m_clipBoundary;
    return m_oldFormatBoundary;
}

std::int32_t PvDbUnderlayReference::layerCount() const
{
    checkReadAccess();
    const auto definition = openDefinition();
    if (!definition || !definition->isLoaded())
        return 0;
    return definition->item()->layerCount();
}

PvResult PvDbUnderlayReference::loadedItem(PvSmartPtr<PvDbUnderlayItem>& item) const
{
    const auto definition = openDefinition();
    if (!definition)
        return PvResult::NullObjectId;
    if (!definition->isLoaded())
        return PvResult::FileNotFound;
    item = definition->item();
    return PvResult::Ok;
}

PvGeMatrix3d PvDbUnderlayReference::getEcs() const
{
    return PvGeMatrix3d::planeToWorld(normal());
}

PvResult PvDbUnderlayReference::doGetOsnapPoints(std::int32_t snapMode, PvGiMarker marker, const PvGePoint3d& pickPoint,
                                                 const PvGePoint3d& lastPoint, const PvGeMatrix3d& worldToEye,
                                                 PvArray<PvGePoint3d>& points) const
{
    PvSmartPtr<PvDbUnderlayItem> item;
    if (const PvResult found = loadedItem(item); found != PvResult::Ok)
        return found;
    PvArray<std::int32_t> geometryIds;
    return item->getOsnapPoints(transform(), snapMode, marker, pickPoint, lastPoint, PvGeMatrix3d(), worldToEye, points,
                                geometryIds);
}

bool PvDbUnderlayReference::doIsContentSnappable() const
{
    if (!database())
        throw PvError(PvResult::NoDatabase);
    return snapSetting(*database()->appServices());
}

PvResult PvDbUnderlayReference::layerAt(std::int32_t index, PvDbUnderlayLayerRecord& layer) const
{
    checkReadAccess();
    PvSmartPtr<PvDbUnderlayItem> item;
    if (const PvResult found = loadedItem(item); found != PvResult::Ok)
        return found;
    if (const PvResult result = item->getLayer(index, layer); result != PvResult::Ok)
        return result;
    layer.state = PvDbUnderlayLayerRecord::kOn;
    const PvResBufPtr overrides = xData(kLayerOverrideApp);
    for (const PvResBuf* entry = overrides ? overrides->next().get() : nullptr; entry; entry = entry->next().get()) {
        if (entry->type() == PvDxfCode::Type::String && entry->getString() == layer.name) {
            layer.state = PvDbUnderlayLayerRecord::kOff;
            break;
        }
    }
    return PvResult::Ok;
}

PvDbUnderlayDrawParams PvDbUnderlayReference::drawParams() const
{
    return {.contrast = m_contrast,
            .fade = m_fade,
            .monochrome = (m_flags & kMonochrome) != 0,
            .adjustColorForBackground = (m_flags & kAdjustForBackground) != 0,
            .layers = {}};
}

PvArray<PvGePoint2d> PvDbUnderlayReference::framePoints(const PvDbUnderlayItem& item) const
{
    PvArray<PvGePoint2d> points;
    if (isClipped()) {
        points = m_clipBoundary;
    } else {
        const PvGeExtents2d box = itemBox(item);
        points = {box.minPoint(), box.maxPoint()};
    }
    pvDbOrderRectangleCorners(points);
    return points;
}

bool PvDbUnderlayReference::isFrameVisible(const PvGiCommonDraw& draw) const
{
    const auto* drawing = pvCast<PvDbDatabase>(draw.context().database());
    const std::int16_t setting = drawing ? frameSetting(*drawing) : std::int16_t{kFrameShownAndPlotted};
    if (draw.context().isPlotGeneration())
        return setting == kFrameShownAndPlotted;
    return setting != kFrameHidden;
}

void PvDbUnderlayReference::drawMissingNote(PvGiWorldDraw& draw, const PvDbUnderlayDefinition& definition) const
{
    PvDbDatabase* const drawing = database();
    if (!drawing)
        return;
    const PvGiTextStyle style = standardStyle(*drawing, kNoteTextSize);
    PvGiTransformScope placed(draw.geometry(), transform());
    const PvString lines[] = {u"Sheet: " + definition.itemName(), u"File: " + definition.sourceFileName(),
                              PvString(u"Missing or invalid reference")};
    double y = 0.0;
    for (const PvString& line : lines) {
        draw.geometry().text({0.0, y, 0.0}, PvGeVector3d::kZAxis, PvGeVector3d::kXAxis, PvStringView(line), true,
                             style);
        y += kNoteLineSpacing;
    }
}

/// One line of the standard style across the middle of the item's extents, as high as an aligned text between
/// their left and right edges.
void PvDbUnderlayReference::drawShadedViewNote(PvGiViewportDraw& draw, const PvDbUnderlayItem& item) const
{
    PvDbDatabase* const drawing = database();
    if (!drawing)
        return;
    const PvGeExtents2d box = itemBox(item);
    const double middle = (box.minPoint().y + box.maxPoint().y) / 2.0;
    const PvGePoint3d start(box.minPoint().x, middle, 0.0);
    const PvDbObjectId standard = drawing->getTextStyleStandardId();
    const auto note = pvCreate<PvDbText>();
    note->applyDatabaseDefaults(drawing);
    note->setTextStyle(standard);
    note->setTextString(PvString(kShadedViewNote));
    note->setPosition(start);
    note->setAlignmentPoint({box.maxPoint().x, middle, 0.0});
    note->setHorizontalMode(PvDbText::HorizontalMode::Aligned);
    note->setVerticalMode(PvDbText::VerticalMode::Middle);
    note->adjustAlignment();
    const PvGiTextStyle style = standardStyle(*drawing, note->height());
    const PvGiFillTypeScope filled(draw.subEntityTraits(), PvGiFillType::Always);
    draw.geometry().text(start, PvGeVector3d::kZAxis, PvGeVector3d::kXAxis, kShadedViewNote, true, style);
}

bool PvDbUnderlayReference::doWorldDraw(PvGiWorldDraw& draw) const
{
    checkReadAccess();
    if (!(m_flags & kShown))
        return false;
    const auto definition = openDefinition();
    if (!definition) {
        // Without its definition an underlay knows neither its file nor its size: nothing of it can show.
        pvGiReportPartNotDrawn(draw, PvError(PvResult::NullObjectId));
        return true;
    }
    if (!definition->isLoaded()) {
        if (!definition->isLoadFailed())
            return false;
        switch (draw.regenType()) {
        case PvGiRegenType::StandardDisplay:
        case PvGiRegenType::HideOrShade:
        case PvGiRegenType::Render: drawMissingNote(draw, *definition); break;
        default: break;
        }
        return true;
    }
    const PvSmartPtr<PvDbUnderlayItem> item = definition->item();
    const PvGeMatrix3d placement = transform();
    PvGiTransformScope placed(draw.geometry(), placement);
    if (draw.regenType() == PvGiRegenType::Extents) {
        if (isFrameVisible(draw))
            draw.geometry().polyline(framePolyline(framePoints(*item)));
        return true;
    }
    std::optional<PvGiClipBoundary> clip;
    if (isClipped()) {
        clip.emplace();
        clip->normal = m_normal;
        clip->point = m_position;
        clip->inverseBlockTransform = placement.inverse();
        clip->points = m_clipBoundary;
        pvDbOrderRectangleCorners(clip->points);
        if (isClipInverted()) {
            clip->outline = {clip->points};
            clip->points = clipBoundaryForOldFormats();
        }
    }
    PvGiClipScope clipped(draw.geometry(), clip ? &*clip : nullptr);
    item->worldDraw(draw, drawParams());
    return false;
}

/// A frame that does not show is left out: a picture has no selection for it to serve.
void PvDbUnderlayReference::doViewportDraw(PvGiViewportDraw& draw) const
{
    checkReadAccess();
    const auto definition = openDefinition();
    if (!definition || !definition->isLoaded())
        return;
    const PvSmartPtr<PvDbUnderlayItem> item = definition->item();
    PvDbUnderlayDrawParams params = drawParams();
    params.layers.resize(static_cast<std::size_t>(std::max(0, item->layerCount())));
    for (std::size_t i = 0; i < params.layers.size(); ++i)
        layerAt(static_cast<std::int32_t>(i), params.layers[i]);
    PvGiTransformScope placed(draw.geometry(), transform());
    const PvArray<PvGePoint2d> points = framePoints(*item);
    if (m_flags & kShown) {
        PvGiClipBoundary clip;
        clip.normal = m_normal;
        clip.point = m_position;
        clip.points = points;
        if (isClipped() && isClipInverted()) {
            clip.outline = {points};
            clip.points = clipBoundaryForOldFormats();
        }
        PvGiClipScope clipped(draw.geometry(), clip);
        if (pvGiDrawsFacesAsFaces(draw.regenType()))
            drawShadedViewNote(draw, *item);
        else
            item->viewportDraw(draw, params);
    }
    if (isFrameVisible(draw))
        draw.geometry().polyline(framePolyline(points));
}

std::optional<PvGeExtents3d> PvDbUnderlayReference::doGetGeomExtents() const
{
    const auto definition = openDefinition();
    if (!definition || !definition->isLoaded())
        return std::nullopt;
    PvGeExtents3d extents;
    for (const PvGePoint3d& point : framePolyline(framePoints(*definition->item())))
        extents.addPoint(point);
    extents.transformBy(transform());
    return extents;
}

/// Files up to 2007 know no inverted clips: they get the ordinary polygon that shows the same, and the round-trip
/// record gives the inverted clip back when they are read.
void PvDbUnderlayReference::doDecomposeForSave(const PvDbConversion& to)
{
    if (to.version <= DwgVersion::R12) {
        erase();
        return;
    }
    PvDbEntity::doDecomposeForSave(to);
    if (to.version > DwgVersion::R2007 || !isClipInverted() || !database()->savesRoundTrip())
        return;
    PvArray<PvGePoint2d> stored = clipBoundaryForOldFormats();
    if (pvDbWriteInvertedClipRoundTrip(*this, m_clipBoundary, stored)) {
        checkWriteAccess();
        m_clipBoundary = std::move(stored);
    }
}

void PvDbUnderlayReference::doComposeForLoad(const PvDbConversion& from)
{
    PvDbEntity::doComposeForLoad(from);
    if (std::optional<PvArray<PvGePoint2d>> inverted = pvDbReadInvertedClipRoundTrip(*this, m_clipBoundary)) {
        m_oldFormatBoundary = std::move(m_clipBoundary);
        m_clipBoundary = std::move(*inverted);
    }
}

void PvDbUnderlayReference::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    m_normal = filer.readVector3d();
    m_position = filer.readPoint3d();
    m_rotation = filer.readDouble();
    m_scale.sx = filer.readDouble();
    m_scale.sy = filer.readDouble();
    m_scale.sz = filer.readDouble();
    m_definition = filer.readHardPointerId();
    m_flags = filer.readUInt8();
    m_contrast = filer.readUInt8();
    m_fade = filer.readUInt8();
    m_clipBoundary.resize(filer.readCount(PvMinBits::Point2d));
    for (PvGePoint2d& point : m_clipBoundary)
        point = filer.readPoint2d();
    m_oldFormatBoundary.clear();
    if ((m_flags & kClipInverted) && !filer.isFileFiler()) {
        m_oldFormatBoundary.resize(filer.readShortCount(PvMinBits::Point2d));
        for (PvGePoint2d& point : m_oldFormatBoundary)
            point = filer.readPoint2d();
    }
}

void PvDbUnderlayReference::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    filer.writeVector3d(m_normal);
    filer.writePoint3d(m_position);
    filer.writeDouble(m_rotation);
    filer.writeDouble(m_scale.sx);
    filer.writeDouble(m_scale.sy);
    filer.writeDouble(m_scale.sz);
    filer.writeHardPointerId(m_definition);
    filer.writeUInt8(m_flags);
    filer.writeUInt8(m_contrast);
    filer.writeUInt8(m_fade);
    filer.writeCount(m_clipBoundary.size());
    for (const PvGePoint2d& point : m_clipBoundary)
        filer.writePoint2d(point);
    if ((m_flags & kClipInverted) && !filer.isFileFiler()) {
        const PvArray<PvGePoint2d> oldFormat = clipBoundaryForOldFormats();
        filer.writeInt16(static_cast<std::int16_t>(oldFormat.size()));
        for (const PvGePoint2d& point : oldFormat)
            filer.writePoint2d(point);
    }
}

void PvDbUnderlayReference::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    if (!filer.hasSubclass(kReferenceSubclass))
        return;
    m_clipBoundary.clear();
    m_oldFormatBoundary.clear();
    for (const int code : filer.groups(kReferenceSubclass)) {
        switch (code) {
        case 10: m_position = filer.readPoint3d(); break;
        case 41: m_scale.sx = filer.readDouble(); break;
        case 42: m_scale.sy = filer.readDouble(); break;
        case 43: m_scale.sz = filer.readDouble(); break;
        case 50: m_rotation = filer.readAngle(); break;
        case 210: m_normal = filer.readVector3d(); break;
        case 340: m_definition = filer.readObjectId(); break;
        case 280: m_flags = filer.readUInt8(); break;
        case 281: m_contrast = filer.readUInt8(); break;
        case 282: m_fade = filer.readUInt8(); break;
        case 11: m_clipBoundary.push_back(filer.readPoint2d()); break;
        case 12: m_oldFormatBoundary.push_back(filer.readPoint2d()); break;
        case 170: m_oldFormatBoundary.reserve(std::min(filer.readCount(), kMostReservedPoints)); break;
        default: readCommonDxfGroup(filer, code); break;
        }
    }
}

void PvDbUnderlayReference::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kReferenceSubclass);
    filer.writeObjectId(340, m_definition);
    filer.writePoint3d(10, m_position);
    filer.writeDoubleOpt(41, m_scale.sx, 1.0);
    filer.writeDoubleOpt(42, m_scale.sy, 1.0);
    filer.writeDoubleOpt(43, m_scale.sz, 1.0);
    filer.writeAngleOpt(50, m_rotation);
    if (filer.filerType() == PvDbFiler::kBagFiler)
        filer.writeVector3d(210, m_normal);
    else
        filer.writeVector3dOpt(210, m_normal, PvGeVector3d::kZAxis);
    filer.writeUInt8Opt(280, m_flags, 1);
    filer.writeUInt8Opt(281, m_contrast, PvDbDwfReference::kDefaultContrast);
    filer.writeUInt8Opt(282, m_fade, PvDbDwfReference::kDefaultFade);
    for (const PvGePoint2d& point : m_clipBoundary)
        filer.writePoint2d(11, point);
    if ((m_flags & kClipInverted) && !filer.isFileFiler()) {
        const PvArray<PvGePoint2d> oldFormat = clipBoundaryForOldFormats();
        filer.writeInt16(170, static_cast<std::int16_t>(oldFormat.size()));
        for (const PvGePoint2d& point : oldFormat)
            filer.writePoint2d(12, point);
    }
}

std::int16_t PvDbDwfReference::frameSetting(const PvDbDatabase& database) const
{
    return database.header().getDWFFRAME();
}

std::int16_t PvDbDgnReference::frameSetting(const PvDbDatabase& database) const
{
    return database.header().getDGNFRAME();
}

PvGiAttributes PvDbPdfReference::doSetAttributes(PvGiDrawableTraits* traits) const
{
    return PvDbUnderlayReference::doSetAttributes(traits) | PvGiAttribute::Underlay;
}

std::int16_t PvDbPdfReference::frameSetting(const PvDbDatabase& database) const
{
    return database.header().getPDFFRAME();
}

bool PvDbDwfReference::snapSetting(const PvDbHostAppServices& host) const
{
    return host.getDWFOSNAP();
}

bool PvDbDgnReference::snapSetting(const PvDbHostAppServices& host) const
{
    return host.getDGNOSNAP();
}

bool PvDbPdfReference::snapSetting(const PvDbHostAppServices& host) const
{
    return host.getPDFOSNAP();
}

PvRxClassList pvDbUnderlayClasses()
{
    static constexpr const PvRxClass* kClasses[] = {
        PvDbUnderlayItem::classDescriptor(),       PvDbDgnUnderlayItem::classDescriptor(),
        PvDbUnderlayFile::classDescriptor(),       PvDbUnderlayHostPE::classDescriptor(),
        PvDbUnderlayDefinition::classDescriptor(), PvDbDwfDefinition::classDescriptor(),
        PvDbDgnDefinition::classDescriptor(),      PvDbPdfDefinition::classDescriptor(),
        PvDbUnderlayReference::classDescriptor(),  PvDbDwfReference::classDescriptor(),
        PvDbDgnReference::classDescriptor(),       PvDbPdfReference::classDescriptor(),
    };
    return kClasses;
}
