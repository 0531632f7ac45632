#include "kernel/geometry/PvGeEntityKind.h"

#include <iterator>

namespace {

struct KindInfo {
    std::u16string_view name;
    PvGeEntityKind parent;
};

constexpr KindInfo kKinds[] = {
#define PV_GE_KIND_INFO(name, parent) {u"" #name, PvGeEntityKind::parent},
    PV_GE_ENTITY_KINDS(PV_GE_KIND_INFO)
#undef PV_GE_KIND_INFO
};

const KindInfo* infoOf(PvGeEntityKind kind)
{
    const auto index = static_cast<std::size_t>(kind);
    return index < std::size(kKinds) ? &kKinds[index] : nullptr;
}

} // namespace

std::u16string_view pvgeEntityTypeName(PvGeEntityKind kind)
{
    const KindInfo* info = infoOf(kind);
    return info ? info->name : u"???";
}

bool pvgeIsKindOf(PvGeEntityKind kind, PvGeEntityKind ancestor)
{
    while (kind != ancestor) {
        const KindInfo* info = infoOf(kind);
        if (!info || info->parent == kind)
            return false;
        kind = info->parent;
    }
    return true;
}
