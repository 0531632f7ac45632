#include "kernel/layout/rendering/PvRenderEnvironment.h"

#include "kernel/runtime/modules/PvRxDynamicLinker.h"

PV_DEFINE_CLASS(PvAveModule, .isAbstract = true);

PvSmartPtr<PvRxArrayIterator> pvRenderEnvironmentObjects(PvDbDatabase& drawing)
{
    const auto module = pvCast<PvAveModule>(pvDynamicLinker().loadModule(kRenderEnvironmentModule, true));
    if (!module)
        return nullptr;
    PvArray<PvSmartPtr<PvRxObject>> objects;
    module->renderEnvironmentObjects(drawing, objects);
    if (objects.empty())
        return nullptr;
    return pvCreate<PvRxArrayIterator>(std::move(objects));
}
