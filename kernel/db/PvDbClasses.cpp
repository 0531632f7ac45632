#include "kernel/db/PvDbClasses.h"

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/entities/surfaces/AutoSurfServicesModule.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <vector>

PvRxClassList pvDbReactorClasses();
PvRxClassList pvDbObjectClasses();
PvRxClassList pvDbEntityClasses();
PvRxClassList pvDbBlockClasses();
PvRxClassList pvDbViewClasses();
PvRxClassList pvDbProxyClasses();
PvRxClassList pvDbTableClasses();
PvRxClassList pvDbLayoutClasses();
PvRxClassList pvDbHatchClasses();
PvRxClassList pvDbDimensionClasses();
PvRxClassList pvDbMLeaderClasses();
PvRxClassList pvDbSummaryClasses();
PvRxClassList pvDbImageClasses();
PvRxClassList pvDbMlineClasses();
PvRxClassList pvDbDimAssocClasses();
PvRxClassList pvDbUnderlayClasses();
PvRxClassList pvDbSolidClasses();

namespace {

/// One line for each folder.
constexpr PvRxClassList (*kFolders[])() = {
    pvDbReactorClasses,  pvDbObjectClasses,  pvDbEntityClasses, pvDbBlockClasses, pvDbTableClasses,
    pvDbViewClasses,     pvDbProxyClasses,   pvDbLayoutClasses, pvDbHatchClasses, pvDbDimensionClasses,
    pvDbMLeaderClasses,  pvDbSummaryClasses, pvDbImageClasses,  pvDbMlineClasses, pvDbDimAssocClasses,
    pvDbUnderlayClasses, pvDbSolidClasses,
};

template <class Key>
using ClassMap = std::unordered_map<Key, const PvRxClass*>;

struct Registry {
    Registry()
    {
        for (const auto folder : kFolders) {
            for (const PvRxClass* rxClass : folder())
                add(rxClass);
        }
        const PvRxClassList own = pvAutoSurfServicesClasses();
        std::ranges::copy_if(all, std::back_inserter(core),
                             [own](const PvRxClass* rxClass) { return std::ranges::find(own, rxClass) == own.end(); });
    }

    void add(const PvRxClass* rxClass)
    {
        all.push_back(rxClass);
        byName.emplace(rxClass->name(), rxClass);
        if (rxClass->dwgType() != 0)
            byDwgType.emplace(rxClass->dwgType(), rxClass);
        if (!rxClass->dxfName().empty())
            byDxfName.emplace(rxClass->dxfName(), rxClass);
    }

    std::vector<const PvRxClass*> all;
    /// Those of `all` that no module of their own registers.
    std::vector<const PvRxClass*> core;
    ClassMap<std::u16string_view> byName;
    ClassMap<int> byDwgType;
    ClassMap<std::u16string_view> byDxfName;
};

const Registry& registry()
{
    static const Registry instance;
    return instance;
}

template <class Key>
const PvRxClass* lookUp(const ClassMap<Key>& classes, Key key)
{
    const auto found = classes.find(key);
    return found == classes.end() ? nullptr : found->second;
}

} // namespace

PvRxClassList pvDbClasses()
{
    return registry().all;
}

PvRxClassList pvDbCoreClasses()
{
    return registry().core;
}

const PvRxClass* pvDbClassByName(std::u16string_view name)
{
    return lookUp(registry().byName, name);
}

const PvRxClass* pvDbClassByDwgType(int type)
{
    return lookUp(registry().byDwgType, type);
}

const PvRxClass* pvDbClassByDxfName(std::u16string_view dxfName)
{
    return lookUp(registry().byDxfName, dxfName);
}

namespace {

/// The fixed types of the format whose classes this system does not build: they name the class and tell entities
/// from objects, so that a proxy of the right kind stands in, but create nothing.
constexpr PvRxClass kUnbuiltTypes[] = {
    {{.name = u"AcDbLongTransaction", .dwgType = 76, .isAbstract = true}, PvDbObject::classDescriptor()},
};

const PvRxClass* unbuiltType(std::uint32_t type)
{
    const auto found = std::ranges::find(kUnbuiltTypes, type, &PvRxClass::dwgType);
    return found == std::end(kUnbuiltTypes) ? nullptr : &*found;
}

} // namespace

const PvRxClass* PvDbDwgClassMap::entryAt(std::uint32_t type)
{
    const std::uint32_t fixedType = type & 0xFFFF;
    if (fixedType >= kSize)
        throw PvError(PvResult::InvalidInput);
    if (fixedType == 0)
        return nullptr;
    const PvRxClass* built = pvDbClassByDwgType(static_cast<int>(fixedType));
    return built ? built : unbuiltType(fixedType);
}

bool PvDbDwgClassMap::contains(const PvRxClass* rxClass)
{
    return rxClass && rxClass->dwgType() != 0 && rxClass->dwgType() < kSize && entryAt(rxClass->dwgType()) == rxClass;
}

std::uint32_t PvDbDwgClassMap::typeOf(const PvRxClass* rxClass)
{
    if (rxClass == PvDbProxyEntity::classDescriptor() || rxClass == PvDbProxyObject::classDescriptor() ||
        contains(rxClass))
        return rxClass->dwgType();
    return 0;
}
