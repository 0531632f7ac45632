#include "kernel/gs/drawing/PvDbBaseProtocols.h"

#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvDbBaseDatabasePE, .name = u"PvDbBaseDatabasePE", .isAbstract = true);
PV_DEFINE_CLASS(PvDbBaseLayerPE, .name = u"PvDbBaseLayerPE", .isAbstract = true);
PV_DEFINE_CLASS(PvDbBaseLayoutPE, .name = u"PvDbBaseLayoutPE", .isAbstract = true);

namespace {

template <class Protocol>
Protocol* extensionOf(const PvRxObject& object)
{
    return pvQuery<Protocol>(&object);
}

} // namespace

PvDbBaseDatabasePE* PvDbBaseDatabasePE::of(const PvRxObject& database)
{
    return extensionOf<PvDbBaseDatabasePE>(database);
}

PvDbBaseDatabasePE::RegenerationThreads PvDbBaseDatabasePE::regenerationThreads(const PvRxObject&) const
{
    return {};
}

bool PvDbBaseDatabasePE::warn(const PvRxObject&, PvStringView, const PvWarningKey&) const
{
    return false;
}

void PvDbBaseDatabasePE::reserved() const
{
    pvThrowError(PvResult::NotImplementedYet);
}

PvDbBaseLayerPE* PvDbBaseLayerPE::of(const PvRxObject& layer)
{
    return extensionOf<PvDbBaseLayerPE>(layer);
}

PvDbBaseLayoutPE* PvDbBaseLayoutPE::of(const PvRxObject& layout)
{
    return extensionOf<PvDbBaseLayoutPE>(layout);
}
