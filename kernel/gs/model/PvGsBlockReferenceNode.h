/// The node of a block reference: the reference's own recording per view, the block's graphics in an implementation
/// that is an own copy or shares a definition, and a node for each of the reference's attributes.
#pragma once

#include "kernel/gs/model/PvGsAwareFlagsArray.h"
#include "kernel/gs/model/PvGsBlockReferenceNodeImpl.h"
#include "kernel/gs/model/PvGsEntityNode.h"

class PvGsBlockNode;

/// Made for a drawable that the drawing's accessor calls a block reference, on a device that shares blocks. The
/// reference's recording holds, where the block was drawn, an entry that plays the node's nested graphics.
class PvGsBlockReferenceNode : public PvGsEntityNode, public PvGsAwareFlagsArray
{
public:
    PvGsBlockReferenceNode(PvGsBaseModel& model, const PvGiDrawable& drawable);
    ~PvGsBlockReferenceNode() override;

    /// A block reference node, a multiple-insert node for a multiple insert, or null for any other drawable and when
    /// the first view's device does not share blocks.
    static std::unique_ptr<PvGsBlockReferenceNode> create(PvGsBaseModel& model, const PvGiDrawable& drawable);

    bool isReference() const override { return true; }
    /// Those of the nested graphics for the view, which the array keeps.
    using PvGsAwareFlagsArray::awareFlags;
    virtual bool isMInsert() const { return false; }

    /// Records the reference again for a view that is unset or invalid; its nested graphics are brought up to date
    /// while it draws its block.
    void update(PvGsThreadUpdateContext& context) override;
    /// Unless the view's graphics depend on none of the facts, or the view is unset, every view becomes unset: the
    /// attributes and the implementation are told, or dropped when they no longer match. Invalidating the whole
    /// view always reaches them.
    void invalidate(PvGsView& view, PvGiViewDependencies changed) override;
    void invalidateAll() override;
    void forgetRecordingsUsing(const PvGsNode& node) override;
    /// Its own metafile, then the nested graphics and the attributes.
    void playAs(PvGsBaseVectorizer& vectorizer, PvGsPlayType playType) override;
    /// Also before the reference was regenerated since it was last invalidated, and when a nested entity or an
    /// attribute has such a layer.
    bool hasInvalidLayerTraits(const PvGsView& view) const override;
    /// The whole node records again when it plays a layer without valid traits, and the view draws again where it
    /// lay.
    void invalidateForLayerChange(PvGsView& view) override;

    // The previous metafiles of the nested graphics and the attributes go with the reference's own.
    /// The reference is then unset in every view.
    std::size_t moveCacheToPrevious() override;
    void releasePreviousCache() override;
    void prunePreviousCache() override;

    /// Plays the nested graphics and the attributes: the reference's recording asks for it where the block was.
    void displaySubitems(PvGsDisplayContext& context) override;
    /// Chooses the implementation and brings it up to date, while the `blockDraw`th block of the reference is drawn.
    virtual void updateSubitems(PvGsThreadUpdateContext& context, const PvGiDrawable& block, std::size_t blockDraw);
    /// For a change of the block: the attributes go, and the nested graphics unless they cannot be emptied.
    virtual void releaseNestedContent();
    /// The node leaves its block node, and its attributes and nested graphics go.
    virtual void destroyChildNodes();

    /// Binds the node to the block's node, leaving the one it had when that is another block's.
    void checkBlockNode(const PvGiDrawable& block);
    PvGsBlockNode* blockNode() const { return m_blockNode; }
    /// For the block node that goes first.
    void forgetBlockNode() { m_blockNode = nullptr; }

    const PvGsBlockReferenceNodeImpl* implementation() const { return m_impl.get(); }
    virtual const PvGsEntityNode* firstNestedEntity() const;
    std::size_t attributeCount() const { return m_attributes.size(); }
    const PvGsEntityNode* attribute(std::size_t index) const { return m_attributes[index].get(); }

    /// The node of the attribute numbered `number` from 1, the one that held the drawable when it still does, else a
    /// new one in its place; recorded under the number as selection marker.
    virtual void updateAttribute(PvGsThreadUpdateContext& context, const PvGiDrawable& attribute, std::size_t number);

protected:
    using Attributes = std::vector<std::unique_ptr<PvGsEntityNode>>;
    using Impl = std::shared_ptr<PvGsBlockReferenceNodeImpl>;

    PvSmartPtr<Metafile> recordDrawable(PvGsThreadUpdateContext& context, const PvGiDrawable& drawable) override;
    /// Brings the implementation's nested graphics up to date, and adds them to what the recording being made
    /// measures and depends on.
    PvGsNestedUpdateResult updateImplementation(PvGsThreadUpdateContext& context, Impl& impl, const PvGiDrawable& block,
                                                bool allowShared);
    /// An own copy, or a shared reference where sharing is allowed and the reference's transform splits.
    void chooseImpl(PvGsThreadUpdateContext& context, Impl& impl, bool allowShared);
    /// The attributes of the reference are still those that the nodes keep, in the same order.
    bool attributesMatch(const Attributes& attributes) const;
    void updateAttributeIn(Attributes& attributes, PvGsThreadUpdateContext& context, const PvGiDrawable& attribute,
                           std::size_t number);
    /// What nested graphics or an attribute added to the recording being made.
    virtual void onNestedResult(const PvGsNestedUpdateResult&) {}
    /// The lights of the nested graphics for the view's number, placed where the reference's recording puts them: the
    /// container that holds the reference lights a shaded view with them.
    virtual void collectNestedLights(std::int32_t localId, PvArray<PvGsNestedLight>& lights) const;
    void displayAttributes(PvGsDisplayContext& context, const Attributes& attributes) const;
    static void destroyAttributes(Attributes& attributes);
    /// Whether an invalidation of the view for those facts reaches the node: one of the whole view always does,
    /// another only a view whose graphics depend on one of them.
    bool isReachedBy(const PvGsView& view, PvGiViewDependencies changed) const;
    /// Whether the drawable asks the drawing's accessor to be handled as a plain entity.
    bool isPlainNow() const;
    /// Those of the reference that ask to be handled as a plain entity.
    bool isHandledPlainly(const PvGsBaseVectorizer& vectorizer, const PvGiDrawable& drawable) const;

    Impl m_impl;
    Attributes m_attributes;

private:
    void setBlockNode(const PvGiDrawable& block);
    Impl createSharedReference(PvGsThreadUpdateContext& context, PvGsBlockNode& block);

    PvGsBlockNode* m_blockNode = nullptr;
    /// Whether the reference was regenerated since it was last invalidated.
    bool m_isRegenerated = false;
};
