// Copying a layout: its sheet's block and the layout itself, in one clone, named before the copy joins the layouts.

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/cloning/PvDbCloneObjects.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/reactors/PvRxEvent.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayoutManager.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/runtime/PvError.h"

namespace {

/// Names the copy just before the clone translates its ids, so that it joins the layouts under its own name.
class CloneNamer : public PvRxEventReactor
{
public:
    CloneNamer(PvDbObjectId layoutId, PvString name, int tabOrder)
        : m_layoutId(layoutId), m_name(std::move(name)), m_tabOrder(tabOrder)
    {}

    void deepCloneTranslationStarting(PvDbIdMapping& mapping) override
    {
        const auto copy = mapping.valueOf(m_layoutId).openObject<PvDbLayout>(PvDbOpenMode::Write);
        if (!copy)
            return;
        copy->setLayoutName(m_name);
        if (m_tabOrder != 0)
            copy->setTabOrder(m_tabOrder);
    }

private:
    PvDbObjectId m_layoutId;
    PvString m_name;
    int m_tabOrder;
};

/// A copy in its own database shares the tables; one in another takes the target's, and names the block anew.
void cloneInto(PvDbDatabase& target, const PvDbLayout& layout, PvDbIdMapping& mapping)
{
    PvDbDatabase& source = *layout.database();
    const PvDbObjectId block[] = {layout.getBlockTableRecordId()};
    const PvDbObjectId layoutIds[] = {layout.objectId()};
    if (&target == &source) {
        pvDbDeepCloneObjects(source, block, source.getBlockTableId(), mapping, true);
        pvDbDeepCloneObjects(source, layoutIds, layout.ownerId(), mapping);
        return;
    }
    pvDbWriteBlockCloneObjects(source, block, target.getBlockTableId(), mapping, PvDbMergeStyle::Ignore, true);
    mapping.settings().duplicateRecordPolicy = PvDbMergeStyle::MangleName;
    pvDbWriteBlockCloneObjects(source, layoutIds, target.getLayoutDictionaryId(true), mapping,
                               PvDbMergeStyle::MangleName);
}

} // namespace

PvDbObjectId pvDbCloneLayout(PvDbDatabase& target, PvDbObjectId layoutId, const PvString& newName, int tabOrder)
{
    if (!layoutId)
        return {};
    const auto layout = layoutId.safeOpenObject<PvDbLayout>();
    PvDbDatabase& source = *layout->database();
    const PvString name = layout->getLayoutName();
    PvDbLayoutManager::fire(source, &PvDbLayoutManagerReactor::onLayoutCopying, PvStringView(name), layoutId);

    PvDbIdMapping mapping({.source = &source,
                           .destination = &target == &source ? nullptr : &target,
                           .context = &target == &source ? PvDbCloneContext::Objects : PvDbCloneContext::WblockObjects,
                           .duplicateRecordPolicy = PvDbMergeStyle::Ignore});
    const auto namer = pvCreate<CloneNamer>(layoutId, newName, tabOrder);
    pvSystemEvents().addReactor(namer);
    PvDbObjectId copy;
    try {
        cloneInto(target, *layout, mapping);
        copy = mapping.valueOf(layoutId);
    } catch (const PvError& error) {
        source.warning(error.code(), layoutId);
    }
    pvSystemEvents().removeReactor(namer);

    if (copy)
        PvDbLayoutManager::fire(source, &PvDbLayoutManagerReactor::onLayoutCopied, PvStringView(name), layoutId,
                                PvStringView(newName), copy);
    else
        PvDbLayoutManager::fire(source, &PvDbLayoutManagerReactor::onLayoutCopyAborted, PvStringView(name), layoutId);
    return copy;
}
