#include "kernel/db/entities/dimassoc/PvDbDimAssoc.h"

#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/proxies/PvDbProxyReplacement.h"
#include "kernel/db/reactors/PvDbEvalWatcherPE.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvMessage.h"

PV_DEFINE_CLASS(PvDbPointRef, .name = u"PvDbPointRef", .isAbstract = true);
PV_DEFINE_CLASS(PvDbOsnapPointRef, .name = u"PvDbOsnapPointRef");
PV_DEFINE_CLASS(PvDbDimAssoc, .name = u"AcDbDimAssoc", .dxfName = u"DIMASSOC",
                .appName = u"\"AcDbDimAssoc|Product Desc:     Dimension Associativity|Company:          "
                           u"Plotvane|WEB Address:      plotvane.org\"",
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kThreadedLoading);
PV_DEFINE_CLASS(PvDbBreakPointRef, .name = u"AcDbBreakPointRef", .dxfName = u"BREAKPOINTREF", .appName = kCoreAppName,
                .version = DwgVersion::R2007Beta, .proxyFlags = PvProxyFlag::kNoWarning,
                .customFlags = PvRxClassFlag::kThreadedLoading);
PV_DEFINE_CLASS(PvDbBreakData, .name = u"AcDbBreakData", .dxfName = u"BREAKDATA", .appName = kCoreAppName,
                .version = DwgVersion::R2007Beta, .proxyFlags = PvProxyFlag::kNoWarning,
                .customFlags = PvRxClassFlag::kThreadedLoading);

namespace {

constexpr PvStringView kDimAssocSubclass = u"AcDbDimAssoc";
constexpr PvStringView kOsnapPointRefName = u"AcDbOsnapPointRef";
constexpr PvStringView kBreakDataSubclass = u"AcDbBreakData";
constexpr PvStringView kBreakPointRefSubclass = u"AcDbBreakPointRef";

constexpr PvDbPointRefPath::DxfCodes kMainPathCodes{.id = 331, .subentType = 73, .gsMarker = 91, .handle = 301};
constexpr PvDbPointRefPath::DxfCodes kIntersectionPathCodes{.id = 332, .subentType = 74, .gsMarker = 92, .handle = 302};
/// A break's path has the codes of the main path but for its marker's.
constexpr PvDbPointRefPath::DxfCodes kBreakPathCodes{.id = 331, .subentType = 73, .gsMarker = 92, .handle = 301};

/// The smallest DWG form of a handle's text.
constexpr int kMinBitsPerHandle = PvMinBits::String;

/// The groups of a reference's own data in a DimAssoc, which only a reference may come before.
bool isPointRefGroup(int code)
{
    switch (code) {
    case 10:
    case 40:
    case 72:
    case 73:
    case 74:
    case 75:
    case 91:
    case 92:
    case 301:
    case 302:
    case 331:
    case 332: return true;
    default: return false;
    }
}

void appendHandle(PvArray<PvDbHandle>& handles, const PvString& text)
{
    if (const std::optional<PvDbHandle> handle = PvDbHandle::fromString(PvStringView(text)))
        handles.push_back(*handle);
}

} // namespace

// The path

void PvDbPointRefPath::readDwg(PvDbDwgFiler& filer)
{
    ids.clear();
    xrefHandles.clear();
    const std::size_t idCount = filer.readCount(PvMinBits::Id);
    if (idCount == 0)
        return;
    ids.reserve(idCount);
    for (std::size_t i = 0; i < idCount; ++i)
        ids.push_back(filer.readSoftPointerId());
    subentType = filer.readInt32();
    gsMarker = filer.readInt32();
    const std::size_t handleCount = filer.readCount(kMinBitsPerHandle);
    for (std::size_t i = 0; i < handleCount; ++i)
        appendHandle(xrefHandles, filer.readString());
}

void PvDbPointRefPath::writeDwg(PvDbDwgFiler& filer) const
{
    filer.writeCount(ids.size());
    if (ids.empty())
        return;
    for (const PvDbObjectId id : ids)
        filer.writeSoftPointerId(id);
    filer.writeInt32(subentType);
    filer.writeInt32(gsMarker);
    filer.writeCount(xrefHandles.size());
    for (const PvDbHandle handle : xrefHandles)
        filer.writeString(handle.toString());
}

bool PvDbPointRefPath::readDxfGroup(PvDbDxfFiler& filer, int code, const DxfCodes& codes)
{
    if (code == codes.id)
        ids.push_back(filer.readObjectId());
    else if (code == codes.subentType)
        subentType = filer.readInt16();
    else if (code == codes.gsMarker)
        gsMarker = filer.readInt32();
    else if (code == codes.handle)
        appendHandle(xrefHandles, filer.readString());
    else
        return false;
    return true;
}

void PvDbPointRefPath::writeDxf(PvDbDxfFiler& filer, const DxfCodes& codes) const
{
    if (ids.empty())
        return;
    for (const PvDbObjectId id : ids)
        filer.writeObjectId(codes.id, id);
    filer.writeInt16(codes.subentType, static_cast<std::int16_t>(subentType));
    filer.writeInt32(codes.gsMarker, gsMarker);
    for (const PvDbHandle handle : xrefHandles)
        filer.writeString(codes.handle, handle.toString());
}

// The object snap reference

int PvDbOsnapPointRef::chainLength() const
{
    int length = 0;
    for (const PvDbOsnapPointRef* reference = this; reference; reference = reference->lastPointRef())
        ++length;
    return length;
}

/// Read in a loop, not by recursion, so that a damaged file cannot run the stack out.
void PvDbOsnapPointRef::readDwg(PvDbDwgFiler& filer)
{
    PvDbOsnapPointRef* reference = this;
    for (int length = 1;; ++length) {
        reference->readDwgOwnFields(filer);
        if (!filer.readBool()) {
            reference->m_lastPointRef = nullptr;
            return;
        }
        if (length == kMostChained)
            throw PvError(PvResult::InvalidInput);
        reference->m_lastPointRef = pvCreate<PvDbOsnapPointRef>();
        reference = reference->m_lastPointRef.get();
    }
}

void PvDbOsnapPointRef::writeDwg(PvDbDwgFiler& filer) const
{
    for (const PvDbOsnapPointRef* reference = this; reference; reference = reference->lastPointRef()) {
        reference->writeDwgOwnFields(filer);
        filer.writeBool(reference->lastPointRef() != nullptr);
    }
}

void PvDbOsnapPointRef::readDwgOwnFields(PvDbDwgFiler& filer)
{
    filer.readString(); // The class's name.
    osnapType = filer.readUInt8();
    mainPath.readDwg(filer);
    parameter = filer.readDouble();
    point = filer.readPoint3d();
    if (usesIntersectionPath())
        intersectionPath.readDwg(filer);
}

void PvDbOsnapPointRef::writeDwgOwnFields(PvDbDwgFiler& filer) const
{
    filer.writeString(kOsnapPointRefName);
    filer.writeUInt8(static_cast<std::uint8_t>(osnapType));
    mainPath.writeDwg(filer);
    filer.writeDouble(parameter);
    filer.writePoint3d(point);
    if (usesIntersectionPath())
        intersectionPath.writeDwg(filer);
}

void PvDbOsnapPointRef::writeDxf(PvDbDxfFiler& filer) const
{
    for (const PvDbOsnapPointRef* reference = this; reference; reference = reference->lastPointRef())
        reference->writeDxfOwnGroups(filer);
}

void PvDbOsnapPointRef::writeDxfOwnGroups(PvDbDxfFiler& filer) const
{
    filer.writeString(1, kOsnapPointRefName);
    filer.writeInt16(72, static_cast<std::int16_t>(osnapType));
    mainPath.writeDxf(filer, kMainPathCodes);
    filer.writeDouble(40, parameter);
    filer.writePoint3d(10, point);
    if (usesIntersectionPath())
        intersectionPath.writeDxf(filer, kIntersectionPathCodes);
    filer.writeInt16(75, m_lastPointRef ? 1 : 0);
}

// The DimAssoc

void PvDbDimAssoc::setDimensionId(PvDbObjectId id)
{
    checkWriteAccess();
    m_dimension = id;
}

const PvDbOsnapPointRef* PvDbDimAssoc::pointRef(int slot) const
{
    checkReadAccess();
    if (slot < 0 || slot >= kPointCount)
        throw PvError(PvResult::InvalidIndex);
    return m_pointRefs[static_cast<std::size_t>(slot)].get();
}

void PvDbDimAssoc::setPointRef(int slot, PvSmartPtr<PvDbOsnapPointRef> reference)
{
    if (slot < 0 || slot >= kPointCount)
        throw PvError(PvResult::InvalidIndex);
    checkWriteAccess();
    m_pointRefs[static_cast<std::size_t>(slot)] = std::move(reference);
}

std::int32_t PvDbDimAssoc::assocFlags() const
{
    checkReadAccess();
    std::int32_t flags = 0;
    for (int slot = 0; slot < kPointCount; ++slot) {
        if (m_pointRefs[static_cast<std::size_t>(slot)])
            flags |= 1 << slot;
    }
    return flags;
}

void PvDbDimAssoc::openedForModify(const PvDbObject& subject)
{
    checkNotifyAccess();
    if (!isUndoing())
        pvDbEvalWatcherOpenedForModify(*this, subject);
}

void PvDbDimAssoc::copied(const PvDbObject& subject, const PvDbObject& copy)
{
    checkNotifyAccess();
    pvDbEvalWatcherCopied(*this, subject, copy);
}

void PvDbDimAssoc::erased(const PvDbObject& subject, bool erasing)
{
    checkNotifyAccess();
    if (!subject.isUndoing())
        pvDbEvalWatcherErased(*this, subject, erasing);
}

void PvDbDimAssoc::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    const std::int32_t flags = filer.readInt32();
    m_transSpace = filer.readBool();
    m_rotatedDimType = filer.readUInt8();
    m_dimension = filer.readSoftPointerId();
    for (int slot = 0; slot < kPointCount; ++slot) {
        PvSmartPtr<PvDbOsnapPointRef>& reference = m_pointRefs[static_cast<std::size_t>(slot)];
        reference = nullptr;
        if (flags & (1 << slot)) {
            reference = pvCreate<PvDbOsnapPointRef>();
            reference->readDwg(filer);
        }
    }
}

void PvDbDimAssoc::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    filer.writeInt32(assocFlags());
    filer.writeBool(m_transSpace);
    filer.writeUInt8(m_rotatedDimType);
    filer.writeSoftPointerId(m_dimension);
    for (const PvSmartPtr<PvDbOsnapPointRef>& reference : m_pointRefs) {
        if (reference)
            reference->writeDwg(filer);
    }
}

/// A group 1 opens the next reference: the one that the current reference's group 75 chained, or else the one of
/// the next slot that the flags mark.
void PvDbDimAssoc::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    m_pointRefs = {};
    std::int32_t flags = 0;
    int lastSlot = -1;
    PvDbOsnapPointRef* current = nullptr;
    int chainLength = 0;
    for (const int code : filer.groups(kDimAssocSubclass)) {
        if (isPointRefGroup(code) && !current)
            throw PvError(PvResult::InvalidInput);
        switch (code) {
        case 1: {
            if (filer.readString() != kOsnapPointRefName)
                throw PvError(PvResult::InvalidInput);
            if (current && current->lastPointRef()) {
                current = current->lastPointRef();
                ++chainLength;
                break;
            }
            int slot = lastSlot + 1;
            while (slot < kPointCount && !(flags & (1 << slot)))
                ++slot;
            if (slot >= kPointCount)
                throw PvError(PvResult::InvalidInput);
            lastSlot = slot;
            m_pointRefs[static_cast<std::size_t>(slot)] = pvCreate<PvDbOsnapPointRef>();
            current = m_pointRefs[static_cast<std::size_t>(slot)].get();
            chainLength = 1;
            break;
        }
        case 70: m_transSpace = filer.readInt16() != 0; break;
        case 71: m_rotatedDimType = static_cast<std::uint8_t>(filer.readInt16()); break;
        case 90: flags = filer.readInt32(); break;
        case 330: m_dimension = filer.readObjectId(); break;
        case 10: current->point = filer.readPoint3d(); break;
        case 40: current->parameter = filer.readDouble(); break;
        case 72: current->osnapType = filer.readInt16(); break;
        case 75:
            if (filer.readInt16() != 0) {
                if (chainLength == PvDbOsnapPointRef::kMostChained)
                    throw PvError(PvResult::InvalidInput);
                current->setLastPointRef(pvCreate<PvDbOsnapPointRef>());
            }
            break;
        default:
            if (current && !current->mainPath.readDxfGroup(filer, code, kMainPathCodes))
                current->intersectionPath.readDxfGroup(filer, code, kIntersectionPathCodes);
            break;
        }
    }
}

void PvDbDimAssoc::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(kDimAssocSubclass);
    filer.writeObjectId(330, m_dimension);
    filer.writeInt32(90, assocFlags());
    filer.writeInt16(70, m_transSpace ? 1 : 0);
    filer.writeInt16(71, m_rotatedDimType);
    for (const PvSmartPtr<PvDbOsnapPointRef>& reference : m_pointRefs) {
        if (reference)
            reference->writeDxf(filer);
    }
}

void PvDbDimAssoc::doAudit(PvDbAuditInfo& info)
{
    PvDbObject::doAudit(info);
    if (m_dimension.openObject())
        return;
    if (info.report(this, pvFormat(u"Dimension Id %ls", pvDbObjectIdName(m_dimension)),
                    pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::Removed)))
        erase();
}

void PvDbDimAssoc::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbObject::doDecomposeForSave(to);
    const bool savesRoundTrip = database()->savesRoundTrip();
    if (to.version <= DwgVersion::R12 || (!savesRoundTrip && to.version <= DwgVersion::R2000))
        erase();
}

PvDbObject::Replacement PvDbDimAssoc::replacementForSave(const PvDbConversion& to)
{
    if (to.version > DwgVersion::R14 || to.version <= DwgVersion::R12 || !database()->savesRoundTrip())
        return {};
    return {.object = pvCreateProxyReplacement(*this, to.version)};
}

// Break data

void PvDbBreakPointRef::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    type = filer.readInt16();
    filer.readInt16(); // Always 0.
    index = filer.readInt32();
    firstPoint = filer.readPoint3d();
    secondPoint = filer.readPoint3d();
    path.readDwg(filer);
}

void PvDbBreakPointRef::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    filer.writeInt16(type);
    filer.writeInt16(0);
    filer.writeInt32(index);
    filer.writePoint3d(firstPoint);
    filer.writePoint3d(secondPoint);
    path.writeDwg(filer);
}

void PvDbBreakPointRef::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    readOwnDxfFields(filer);
}

void PvDbBreakPointRef::readOwnDxfFields(PvDbDxfFiler& filer)
{
    path = {};
    for (const int code : filer.groups(kBreakPointRefSubclass)) {
        switch (code) {
        case 10: firstPoint = filer.readPoint3d(); break;
        case 11: secondPoint = filer.readPoint3d(); break;
        case 71: type = filer.readInt16(); break;
        case 91: index = filer.readInt32(); break;
        default: path.readDxfGroup(filer, code, kBreakPathCodes); break;
        }
    }
}

void PvDbBreakPointRef::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(kBreakPointRefSubclass);
    filer.writeInt16(71, type);
    filer.writeInt16(72, 0);
    filer.writeInt32(91, index);
    filer.writePoint3d(10, firstPoint);
    filer.writePoint3d(11, secondPoint);
    path.writeDxf(filer, kBreakPathCodes);
}

void PvDbBreakData::setDimensionId(PvDbObjectId id)
{
    checkWriteAccess();
    m_dimension = id;
}

void PvDbBreakData::addPointRef(PvSmartPtr<PvDbBreakPointRef> reference)
{
    checkWriteAccess();
    m_pointRefs.push_back(std::move(reference));
}

void PvDbBreakData::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    m_pointRefs.clear();
    filer.readInt16(); // Always 0.
    m_dimension = filer.readSoftPointerId();
    const std::size_t count = filer.readCount(PvMinBits::Point3d);
    for (std::size_t i = 0; i < count; ++i) {
        auto reference = pvCreate<PvDbBreakPointRef>();
        reference->readDwgFields(filer);
        m_pointRefs.push_back(std::move(reference));
    }
}

void PvDbBreakData::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    filer.writeInt16(0);
    filer.writeSoftPointerId(m_dimension);
    filer.writeCount(m_pointRefs.size());
    for (const PvSmartPtr<PvDbBreakPointRef>& reference : m_pointRefs)
        reference->writeDwgFields(filer);
}

/// Group 90 counts the references that follow, each a subclass of its own; a count that runs past the object's
/// groups ends with them.
void PvDbBreakData::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    m_pointRefs.clear();
    for (const int code : filer.groups(kBreakDataSubclass)) {
        switch (code) {
        case 330: m_dimension = filer.readObjectId(); break;
        case 90: {
            const std::size_t count = filer.readCount();
            for (std::size_t i = 0; i < count && filer.hasSubclass(kBreakPointRefSubclass); ++i) {
                auto reference = pvCreate<PvDbBreakPointRef>();
                reference->readOwnDxfFields(filer);
                m_pointRefs.push_back(std::move(reference));
            }
            return;
        }
        default: break;
        }
    }
}

void PvDbBreakData::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(kBreakDataSubclass);
    filer.writeInt16(70, 0);
    filer.writeObjectId(330, m_dimension);
    filer.writeInt32(90, static_cast<std::int32_t>(m_pointRefs.size()));
    for (const PvSmartPtr<PvDbBreakPointRef>& reference : m_pointRefs)
        reference->writeDxfFields(filer);
}

PvRxClassList pvDbDimAssocClasses()
{
    static constexpr const PvRxClass* kClasses[] = {
        PvDbPointRef::classDescriptor(),      PvDbOsnapPointRef::classDescriptor(), PvDbDimAssoc::classDescriptor(),
        PvDbBreakPointRef::classDescriptor(), PvDbBreakData::classDescriptor(),
    };
    return kClasses;
}
