#include "kernel/gs/model/PvGsBlockReferenceNode.h"

#include "kernel/gi/PvGiIndirectEntityAccessor.h"
#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsBlockNode.h"
#include "kernel/gs/model/PvGsDisplayContext.h"
#include "kernel/gs/model/PvGsHighlightBranch.h"
#include "kernel/gs/model/PvGsMInsertBlockNode.h"
#include "kernel/gs/model/PvGsRegenDrawAdaptors.h"
#include "kernel/gs/model/PvGsUpdateContext.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "kernel/runtime/PvScopeExit.h"

PvGsBlockReferenceNode::PvGsBlockReferenceNode(PvGsBaseModel& model, const PvGiDrawable& drawable)
    : PvGsEntityNode(model, drawable)
{}

PvGsBlockReferenceNode::~PvGsBlockReferenceNode()
{
    // What the reference was the last to play goes with it.
    m_impl.reset();
    if (m_blockNode) {
        m_blockNode->removeReference(*this);
        m_blockNode->eraseDeadDefinitions();
    }
}

std::unique_ptr<PvGsBlockReferenceNode> PvGsBlockReferenceNode::create(PvGsBaseModel& model,
                                                                       const PvGiDrawable& drawable)
{
    const PvGsDevice* const device = model.referenceDevice();
    if (!device || !device->options().has(PvGsDevice::Option::BlocksCache))
        return nullptr;
    if (!drawable.setAttributes(nullptr).hasAll({PvGiAttribute::Entity, PvGiAttribute::Compound}))
        return nullptr;
    bool isMultipleInsert = false;
    if (!model.indirectEntityAccessor().isBlockReference(drawable, &isMultipleInsert))
        return nullptr;
    if (isMultipleInsert)
        return std::make_unique<PvGsMInsertBlockNode>(model, drawable);
    return std::make_unique<PvGsBlockReferenceNode>(model, drawable);
}

bool PvGsBlockReferenceNode::isHandledPlainly(const PvGsBaseVectorizer& vectorizer, const PvGiDrawable& drawable) const
{
    const PvGiIndirectEntityAccessor* const accessor = vectorizer.view().indirectEntityAccessor();
    return accessor && accessor->objectStateFlag(drawable);
}

void PvGsBlockReferenceNode::update(PvGsThreadUpdateContext& context)
{
    const std::int32_t localId = context.vectorizer().view().localViewportId(&model());
    if (!isValid(localId))
        dropFor(localId);
    PvGsEntityNode::update(context);
}

PvSmartPtr<PvGsEntityMetafile> PvGsBlockReferenceNode::recordDrawable(PvGsThreadUpdateContext& context,
                                                                      const PvGiDrawable& drawable)
{
    PvGsBaseVectorizer& vectorizer = context.vectorizer();
    const std::int32_t localId = vectorizer.view().localViewportId(&model());
    if (isHandledPlainly(vectorizer, drawable)) {
        // The block is recorded with the reference, into its own recording.
        PvSmartPtr<PvGsEntityMetafile> recording = vectorizer.recordNode(drawable);
        setAwareFlags(localId, recording->awareFlags);
        setValid(!vectorizer.regenAbort(), localId);
        return recording;
    }
    m_isRegenerated = true;
    const BlockReferenceDrawable reference(drawable, *this, context);
    PvSmartPtr<PvGsEntityMetafile> recording = vectorizer.recordNode(reference);
    if (vectorizer.regenAbort())
        return recording;
    collectNestedLights(localId, recording->lights);
    // Also when the vectorizer left the reference out: the view holds the empty recording.
    setAwareFlags(localId, recording->awareFlags);
    setValid(true, localId);
    return recording;
}

void PvGsBlockReferenceNode::collectNestedLights(std::int32_t localId, PvArray<PvGsNestedLight>& lights) const
{
    if (m_impl)
        m_impl->collectLights(localId, lights);
}

bool PvGsBlockReferenceNode::isReachedBy(const PvGsView& view, PvGiViewDependencies changed) const
{
    if (changed.hasAll(kPvGiEveryViewDependency))
        return true;
    const std::optional<std::int32_t> localId = model().localIds().localId(&view);
    return !localId || (!isViewUnset(*localId) && awareFlags(*localId).has(changed));
}

void PvGsBlockReferenceNode::invalidate(PvGsView& view, PvGiViewDependencies changed)
{
    if (!isReachedBy(view, changed))
        return;
    m_isRegenerated = false;
    PvGsEntityNode::invalidate(view, changed);
    clearAwareFlags();
    if (attributesMatch(m_attributes)) {
        for (const std::unique_ptr<PvGsEntityNode>& attribute : m_attributes)
            attribute->invalidate(view, changed);
    } else {
        destroyAttributes(m_attributes);
    }
    if (m_impl && !m_impl->invalidate(&view, changed))
        m_impl.reset();
}

void PvGsBlockReferenceNode::invalidateAll()
{
    m_isRegenerated = false;
    PvGsEntityNode::invalidateAll();
    clearAwareFlags();
    if (attributesMatch(m_attributes)) {
        for (const std::unique_ptr<PvGsEntityNode>& attribute : m_attributes)
            attribute->invalidateAll();
    } else {
        destroyAttributes(m_attributes);
    }
    if (m_impl && !m_impl->invalidate(nullptr, {}))
        m_impl.reset();
}

void PvGsBlockReferenceNode::forgetRecordingsUsing(const PvGsNode& node)
{
    PvGsEntityNode::forgetRecordingsUsing(node);
    for (const std::unique_ptr<PvGsEntityNode>& attribute : m_attributes)
        attribute->forgetRecordingsUsing(node);
    if (m_impl)
        m_impl->forgetRecordingsUsing(node);
    // The reference records again, and with it what its nested graphics no longer keep.
    clearAwareFlags();
}

bool PvGsBlockReferenceNode::isPlainNow() const
{
    const PvSmartPtr<PvGiDrawable> drawable = underlyingDrawable();
    return drawable && baseModel().indirectEntityAccessor().objectStateFlag(*drawable);
}

void PvGsBlockReferenceNode::playAs(PvGsBaseVectorizer& vectorizer, PvGsPlayType playType)
{
    PvGsEntityNode::playAs(vectorizer, playType);
    if (m_impl)
        m_impl->playback(vectorizer, playType);
    for (const std::unique_ptr<PvGsEntityNode>& attribute : m_attributes)
        attribute->playAs(vectorizer, playType);
}

bool PvGsBlockReferenceNode::hasInvalidLayerTraits(const PvGsView& view) const
{
    if (!m_isRegenerated || PvGsEntityNode::hasInvalidLayerTraits(view))
        return true;
    if (m_impl && m_impl->hasInvalidLayerTraits(view))
        return true;
    return std::any_of(m_attributes.begin(), m_attributes.end(), [&](const std::unique_ptr<PvGsEntityNode>& attribute) {
        return attribute->hasInvalidLayerTraits(view);
    });
}

void PvGsBlockReferenceNode::invalidateForLayerChange(PvGsView& view)
{
    if (hasInvalidLayerTraits(view)) {
        const std::optional<PvGeExtents3d> where = extents(nullptr);
        invalidateAll();
        if (where)
            view.invalidateExtents(*where, maxLineweight());
    }
    prunePreviousCache();
}

std::size_t PvGsBlockReferenceNode::moveCacheToPrevious()
{
    std::size_t kept = PvGsEntityNode::moveCacheToPrevious();
    clearAwareFlags();
    if (isPlainNow())
        return kept;
    for (const std::unique_ptr<PvGsEntityNode>& attribute : m_attributes)
        kept += attribute->moveCacheToPrevious();
    if (m_impl)
        kept += m_impl->backupMetafiles();
    return kept;
}

void PvGsBlockReferenceNode::releasePreviousCache()
{
    PvGsEntityNode::releasePreviousCache();
    for (const std::unique_ptr<PvGsEntityNode>& attribute : m_attributes)
        attribute->releasePreviousCache();
    if (m_impl)
        m_impl->discardBackup();
}

void PvGsBlockReferenceNode::prunePreviousCache()
{
    PvGsEntityNode::prunePreviousCache();
    if (isPlainNow())
        return;
    for (const std::unique_ptr<PvGsEntityNode>& attribute : m_attributes)
        attribute->prunePreviousCache();
    if (m_impl)
        m_impl->pruneBackup();
}

bool PvGsBlockReferenceNode::attributesMatch(const Attributes& attributes) const
{
    const PvSmartPtr<PvGiDrawable> drawable = underlyingDrawable();
    const auto* const data = drawable
                                 ? baseModel().indirectEntityAccessor().indirectData<PvGiIndirectEntityDataForBlockRef>(
                                       drawable.get(), PvGiIndirectKind::BlockReference)
                                 : nullptr;
    if (!data)
        return attributes.empty();
    std::shared_ptr<PvGiIndirectEntityDataForBlockRef::AttribIterator> walk;
    data->newAttributeIterator(walk, *drawable, true);
    if (!walk)
        return attributes.empty();
    std::size_t index = 0;
    for (walk->start(); !walk->done(); walk->step(), ++index) {
        if (index == attributes.size() || !attributes[index]->key() || attributes[index]->key() != walk->objectId())
            return false;
    }
    return index == attributes.size();
}

void PvGsBlockReferenceNode::displaySubitems(PvGsDisplayContext& context)
{
    if (m_impl && m_impl->hasEntities())
        m_impl->display(context);
    displayAttributes(context, m_attributes);
}

/// On a device that highlights as it plays, an attribute of a highlighted branch is highlighted; elsewhere one whose
/// number the vectorizer's highlighted markers name.
void PvGsBlockReferenceNode::displayAttributes(PvGsDisplayContext& context, const Attributes& attributes) const
{
    PvGsBaseVectorizer& vectorizer = context.vectorizer();
    const bool isBranchHighlighted = vectorizer.isHighlighted() && flags().has(PvGsNodeFlag::WholeBranchHighlighted);
    const PvGsHighlightBranch* const branch = vectorizer.highlightBranch();
    PvGiMarker number = 0;
    for (const std::unique_ptr<PvGsEntityNode>& attribute : attributes) {
        if (vectorizer.regenAbort())
            return;
        ++number;
        if (context.isHighlightOverlay()) {
            context.displayNode(isBranchHighlighted, *attribute);
            continue;
        }
        const bool isMarked =
            branch && !vectorizer.isHighlighted() &&
            std::find(branch->markers().begin(), branch->markers().end(), number) != branch->markers().end();
        if (!isMarked) {
            attribute->display(context);
            continue;
        }
        vectorizer.setHighlighted(true);
        const PvScopeExit unmarked([&] { vectorizer.setHighlighted(false); });
        attribute->display(context);
    }
}

void PvGsBlockReferenceNode::updateSubitems(PvGsThreadUpdateContext& context, const PvGiDrawable& block,
                                            std::size_t /*blockDraw*/)
{
    context.vectorizer().addNestedContent(*this);
    updateImplementation(context, m_impl, block, true);
}

PvGsNestedUpdateResult PvGsBlockReferenceNode::updateImplementation(PvGsThreadUpdateContext& context, Impl& impl,
                                                                    const PvGiDrawable& block, bool allowShared)
{
    PvGsBaseVectorizer& vectorizer = context.vectorizer();
    chooseImpl(context, impl, allowShared);
    PvGsNestedUpdateResult result = impl->update(context, block);
    if (!result.isComplete && impl->isSharedReference() && !vectorizer.regenAbort()) {
        // The definition could not serve this reference: it draws its own copy. One whose recording failed serves
        // no other either; one that another thread's references hold stays theirs. What the block draws for where it
        // lies serves no reference: none shares the block until it changes.
        const auto& shared = static_cast<const PvGsSharedReferenceImpl&>(*impl);
        if (m_blockNode && shared.isUnusable())
            m_blockNode->setSharingDisabled(true);
        else if (m_blockNode && shared.isIncomplete())
            m_blockNode->removeDefinition(*shared.definition());
        impl.reset();
        chooseImpl(context, impl, false);
        result = impl->update(context, block);
    }
    vectorizer.addNestedResult(result);
    onNestedResult(result);
    return result;
}

void PvGsBlockReferenceNode::chooseImpl(PvGsThreadUpdateContext& context, Impl& impl, bool allowShared)
{
    PvGsBaseVectorizer& vectorizer = context.vectorizer();
    if (impl && impl->isSharedReference()) {
        const auto& shared = static_cast<const PvGsSharedReferenceImpl&>(*impl);
        // A definition whose drawing for this reference was stopped part of the way is left to no one: the reference
        // draws its own copy.
        if ((m_blockNode && m_blockNode->isSharingDisabled()) || shared.isIncomplete()) {
            if (m_blockNode)
                m_blockNode->removeDefinition(*shared.definition());
            impl.reset();
            allowShared = false;
        } else if (shared.definition()->isRemoved() || vectorizer.isViewFarForSharedBlocks()) {
            // A view moved far from the origin leaves the definition to the views near it.
            impl.reset();
        }
    }
    if (!impl && allowShared && m_blockNode && !m_blockNode->isSharingDisabled() && !m_blockNode->isUnloaded() &&
        vectorizer.maySharePlacedBlocks())
        impl = createSharedReference(context, *m_blockNode);
    if (!impl)
        impl = std::make_shared<PvGsReferenceImpl>(baseModel());
}

PvGsBlockReferenceNode::Impl PvGsBlockReferenceNode::createSharedReference(PvGsThreadUpdateContext& context,
                                                                           PvGsBlockNode& block)
{
    PvGsBaseVectorizer& vectorizer = context.vectorizer();
    const std::optional<PvGsBlockPlacement> placed = pvGsSplitBlockTransform(vectorizer.currentModelToWorld());
    if (!placed)
        return nullptr;
    const PvGsSharedDefinitionKey key =
        PvGsBlockNode::makeDefinitionKey(context.context().containerId(), vectorizer.effectiveTraits(), placed->scale,
                                         vectorizer.context().isPlotGeneration());
    return std::make_shared<PvGsSharedReferenceImpl>(block.findOrCreateDefinition(key), placed->placement,
                                                     placed->scale);
}

void PvGsBlockReferenceNode::updateAttribute(PvGsThreadUpdateContext& context, const PvGiDrawable& attribute,
                                             std::size_t number)
{
    updateAttributeIn(m_attributes, context, attribute, number);
}

void PvGsBlockReferenceNode::updateAttributeIn(Attributes& attributes, PvGsThreadUpdateContext& context,
                                               const PvGiDrawable& attribute, std::size_t number)
{
    PvGsBaseVectorizer& vectorizer = context.vectorizer();
    const std::size_t index = number - 1;
    if (index >= attributes.size() || attributes[index]->key() != PvGsBaseModel::nodeKey(attribute)) {
        auto node = std::make_unique<PvGsEntityNode>(baseModel(), attribute);
        if (index < attributes.size())
            attributes[index] = std::move(node);
        else
            attributes.push_back(std::move(node));
    }
    PvGsEntityNode& node = *attributes[std::min(index, attributes.size() - 1)];
    node.update(context);
    if (vectorizer.regenAbort())
        return;
    const PvGsNestedUpdateResult result = PvGsReferenceImpl::resultOf(vectorizer, node);
    vectorizer.addNestedResult(result);
    onNestedResult(result);
}

void PvGsBlockReferenceNode::destroyAttributes(Attributes& attributes)
{
    attributes.clear();
}

void PvGsBlockReferenceNode::releaseNestedContent()
{
    destroyAttributes(m_attributes);
    if (m_impl && !m_impl->releaseContent())
        m_impl.reset();
}

void PvGsBlockReferenceNode::destroyChildNodes()
{
    destroyAttributes(m_attributes);
    clearAwareFlags();
    if (m_impl && !m_impl->destroyNodes())
        m_impl.reset();
    if (m_blockNode) {
        m_blockNode->removeReference(*this);
        m_blockNode->eraseDeadDefinitions();
    }
    m_blockNode = nullptr;
}

void PvGsBlockReferenceNode::setBlockNode(const PvGiDrawable& block)
{
    if (!block.isPersistent())
        return;
    m_blockNode = &baseModel().blockNode(block.id());
    m_blockNode->addReference(*this);
}

void PvGsBlockReferenceNode::checkBlockNode(const PvGiDrawable& block)
{
    if (m_blockNode && m_blockNode->blockId() != block.id())
        destroyChildNodes();
    if (!m_blockNode)
        setBlockNode(block);
}

const PvGsEntityNode* PvGsBlockReferenceNode::firstNestedEntity() const
{
    return m_impl ? m_impl->firstEntity() : nullptr;
}
