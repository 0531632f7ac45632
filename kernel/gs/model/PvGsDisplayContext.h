/// The context in which cache nodes are displayed: it plays what a metafile holds where nested content belongs, and
/// displays one node or one child of a container as its highlighting and the drawing's long transaction ask.
#pragma once

class PvGsBaseVectorizer;
class PvGsContainerNode;
class PvGsCullingVolume;
class PvGsEntityNode;
class PvGsNestedMetafile;
class PvGsNode;

/// What a node's metafile is played in.
class PvGsBaseContext
{
public:
    virtual ~PvGsBaseContext() = default;

    /// Plays what belongs where the marker stands in the node's metafile; false skips it.
    virtual bool playNestedMetafile(PvGsNode& /*node*/, const PvGsNestedMetafile& /*nested*/) { return false; }
};

/// One for each display walk of a vectorizer, which it makes on its stack.
class PvGsDisplayContext final : public PvGsBaseContext
{
public:
    explicit PvGsDisplayContext(PvGsBaseVectorizer& vectorizer);

    PvGsBaseVectorizer& vectorizer() const { return m_vectorizer; }
    /// The volume of the container display under way, which puts back what it found when it ends; null outside one.
    const PvGsCullingVolume* queryShape() const { return m_queryShape; }
    void setQueryShape(const PvGsCullingVolume* shape) { m_queryShape = shape; }
    /// Whether the device highlights entities, and their parts, as it plays their metafiles.
    bool isHighlightOverlay() const { return m_isHighlightOverlay; }

    /// The node's content where its metafile marks it: a block reference's block and attributes.
    bool playNestedMetafile(PvGsNode& node, const PvGsNestedMetafile& nested) override;
    /// Highlighted for the while when asked. What the node throws then is warned of as the drawable's error once its
    /// highlighting is off again, and the display goes on; otherwise it reaches the caller.
    void displayNode(bool highlighted, PvGsNode& node);
    /// A child of a highlighted branch is highlighted; one outside the work set of a long transaction is faded.
    void displayChild(const PvGsContainerNode& container, PvGsEntityNode& child);

private:
    PvGsBaseVectorizer& m_vectorizer;
    const PvGsCullingVolume* m_queryShape = nullptr;
    const bool m_isHighlightOverlay;
};
