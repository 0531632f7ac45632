#include "kernel/gs/model/PvGsDisplayContext.h"

#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/model/PvGsContainerNode.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "kernel/runtime/PvScopeExit.h"

namespace {

bool highlightsAsItPlays(const PvGsBaseVectorizer& vectorizer)
{
    const PvGsDevice* const device = vectorizer.view().device();
    return device &&
           device->options().hasAll({PvGsDevice::Option::DynamicHighlight, PvGsDevice::Option::DynamicSubHighlight});
}

} // namespace

PvGsDisplayContext::PvGsDisplayContext(PvGsBaseVectorizer& vectorizer)
    : m_vectorizer(vectorizer), m_isHighlightOverlay(highlightsAsItPlays(vectorizer))
{}

bool PvGsDisplayContext::playNestedMetafile(PvGsNode& node, const PvGsNestedMetafile&)
{
    if (auto* const entity = dynamic_cast<PvGsEntityNode*>(&node))
        entity->displaySubitems(*this);
    return true;
}

void PvGsDisplayContext::displayNode(bool highlighted, PvGsNode& node)
{
    if (!highlighted || node.isHighlighted()) {
        node.display(*this);
        return;
    }
    const bool wholeBranch = true;
    node.highlight(true, wholeBranch);
    try {
        node.display(*this);
    } catch (...) {
        // Highlighted for the while only: the node must not stay so, and what went wrong is the node's alone. The
        // picture lacks what it did not play, which is told once for the drawable and error.
        const auto* const entity = dynamic_cast<const PvGsEntityNode*>(&node);
        m_vectorizer.reportCurrentException(entity ? entity->drawableId() : nullptr);
    }
    node.highlight(false, wholeBranch);
}

void PvGsDisplayContext::displayChild(const PvGsContainerNode& container, PvGsEntityNode& child)
{
    const bool highlighted = container.flags().has(PvGsNodeFlag::WholeBranchHighlighted) &&
                             m_vectorizer.vectorizerFlags().has(PvGiVectorizerFlag::Highlighted);
    if (!container.baseModel().isLongTransactionActive() || child.isInWorkSet()) {
        displayNode(highlighted, child);
        return;
    }
    // Devices draw what lies outside the work set of a long transaction faded.
    const PvGiVectorizerFlags before = m_vectorizer.vectorizerFlags();
    const PvScopeExit restore([&] {
        m_vectorizer.setVectorizerFlags(PvGiVectorizerFlags::fromBits(~before.bits()), false);
        m_vectorizer.setVectorizerFlags(before, true);
    });
    m_vectorizer.setVectorizerFlags(PvGiVectorizerFlag::Faded, true);
    displayNode(highlighted, child);
}
