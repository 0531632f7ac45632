#include "kernel/gs/model/PvGsUpdateNodeSafe.h"

#include "kernel/gs/PvGsView.h"
#include "kernel/gs/model/PvGsEntityNode.h"
#include "kernel/gs/model/PvGsUpdateContext.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "kernel/runtime/PvError.h"

namespace {

PvDbStub* drawableIdOf(const PvGsNode& node)
{
    const auto* const entity = dynamic_cast<const PvGsEntityNode*>(&node);
    return entity ? entity->drawableId() : nullptr;
}

void updateAndAccumulate(PvGsNode& node, PvGsThreadUpdateContext& context, PvGsContainerNode* parent)
{
    PvGsBaseVectorizer& vectorizer = context.vectorizer();
    // Each child starts with no marker of its own.
    if (parent)
        vectorizer.setSelectionMarker(0);
    node.update(context);
    const auto* const entity = dynamic_cast<const PvGsEntityNode*>(&node);
    const std::int32_t localId = vectorizer.view().localViewportId(&node.model());
    context.accumulateChild(node, entity ? entity->awareFlags(localId) : PvGiViewDependencies(), parent != nullptr);
}

} // namespace

bool pvGsUpdateNodeSafe(PvGsNode& node, PvGsThreadUpdateContext& context, PvGsContainerNode* parent)
{
    PvGsBaseVectorizer& vectorizer = context.vectorizer();
    try {
        updateAndAccumulate(node, context, parent);
    } catch (const PvError&) {
        if (!parent)
            throw;
        vectorizer.reportCurrentException(drawableIdOf(node));
    } catch (...) {
        // Whatever else went wrong is told too, not dropped: the drawing is short of the node's graphics.
        vectorizer.reportCurrentException(drawableIdOf(node));
    }
    if (vectorizer.regenAbort()) {
        context.accumulate(PvGeExtents3d(), PvLineWeight::W000, vectorizer.viewDependencies());
        return false;
    }
    return true;
}
