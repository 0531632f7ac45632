#include "kernel/db/annotation/PvDbObjectContextData.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/scales/PvDbScale.h"
#include "kernel/db/proxies/PvDbProxyReplacement.h"
#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvDbObjectContextData, .isAbstract = true);
PV_DEFINE_CLASS(PvDbAnnotScaleObjectContextData, .name = u"AcDbAnnotScaleObjectContextData",
                .dxfName = u"ACDB_ANNOTSCALEOBJECTCONTEXTDATA_CLASS", .appName = kCoreAppName,
                .version = DwgVersion::R2007,
                .proxyFlags = PvProxyFlag::kErase | PvProxyFlag::kCloning | PvProxyFlag::kNoWarning,
                .customFlags = PvRxClassFlag::kThreadedLoading);

namespace {

/// The marker of the common fields; the abstract class itself is registered under its own name.
constexpr PvStringView kCommonSubclass = u"AcDbObjectContextData";
/// The version of the records that files from 2010 on carry.
constexpr std::int16_t kClassVersion2010 = 4;

/// What a DXF file of the version says the record's version is.
std::int16_t dxfClassVersion(std::int16_t stored, DwgVersion version)
{
    if (version > DwgVersion::R2007)
        return kClassVersion2010;
    return std::min(stored, PvDbObjectContextData::kClassVersion);
}

} // namespace

// The common fields

void PvDbObjectContextData::setIsDefaultContextData(bool isDefault)
{
    checkWriteAccess();
    m_isDefault = isDefault;
}

PvDbObjectContextPtr PvDbObjectContextData::context() const
{
    checkReadAccess();
    if (!m_context)
        m_context = resolveContext();
    return m_context;
}

PvDbObjectContextPtr PvDbObjectContextData::resolveContext() const
{
    // A proxy that stays one stands for a scale that no context can be found for.
    const auto scale = pvDbOpenScale(m_scaleId);
    if (!scale) {
        if (const PvDbObjectPtr other = m_scaleId.openObject(); other && !other->hasState(State::Proxy))
            pvThrowNotThatKindOfClass(*other, PvDbScale::classDescriptor());
        return nullptr;
    }
    const PvDbObjectContextCollection* collection =
        pvDbObjectContextManager(*m_scaleId.database()).contextCollection(contextCollectionName());
    return collection ? collection->getContext(scale->scaleName()) : nullptr;
}

bool PvDbObjectContextData::matchesContext(const PvDbObjectContext& other) const
{
    const PvDbObjectContextPtr own = context();
    return own && own->uniqueIdentifier() == other.uniqueIdentifier();
}

void PvDbObjectContextData::setContext(PvDbObjectContext* context)
{
    if (!context)
        throw PvError(PvResult::InvalidInput);
    m_context = context;
    m_scaleId = context->uniqueIdentifier();
}

void PvDbObjectContextData::doComposeForLoad(const PvDbConversion& from)
{
    PvDbObject::doComposeForLoad(from);
    if (!m_scaleId.isNull())
        m_context = resolveContext();
}

// DWG

void PvDbObjectContextData::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    readContextDwgFields(filer);
}

void PvDbObjectContextData::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    writeContextDwgFields(filer);
}

void PvDbObjectContextData::readContextDwgFields(PvDbDwgFiler& filer)
{
    m_classVersion = filer.readInt16();
    m_isDefault = filer.readBool();
    if (!filer.isFileFiler())
        m_isCarried = filer.readBool();
    m_scaleId = filer.readHardPointerId();
    m_context = nullptr;
}

void PvDbObjectContextData::writeContextDwgFields(PvDbDwgFiler& filer) const
{
    filer.writeInt16(m_classVersion);
    filer.writeBool(m_isDefault);
    if (!filer.isFileFiler())
        filer.writeBool(m_isCarried);
    filer.writeHardPointerId(m_scaleId);
}

// DXF

void PvDbObjectContextData::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.hasSubclass(kCommonSubclass))
        return;
    for (const int code : filer.groups(kCommonSubclass)) {
        switch (code) {
        case 70: m_classVersion = filer.readInt16(); break;
        case 290: m_isDefault = filer.readBool(); break;
        default: break;
        }
    }
}

void PvDbObjectContextData::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    m_classVersion = dxfClassVersion(m_classVersion, filer.version());
    filer.writeSubclassName(kCommonSubclass);
    filer.writeInt16(70, m_classVersion);
    filer.writeBool(290, m_isDefault);
}

// Annotation-scale data

PvResult PvDbAnnotScaleObjectContextData::getScale(double& factor) const
{
    const auto scale = pvStrictCast<PvDbScale>(scaleId().openObject());
    if (!scale)
        return PvResult::NullObjectPointer;
    factor = scale->scaleFactor();
    return PvResult::Ok;
}

void PvDbAnnotScaleObjectContextData::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObjectContextData::readDxfFields(filer);
    if (!filer.hasSubclass(s_class.name()))
        return;
    filer.enterSubclass(s_class.name());
    if (filer.atEndOfSubclass() || filer.nextItem() != 340)
        throw PvError(PvResult::BadDxfSequence);
    setScaleIdFromFile(filer.readObjectId());
}

void PvDbAnnotScaleObjectContextData::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObjectContextData::writeDxfFields(filer);
    filer.writeSubclassName(s_class.name());
    filer.writeObjectId(340, scaleId());
}

// Saving to older versions

void PvDbAnnotScaleObjectContextData::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbObjectContextData::doDecomposeForSave(to);
    // R12 files hold no objects, so a proxy there would go unwritten.
    if (pvDbIsLostInOlderSave(*this, to))
        erase();
}

PvDbObject::Replacement PvDbAnnotScaleObjectContextData::replacementForSave(const PvDbConversion& to)
{
    return pvDbProxyForOlderSave(*this, to);
}
