#include "kernel/db/entities/sections/PvDbSection.h"

#include "kernel/db/PvDbStubLock.h"
#include "kernel/db/entities/sections/PvDbSectionManager.h"
#include "kernel/db/entities/sections/PvDbSectionSettings.h"
#include "kernel/db/entities/solids/PvModelerServices.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/visualstyles/PvDbVisualStyle.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/views/PvDbAbstractViewTableRecord.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/gi/traits/PvGiSubEntityTraits.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/viewports/PvDbViewport.h"

#include <algorithm>

PV_DEFINE_CLASS(PvDbSection, .name = u"AcDbSection", .dxfName = u"SECTIONOBJECT", .appName = u"ObjectDBX Classes",
                .version = DwgVersion::R2007Beta, .proxyFlags = 1025, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbSection";
constexpr std::int16_t kDefaultIndicatorColorIndex = 9;
constexpr double kPercent = 0.01;

/// The flags word of the files; 2 is never set.
enum SectionFlag : std::int32_t { kLive = 1, kForwardNormal = 4 };

} // namespace

PvDbSection::PvDbSection()
{
    m_indicatorColor.setColorIndex(kDefaultIndicatorColorIndex);
}

void PvDbSection::setState(State state)
{
    checkWriteAccess();
    m_state = state;
}

void PvDbSection::setLive(bool live)
{
    checkWriteAccess();
    if (live != m_isLive)
        releaseModelerGeometry();
    m_isLive = live;
}

void PvDbSection::releaseModelerGeometry()
{
    const std::scoped_lock lock(m_modelerGeometryMutex);
    m_modelerGeometry = nullptr;
}

PvResult PvDbSection::makeSectionGeometry(const PvDbEntity& entity, PvDbSectionGeometryLists& lists,
                                          bool keepProperties) const
{
    PvModelerGeometryPtr modeler;
    {
        const std::scoped_lock lock(m_modelerGeometryMutex);
        if (!m_modelerGeometry) {
            if (const PvSmartPtr<PvModelerGeometryCreator> creator = pvModelerGeometryCreator())
                m_modelerGeometry = creator->createEmptyModeler();
        }
        modeler = m_modelerGeometry;
    }
    if (!modeler)
        return PvResult::InvalidInput;
    const PvResult result = modeler->sectionGeometry(*this, entity, lists);
    if (!keepProperties) {
        applyGeometrySettings(PvDbSectionSettings::kIntersectionBoundary, lists.boundaries);
        applyGeometrySettings(PvDbSectionSettings::kIntersectionFill, lists.fills);
        applyGeometrySettings(PvDbSectionSettings::kBackground, lists.background);
        applyGeometrySettings(PvDbSectionSettings::kForeground, lists.foreground);
        applyGeometrySettings(PvDbSectionSettings::kTangencyLines, lists.tangencyLines);
    }
    return result;
}

/// The drawing's current properties, and outside the live section type those of the settings, looked up by name in
/// the drawing: a layer or linetype that it lacks is left as it was.
void PvDbSection::applyGeometrySettings(std::int32_t kind, PvDbEntityPtrArray& entities) const
{
    const PvSmartPtr<PvDbSectionSettings> settings = openSettings();
    for (const PvDbEntityPtr& entity : entities)
        entity->applyDatabaseDefaults(database());
    if (!settings)
        return;
    const std::int32_t type = settings->currentSectionType();
    if (type == PvDbSectionSettings::kLiveSection)
        return;
    for (const PvDbEntityPtr& entity : entities) {
        entity->setLayer(settings->geometryLayer(type, kind));
        entity->setPlotStyleName(settings->geometryPlotStyleName(type, kind));
        entity->setLinetype(settings->geometryLinetype(type, kind));
        entity->setLineWeight(static_cast<PvLineWeight>(settings->geometryLineWeight(type, kind)));
        entity->setLinetypeScale(settings->geometryLinetypeScale(type, kind));
        entity->setColor(settings->geometryColor(type, kind), false);
    }
}

std::size_t PvDbSection::vertexCount() const
{
    return checked(m_state) == State::Plane ? m_vertexCount : m_points.size();
}

std::optional<PvGePoint3d> PvDbSection::vertexAt(std::size_t index) const
{
    if (index >= vertexCount() || index >= m_points.size())
        return std::nullopt;
    return m_points[index];
}

void PvDbSection::setVertices(std::vector<PvGePoint3d> points, std::size_t sectionLineCount)
{
    checkWriteAccess();
    m_vertexCount = std::min(sectionLineCount, points.size());
    m_points = std::move(points);
}

void PvDbSection::setVerticalDirection(const PvGeVector3d& direction)
{
    checkWriteAccess();
    m_verticalDirection = direction;
}

void PvDbSection::setHeights(double top, double bottom)
{
    checkWriteAccess();
    m_topHeight = top;
    m_bottomHeight = bottom;
}

PvGeVector3d PvDbSection::normal() const
{
    if (m_points.size() < 2)
        return {};
    PvGeVector3d along = m_points[1] - m_points[0];
    const double length = along.length();
    if (length <= 1e-10 || along.isParallelTo(m_verticalDirection))
        return {};
    along /= length;
    return m_verticalDirection.crossProduct(along);
}

PvGeVector3d PvDbSection::planeNormal() const
{
    const PvGeVector3d forward = normal();
    return checked(m_isForwardNormal) ? forward : -forward;
}

// Filing

void PvDbSection::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    m_state = static_cast<State>(filer.readInt32());
    const std::int32_t flags = filer.readInt32();
    m_isLive = flags & kLive;
    m_isForwardNormal = flags & kForwardNormal;
    m_name = filer.readString();
    m_verticalDirection = filer.readVector3d();
    m_topHeight = filer.readDouble();
    m_bottomHeight = filer.readDouble();
    m_indicatorTransparency = filer.readInt16();
    m_indicatorColor.dwgInAsTrueColor(filer);
    m_points.clear();
    m_vertexCount = filer.readCount(PvMinBits::Point3d);
    m_points.resize(m_vertexCount);
    for (PvGePoint3d& point : m_points)
        point = filer.readPoint3d();
    const std::size_t backLine = filer.readCount(PvMinBits::Point3d);
    m_points.reserve(m_vertexCount + backLine);
    for (std::size_t i = 0; i < backLine; ++i)
        m_points.push_back(filer.readPoint3d());
    m_settingsId = filer.readHardOwnershipId();
}

void PvDbSection::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    filer.writeInt32(static_cast<std::int32_t>(m_state));
    filer.writeInt32((m_isLive ? kLive : 0) | (m_isForwardNormal ? kForwardNormal : 0));
    filer.writeString(m_name);
    filer.writeVector3d(m_verticalDirection);
    filer.writeDouble(m_topHeight);
    filer.writeDouble(m_bottomHeight);
    filer.writeInt16(static_cast<std::int16_t>(m_indicatorTransparency));
    m_indicatorColor.dwgOutAsTrueColor(filer);
    const std::size_t sectionLine = std::min(m_vertexCount, m_points.size());
    filer.writeCount(sectionLine);
    for (std::size_t i = 0; i < sectionLine; ++i)
        filer.writePoint3d(m_points[i]);
    filer.writeCount(m_points.size() - sectionLine);
    for (std::size_t i = sectionLine; i < m_points.size(); ++i)
        filer.writePoint3d(m_points[i]);
    filer.writeHardOwnershipId(m_settingsId);
}

void PvDbSection::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    if (!filer.enterSubclass(kSubclass))
        return;
    m_points.clear();
    std::size_t backLine = 0;
    for (const int code : filer.groups()) {
        switch (pvDbDxfColorIndexGroup(code)) {
        case 1: m_name = filer.readString(); break;
        case 10: m_verticalDirection = filer.readVector3d(); break;
        case 40: m_topHeight = filer.readDouble(); break;
        case 41: m_bottomHeight = filer.readDouble(); break;
        case 70: m_indicatorTransparency = filer.readInt16(); break;
        case 90: m_state = static_cast<State>(filer.readInt32()); break;
        case 91: {
            const std::int32_t flags = filer.readInt32();
            m_isLive = flags & kLive;
            m_isForwardNormal = flags & kForwardNormal;
            break;
        }
        case 62:
            filer.pushBackItem();
            m_indicatorColor.dxfIn(filer);
            break;
        case 92:
            m_vertexCount = filer.readCount();
            for (std::size_t i = 0; i < m_vertexCount && filer.nextIs(11); ++i)
                m_points.push_back(filer.readPoint3d());
            m_vertexCount = std::min(m_vertexCount, m_points.size());
            break;
        case 93:
            backLine = filer.readCount();
            for (std::size_t i = 0; i < backLine && filer.nextIs(12); ++i)
                m_points.push_back(filer.readPoint3d());
            break;
        case 360: m_settingsId = filer.readObjectId(); break;
        default: readCommonDxfGroup(filer, code); break;
        }
    }
}

/// A section-line count beyond the points is written as the points there are, as in DWG.
void PvDbSection::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    filer.writeInt32(90, static_cast<std::int32_t>(m_state));
    filer.writeInt32(91, (m_isLive ? kLive : 0) | (m_isForwardNormal ? kForwardNormal : 0));
    filer.writeString(1, m_name);
    filer.writeVector3d(10, m_verticalDirection);
    filer.writeDouble(40, m_topHeight);
    filer.writeDouble(41, m_bottomHeight);
    filer.writeInt16(70, static_cast<std::int16_t>(m_indicatorTransparency));
    m_indicatorColor.dxfOut(filer);
    const std::size_t sectionLine = std::min(m_vertexCount, m_points.size());
    filer.writeInt32(92, static_cast<std::int32_t>(sectionLine));
    for (std::size_t i = 0; i < sectionLine; ++i)
        filer.writePoint3d(11, m_points[i]);
    filer.writeInt32(93, static_cast<std::int32_t>(m_points.size() - sectionLine));
    for (std::size_t i = sectionLine; i < m_points.size(); ++i)
        filer.writePoint3d(12, m_points[i]);
    filer.writeObjectId(360, m_settingsId);
}

// Drawing

bool PvDbSection::showsIndicator(const PvGiWorldDraw& draw) const
{
    if (draw.regenType() == PvGiRegenType::Extents)
        return true;
    const PvDbDatabase* drawing = database();
    if (!drawing)
        return true;
    const auto layout = pvDbCurrentLayoutId(*drawing).openObject<PvDbLayout>();
    if (!layout)
        return true;
    const PvDbObjectPtr viewport = layout->activeViewportId().openObject();
    PvGiRenderMode mode = PvGiRenderMode::Optimized2d;
    if (const auto entity = pvCast<PvDbViewport>(viewport))
        mode = entity->renderMode();
    else if (const auto record = pvCast<PvDbAbstractViewTableRecord>(viewport))
        mode = record->renderMode();
    else
        return true;
    return mode > PvGiRenderMode::Optimized2d;
}

/// A translucent quad for each segment of the section line, from the top to the bottom height.
void PvDbSection::drawIndicator(PvGiWorldDraw& draw, std::size_t sectionLine) const
{
    PvGiSubEntityTraits& traits = draw.subEntityTraits();
    const PvCmEntityColor saved = traits.trueColor();
    traits.setTrueColor(m_indicatorColor.entityColor());
    traits.setTransparency(PvCmTransparency::fromOpacity((100 - m_indicatorTransparency) * kPercent));
    // Made while drawing for the screen, not while exploding, recording proxy graphics or measuring.
    traits.setVisualStyle(visualStyleId(draw.regenType() < PvGiRegenType::Explode).stub());
    static constexpr std::int32_t kQuad[] = {4, 0, 1, 2, 3};
    for (std::size_t i = 1; i < sectionLine; ++i) {
        const PvGePoint3d corners[] = {m_points[i - 1] + topOffset(), m_points[i] + topOffset(),
                                       m_points[i] + bottomOffset(), m_points[i - 1] + bottomOffset()};
        draw.geometry().shell({.vertices = corners, .faceList = kQuad});
    }
    traits.setVisualStyle(nullptr);
    traits.setTrueColor(saved);
}

/// The section line, and for a boundary or a volume its back line on the layer of definition points; a volume also
/// shows its top, its bottom and its last two verticals. Each segment has a marker of its own, from 2 on.
bool PvDbSection::doWorldDraw(PvGiWorldDraw& draw) const
{
    PvGiSubEntityTraits& traits = draw.subEntityTraits();
    PvGiGeometry& geometry = draw.geometry();
    const std::size_t count = m_points.size();
    const std::size_t sectionLine = std::min(m_vertexCount, count);
    const PvGeVector3d normal = this->normal();
    PvGiMarker marker = 1;
    traits.setSelectionMarker(marker);
    if (showsIndicator(draw))
        drawIndicator(draw, sectionLine);

    const auto segment = [&](const PvGePoint3d& a, const PvGePoint3d& b, const PvGeVector3d* segmentNormal) {
        traits.setSelectionMarker(++marker);
        const PvGePoint3d ends[] = {a, b};
        geometry.polyline(ends, segmentNormal);
    };
    for (std::size_t i = 1; i < sectionLine; ++i)
        segment(m_points[i - 1], m_points[i], &normal);
    if (m_state == State::Plane)
        return true;
    // A boundary or a volume is closed around its points: one without any is damaged.
    if (count == 0)
        pvThrowError(PvResult::InvalidIndex);

    if (PvDbDatabase* drawing = database()) {
        const auto layers = drawing->getLayerTableId().openObject<PvDbLayerTable>();
        if (const PvDbObjectId defpoints = layers ? layers->getAt(PvDbSymbolName::kDefpoints) : PvDbObjectId())
            traits.setLayer(defpoints.stub());
    }
    for (std::size_t j = sectionLine > 1 ? sectionLine : 1; j < count; ++j)
        segment(m_points[j - 1], m_points[j], nullptr);
    const PvGePoint3d closing[] = {m_points.back(), m_points.front()};
    geometry.polyline(closing);
    if (m_state != State::Volume)
        return true;

    for (const PvGeVector3d& offset : {topOffset(), bottomOffset()}) {
        for (std::size_t i = 1; i < count; ++i)
            segment(m_points[i - 1] + offset, m_points[i] + offset, &normal);
        segment(m_points.back() + offset, m_points.front() + offset, &normal);
    }
    segment(m_points.back() + topOffset(), m_points.back() + bottomOffset(), &normal);
    // The second vertical stands on the point before the last, which a volume of one point lacks.
    if (count < 2)
        pvThrowError(PvResult::InvalidIndex);
    segment(m_points[count - 2] + topOffset(), m_points[count - 2] + bottomOffset(), &normal);
    return true;
}

PvDbObjectId PvDbSection::settingsId() const
{
    checkReadAccess();
    const PvDbMtObjectLock lock(&m_settingsId, isDBRO() ? database() : nullptr);
    if (!m_settingsId && isDBRO()) {
        const auto settings = pvCast<PvDbSectionSettings>(PvDbSectionSettings::classDescriptor()->create());
        m_settingsId = database()->addPvDbObject(settings.get(), objectId());
    }
    return m_settingsId;
}

PvSmartPtr<PvDbSectionSettings> PvDbSection::openSettings(PvDbOpenMode mode) const
{
    PvDbObjectPtr object;
    if (settingsId().openObject(object, mode) != PvResult::Ok)
        return nullptr;
    auto settings = pvCast<PvDbSectionSettings>(object);
    if (!settings)
        throw PvError_NotThatKindOfClass(object->rxClass(), PvDbSectionSettings::classDescriptor());
    return settings;
}

namespace {

constexpr std::u16string_view kVisualStylePrefix = u"AcSection";

/// The built-in values of a section's own visual style: a translucent face as opaque as the indicator, and plain
/// edges.
PvSmartPtr<PvDbVisualStyle> newSectionVisualStyle(int indicatorTransparency)
{
    constexpr std::int32_t kSectionStyleType = 10;
    constexpr std::int32_t kLightingModel = 2;
    constexpr std::int32_t kLightingQuality = 2;
    constexpr double kSpecularAmount = 30.0;
    constexpr std::uint32_t kWhite = 0xFFFFFF;
    constexpr std::int32_t kEdgeModel = 1;
    constexpr std::int32_t kEdgeStyles = 2;
    constexpr int kEdgeColorIndex = 7;
    constexpr std::int32_t kSolidLinePattern = 1;
    constexpr double kCreaseAngle = 1.0;
    constexpr std::int32_t kEdgeModifiers = 8;
    constexpr std::int32_t kEdgeWidth = 1;
    constexpr std::int32_t kOverhang = 6;
    constexpr std::int32_t kJitter = 2;
    constexpr std::int16_t kSilhouetteWidth = 5;
    constexpr std::int32_t kDisplaySettings = 1;

    PvGiVisualStyle style;
    style.setType(kSectionStyleType);
    PvGiVisualStyle::FaceStyle& face = style.faceStyle();
    face.setLightingModel(kLightingModel);
    face.setLightingQuality(kLightingQuality);
    face.setFaceColorMode(0);
    face.setFaceModifiers(0);
    face.setOpacityLevel((100 - indicatorTransparency) * kPercent, true);
    face.setSpecularAmount(kSpecularAmount, false);
    face.setMonoColor(PvCmEntityColor::fromRgb(kWhite), false);
    PvGiVisualStyle::EdgeStyle& edge = style.edgeStyle();
    edge.setEdgeModel(kEdgeModel);
    edge.setEdgeStyles(kEdgeStyles);
    edge.setIntersectionColor(PvCmEntityColor::fromIndex(kEdgeColorIndex));
    edge.setObscuredColor(PvCmEntityColor::none());
    edge.setObscuredLinePattern(kSolidLinePattern);
    edge.setIntersectionLinePattern(kSolidLinePattern);
    edge.setCreaseAngle(kCreaseAngle);
    edge.setEdgeModifiers(kEdgeModifiers);
    edge.setEdgeColor(PvCmEntityColor::fromIndex(kEdgeColorIndex));
    edge.setEdgeOpacityLevel(1.0, false);
    edge.setEdgeWidth(kEdgeWidth, false);
    edge.setOverhangAmount(kOverhang, false);
    edge.setJitterAmount(kJitter, false);
    edge.setSilhouetteColor(PvCmEntityColor::fromIndex(kEdgeColorIndex));
    edge.setSilhouetteWidth(kSilhouetteWidth);
    edge.setHaloGap(0, false);
    edge.setIsolines(0);
    edge.setHidePrecision(false);
    edge.setEdgeStyleApply(0);
    PvGiVisualStyle::DisplayStyle& display = style.displayStyle();
    display.setDisplaySettings(kDisplaySettings);
    display.setBrightness(0.0);
    display.setShadowType(0);

    auto object = pvCreate<PvDbVisualStyle>(style);
    object->setInternalUseOnly(true);
    return object;
}

} // namespace

PvString PvDbSection::visualStyleName() const
{
    return PvString(kVisualStylePrefix) + handle().toString();
}

PvDbObjectId PvDbSection::visualStyleId(bool create) const
{
    checkReadAccess();
    PvDbDatabase* drawing = isDBRO() ? database() : nullptr;
    const PvDbMtObjectLock lock(&m_visualStyleId, drawing);
    if (!m_visualStyleId.isNull() || !drawing)
        return m_visualStyleId;
    const PvString name = visualStyleName();
    const auto styles = drawing->getVisualStyleDictionaryId(create).openObject<PvDbDictionary>();
    if (!styles)
        return m_visualStyleId;
    m_visualStyleId = styles->getAt(name);
    if (m_visualStyleId.isNull() && create && styles->upgradeToWrite() == PvResult::Ok)
        m_visualStyleId = styles->setAt(name, newSectionVisualStyle(m_indicatorTransparency));
    return m_visualStyleId;
}

void PvDbSection::doClose()
{
    PvDbEntity::doClose();
    const PvDbDatabase* drawing = isDBRO() ? database() : nullptr;
    if (!drawing || drawing->isDatabaseLoading())
        return;
    if (isModified() || isNewObject() || isEraseStatusToggled())
        pvDbNotifySectionManager(*this);
    if (isNewObject()) {
        settingsId();
        visualStyleId(true);
    }
}

bool PvDbSection::movesExtendedDataBy(const PvGeMatrix3d& matrix) const
{
    return !matrix.isSingular();
}

PvResult PvDbSection::doTransformBy(const PvGeMatrix3d& matrix)
{
    checkWriteAccess();
    if (matrix.isSingular())
        return PvResult::Ok;
    releaseModelerGeometry();
    m_verticalDirection = matrix * m_verticalDirection;
    for (PvGePoint3d& point : m_points)
        point = matrix * point;
    return PvResult::Ok;
}
