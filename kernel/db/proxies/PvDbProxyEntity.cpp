#include "kernel/db/proxies/PvDbProxyEntity.h"

#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/explode/PvGiDrawObjectForExplode.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/proxies/PvDbProxyEntityData.h"
#include "kernel/db/proxies/PvDbProxyGraphics.h"
#include "kernel/db/proxies/PvGrDataSaver.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/gi/conveyor/PvGiPartNotDrawn.h"

PV_DEFINE_CLASS(PvDbProxyEntity, .name = u"AcDbProxyEntity", .dxfName = u"ACAD_PROXY_ENTITY", .appName = kCoreAppName,
                .dwgType = 498, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

/// Newer files keep the graphics among the common groups, older ones among the proxy's own.
void PvDbProxyEntity::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    PvBinaryData graphics(graphicsBuffer().begin(), graphicsBuffer().end());
    m_proxy.readDxf(filer, &graphics);
    setGraphicsBuffer(std::move(graphics));
    setState(State::Proxy);
}

/// R12 files have no place for a proxy.
void PvDbProxyEntity::writeDxfFields(PvDbDxfFiler& filer) const
{
    if (filer.version() <= DwgVersion::R12)
        return;
    PvDbEntity::writeDxfFields(filer);
    std::span<const std::uint8_t> graphics = graphicsBuffer();
    m_proxy.writeDxf(filer, &graphics);
}

namespace {

/// A stream of no records is its header alone.
constexpr std::size_t kEmptyGraphicsSize = 8;
/// The value of PROXYSHOW that shows no proxy.
constexpr std::int16_t kProxiesHidden = 0;

enum GraphicsKind : std::int32_t { kNoGraphics = 0, kGraphicsHidden = 1, kGraphicsShown = 2 };

} // namespace

std::int32_t PvDbProxyEntity::grDataKind() const
{
    if (!m_isReadFromFile)
        return kNoGraphics;
    const std::size_t size = graphicsBuffer().size();
    if (size <= kEmptyGraphicsSize)
        return kNoGraphics;
    return database() && database()->header().getPROXYGRAPHICS() != 0 ? kGraphicsShown : kGraphicsHidden;
}

void PvDbProxyEntity::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbProxy<PvDbEntity>::readDwgFields(filer);
    m_isReadFromFile = filer.isFileFiler();
}

/// An entity of a class that is not known here shows only the graphics that its file keeps of it: one whose file keeps
/// none shows nothing, and the view is told so, unless the drawing's host asks that no proxy be shown.
bool PvDbProxyEntity::doWorldDraw(PvGiWorldDraw& draw) const
{
    const PvDbDatabase* drawing = database();
    const PvDbHostAppServices* host = drawing ? drawing->appServices() : nullptr;
    const bool showsProxies = !host || host->getPROXYSHOW() != kProxiesHidden;
    if (showsProxies && graphicsBuffer().size() <= kEmptyGraphicsSize)
        pvGiReportPartNotDrawn(
            draw, PvError(pvFormat(u"its file keeps no graphics of it, and its class %ls is not known here",
                                   originalClass()->name())));
    return pvDbDrawRecordedGraphics(*this, draw);
}

PvResult PvDbProxyEntity::doTransformBy(const PvGeMatrix3d& matrix)
{
    if (!allows(PvProxyFlag::kTransform))
        return PvResult::NotAllowedForThisProxy;
    if (!matrix.isUniScaledOrtho())
        return PvResult::CannotTransformByNonUniformScalingMatrix;
    checkWriteAccess();
    if (!isDBRO())
        return PvResult::ObjectNotInDatabase;
    const std::unique_ptr<PvGrDataSaver> recorder = pvDbProxyGraphicsRecorder(*database(), matrix);
    pvDbDrawRecordedGraphics(*this, *recorder);
    setGraphicsBuffer(recorder->finish());
    keepTransformForRealClass(matrix);
    xDataTransformBy(matrix);
    return PvResult::Ok;
}

/// Successive transforms add up in the order they come, the latest applied last.
void PvDbProxyEntity::keepTransformForRealClass(const PvGeMatrix3d& matrix)
{
    const auto dictionary =
        pvStrictCast<PvDbDictionary>(createExtensionDictionary().safeOpenObject(PvDbOpenMode::Write));
    const PvDbObjectId entryId = dictionary->getAt(PvDbProxyEntityData::kEntryName);
    if (const auto data = pvStrictCast<PvDbProxyEntityData>(entryId.openObject(PvDbOpenMode::Write))) {
        data->setTransform(matrix * data->transform());
        return;
    }
    const auto data = pvCreate<PvDbProxyEntityData>();
    data->setTransform(matrix);
    dictionary->setAt(PvDbProxyEntityData::kEntryName, data);
}

PvDbObjectPtr PvDbProxyEntity::doDeepClone(PvDbIdMapping& mapping, PvDbObject* owner) const
{
    return allows(PvProxyFlag::kCloning) ? PvDbEntity::doDeepClone(mapping, owner) : nullptr;
}

PvResult PvDbProxyEntity::doExplode(PvDbEntityPtrArray& pieces) const
{
    return explodeGeometry(pieces);
}

namespace {

bool keepsNoProxies(DwgVersion version)
{
    return version < DwgVersion::R13;
}

} // namespace

void PvDbProxyEntity::doDecomposeForSave(const PvDbConversion& to)
{
    if (keepsNoProxies(to.version))
        PvDbEntity::doDecomposeForSave(to);
    else
        PvDbProxy<PvDbEntity>::doDecomposeForSave(to);
}

PvDbObject::Replacement PvDbProxyEntity::replacementForSave(const PvDbConversion& to)
{
    return keepsNoProxies(to.version) ? pvDbDecomposeByExplode(*this, to.version) : Replacement();
}

PvResult PvDbProxyEntity::setColor(const PvCmColor& color, bool doSubents)
{
    return ifAllowed(PvProxyFlag::kColorChange, [&] { return PvDbEntity::setColor(color, doSubents); });
}

PvResult PvDbProxyEntity::setColorIndex(int index, bool doSubents)
{
    return ifAllowed(PvProxyFlag::kColorChange, [&] { return PvDbEntity::setColorIndex(index, doSubents); });
}

PvResult PvDbProxyEntity::setColorId(PvDbObjectId id, bool doSubents)
{
    return ifAllowed(PvProxyFlag::kColorChange, [&] { return PvDbEntity::setColorId(id, doSubents); });
}

PvResult PvDbProxyEntity::setLayer(PvDbObjectId id, bool doSubents, bool allowHiddenLayer)
{
    return ifAllowed(PvProxyFlag::kLayerChange, [&] { return PvDbEntity::setLayer(id, doSubents, allowHiddenLayer); });
}

PvResult PvDbProxyEntity::setLinetype(PvDbObjectId id, bool doSubents)
{
    return ifAllowed(PvProxyFlag::kLinetypeChange, [&] { return PvDbEntity::setLinetype(id, doSubents); });
}

PvResult PvDbProxyEntity::setLinetypeScale(double scale, bool doSubents)
{
    return ifAllowed(PvProxyFlag::kLinetypeScaleChange, [&] { return PvDbEntity::setLinetypeScale(scale, doSubents); });
}

PvResult PvDbProxyEntity::setLineWeight(PvLineWeight weight, bool doSubents)
{
    return ifAllowed(PvProxyFlag::kLineweightChange, [&] { return PvDbEntity::setLineWeight(weight, doSubents); });
}

PvResult PvDbProxyEntity::setVisibility(PvDbVisibility visibility, bool doSubents)
{
    return ifAllowed(PvProxyFlag::kVisibilityChange, [&] { return PvDbEntity::setVisibility(visibility, doSubents); });
}

PvResult PvDbProxyEntity::setPlotStyleName(PvGiPlotStyleNameType type, PvDbObjectId id, bool doSubents)
{
    return ifAllowed(PvProxyFlag::kPlotStyleChange, [&] { return PvDbEntity::setPlotStyleName(type, id, doSubents); });
}

PvResult PvDbProxyEntity::setMaterial(PvDbObjectId id, bool doSubents)
{
    return ifAllowed(PvProxyFlag::kMaterialChange, [&] { return PvDbEntity::setMaterial(id, doSubents); });
}
