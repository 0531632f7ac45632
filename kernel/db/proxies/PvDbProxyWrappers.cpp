#include "kernel/db/proxies/PvDbProxyWrappers.h"

#include "kernel/db/PvDbClassList.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/runtime/PvMessage.h"

#include <algorithm>

namespace {

constexpr PvStringView kApplication = u"ACAD";
constexpr PvStringView kRoundTripTag = u"AcadProxyRoundTripData";
constexpr std::uint16_t kWrapperMaintenance = 49;

template <class Proxy>
PvSmartPtr<PvRxObject> makeWrapper();
template <class Proxy>
PvSmartPtr<PvRxObject> makeZombie();

/// The four differ in their names, their versions and what they make.
constexpr PvRxClass describe(std::u16string_view name, std::u16string_view dxfName, std::u16string_view appName,
                             DwgVersion version, const PvRxClass* parent, PvRxClass::Constructor make)
{
    return PvRxClass({.name = name,
                      .dxfName = dxfName,
                      .appName = appName,
                      .version = version,
                      .maintenanceVersion = kWrapperMaintenance},
                     parent, make);
}

constinit const PvRxClass kEntityWrapper =
    describe(u"AcDbProxyEntityWrapper", u"ACAD_PROXY_ENTITY_WRAPPER", u"AutoCAD 2000", DwgVersion::R2000,
             PvDbProxyEntity::classDescriptor(), &makeWrapper<PvDbProxyEntity>);
constinit const PvRxClass kObjectWrapper =
    describe(u"AcDbProxyObjectWrapper", u"ACAD_PROXY_OBJECT_WRAPPER", u"AutoCAD 2000", DwgVersion::R2000,
             PvDbProxyObject::classDescriptor(), &makeWrapper<PvDbProxyObject>);
constinit const PvRxClass kEntityZombie =
    describe(u"AcDbDxfZombieEntity", u"ACAD_ZOMBIE_ENTITY", u"AutoCAD", DwgVersion::R14,
             PvDbProxyEntity::classDescriptor(), &makeZombie<PvDbProxyEntity>);
constinit const PvRxClass kObjectZombie =
    describe(u"AcDbDxfZombieObject", u"ACAD_ZOMBIE_OBJECT", u"AutoCAD", DwgVersion::R14,
             PvDbProxyObject::classDescriptor(), &makeZombie<PvDbProxyObject>);

template <class Proxy>
PvSmartPtr<PvRxObject> makeWrapper()
{
    auto proxy = pvCreate<Proxy>();
    proxy->setOriginalClass(std::is_same_v<Proxy, PvDbProxyEntity> ? &kEntityWrapper : &kObjectWrapper);
    return proxy;
}

template <class Proxy>
PvSmartPtr<PvRxObject> makeZombie()
{
    auto proxy = pvCreate<Proxy>();
    proxy->markDxfZombie();
    return proxy;
}

/// The item after `item` if it has the code, else null.
PvResBuf* nextWithCode(const PvResBuf* item, int code)
{
    PvResBuf* next = item ? item->next().get() : nullptr;
    return next && next->restype() == code ? next : nullptr;
}

/// The four groups that name what a wrapper stands for.
PvResBufPtr roundTripData(std::int32_t classNumber, const PvDbProxyData& data)
{
    return PvResBufChain()
        .append(1000, kRoundTripTag)
        .append(1071, classNumber)
        .append(1071, data.dataFormat)
        .append(1070, static_cast<std::int16_t>(data.dataIsDxf))
        .head();
}

/// The number under which the drawing lists the class; 0 for none.
std::int32_t classNumberOf(const PvDbClassList& classes, const PvRxClass* rxClass)
{
    return rxClass && classes.classByName(rxClass->name()) == rxClass ? classes.classNumber(rxClass) : 0;
}

} // namespace

PvRxClassList pvDbProxyWrapperClasses()
{
    static constexpr const PvRxClass* kClasses[] = {&kEntityWrapper, &kObjectWrapper, &kEntityZombie, &kObjectZombie};
    return kClasses;
}

bool pvDbIsProxyWrapperClass(const PvRxClass* rxClass)
{
    return rxClass == &kEntityWrapper || rxClass == &kObjectWrapper;
}

void pvDbUnwrapProxy(PvDbObject& proxy, PvDbProxyData& data)
{
    if (!data.isDxfZombie && !pvDbIsProxyWrapperClass(data.originalClass))
        return;
    const PvResBufPtr chain = proxy.xData(kApplication);
    for (PvResBuf* before = chain.get(); before && before->next(); before = before->next().get()) {
        const PvResBuf* tag = before->next().get();
        if (tag->restype() != 1000 || tag->getString() != kRoundTripTag)
            continue;
        const PvResBuf* number = nextWithCode(tag, 1071);
        const PvResBuf* format = nextWithCode(number, 1071);
        const PvResBuf* isDxf = nextWithCode(format, 1070);
        const PvRxClass* wrapped =
            isDxf ? proxy.database()->feature<PvDbClassList>().classByNumber(number->getInt32()) : nullptr;
        if (!wrapped)
            return;
        data.originalClass = wrapped;
        data.dataFormat = format->getInt32();
        data.dataIsDxf = isDxf->getInt16() != 0;
        data.isDxfZombie = false;
        before->setNext(isDxf->next());
        proxy.setXData(chain);
        return;
    }
}

void pvDbWrapProxyForSave(PvDbObject& proxy, PvDbProxyData& data, const PvDbConversion& to)
{
    const DwgVersion version = to.version;
    constexpr std::int32_t kVersionBits = 0xFFFF;
    const auto target = static_cast<std::int32_t>(version);
    if (target < (data.dataFormat & kVersionBits) && version <= DwgVersion::R14) {
        PvDbClassList& classes = proxy.database()->feature<PvDbClassList>();
        pvDbAppendXDataToApp(proxy, roundTripData(classNumberOf(classes, data.originalClass), data));
        const PvRxClass* wrapper = proxy.isKindOf<PvDbEntity>() ? &kEntityWrapper : &kObjectWrapper;
        data.originalClass = wrapper;
        if (!classes.classByName(wrapper->name()))
            classes.addClass(wrapper);
    }
    // What the proxy owns goes with it into the file.
    for (const PvDbObjectId id : data.references) {
        if (!id || id.isErased() || id.stub()->owner() != proxy.objectId().stub())
            continue;
        if (const PvDbObjectPtr owned = id.openObject(PvDbOpenMode::Write))
            owned->decomposeForSave(to);
    }
}

void pvDbSplitTextsOfOldFile(PvDbObject& proxy, PvDbProxyData& data, const PvDbConversion& from)
{
    if (data.dataIsDxf || data.textBits > 0 || data.dataVersion() <= DwgVersion::R2007Beta ||
        from.version > DwgVersion::R14)
        return;
    try {
        data.splitTexts();
    } catch (const PvError&) {
        const PvString message = pvMessageText(PvMessage::UnexpectedProxyDataFormat);
        PvDbAuditInfo* audit = from.auditInfo;
        if (!audit) {
            proxy.database()->warning(message);
            return;
        }
        audit->reportRepaired(pvDbObjectName(&proxy), message, pvMessageText(PvMessage::Invalid),
                              pvMessageText(PvMessage::Skip));
    }
}
