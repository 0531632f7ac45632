/// The drawing interfaces that a drawable is handed while the node cache regenerates it: what it draws becomes
/// nodes, recordings and the bookkeeping of its node rather than reaching the device directly.
#pragma once

#include "kernel/gi/PvGiViewportDraw.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "kernel/gs/model/PvGsBlockReferenceNodeImpl.h"

#include <memory>

class PvGsBaseModel;
class PvGsBaseVectorizer;
class PvGsBlockReferenceNode;
class PvGsMInsertBlockNode;
class PvGsReferenceImpl;
class PvGsThreadUpdateContext;

/// Whether the drawable is a block reference whose block is drawn already at the entry or further out along the path:
/// drawing it would draw the block into itself. Asked of the model's accessor of the drawing.
bool pvGsIsBlockOnPath(const PvGiPathNode* entry, const PvGiDrawable& drawable, const PvGsBaseModel& model);

/// Turns each drawable that a block draws into an entity node of a list, keeping in place the nodes of the drawables
/// that the list held already, and updates each for the vectorizer's view as it comes. Every other primitive and
/// transform is dropped; the block's own draw queries are the vectorizer's.
class WorldDrawRegen : public PvGiNullDraw
{
public:
    WorldDrawRegen(PvGsThreadUpdateContext& context, PvGsBaseModel& model, PvGsReferenceImpl& list);
    WorldDrawRegen(const WorldDrawRegen&) = delete;
    WorldDrawRegen& operator=(const WorldDrawRegen&) = delete;

    PvGiRegenType regenType() const override;
    bool regenAbort() const override;
    double deviation(PvGiDeviationKind kind, const PvGePoint3d& near) const override;
    const PvGiPathNode* currentPath() override;
    void draw(const PvGiDrawable& drawable) override;

    /// Links the node of one nested drawable; true when a node was linked.
    virtual bool addEntity(const PvGiDrawable& drawable);
    /// Cuts off the old nodes that the pass did not come to.
    void finish();

protected:
    /// A new node for the drawable, or null for one that is no entity or is a reference nested in its own block.
    std::unique_ptr<PvGsEntityNode> createNode(const PvGiDrawable& drawable) const;
    /// The position of the next old node, which the next drawable may reuse.
    std::size_t cursor() const { return m_cursor; }
    /// The node linked last leaves the list.
    void dropLastLinked();
    /// A node linked before the cursor leaves the list.
    void unlink(const PvGsEntityNode& node);
    PvGsThreadUpdateContext& updateContext() const { return m_context; }
    PvGsBaseVectorizer& vectorizer() const { return m_vectorizer; }
    PvGsReferenceImpl& list() const { return m_list; }

private:
    /// Whether the drawable's node is the old one at the cursor.
    bool isAtCursor(const PvGiDrawable& drawable) const;

    PvGsThreadUpdateContext& m_context;
    PvGsBaseVectorizer& m_vectorizer;
    PvGsBaseModel& m_model;
    PvGsReferenceImpl& m_list;
    std::size_t m_cursor = 0;
};

/// The list adaptor that updates every node as it is linked, and gathers what they recorded.
class WorldDrawRegenUpdate final : public WorldDrawRegen
{
public:
    /// With `deferUpdates`, the node of a drawable that stays after the block's drawing is only linked, to be updated
    /// afterwards by the caller (takeUpDeferred then tells what it recorded); one whose drawable lives only while the
    /// block draws is updated as it comes.
    WorldDrawRegenUpdate(PvGsThreadUpdateContext& context, PvGsBaseModel& model, PvGsReferenceImpl& list,
                         bool deferUpdates = false)
        : WorldDrawRegen(context, model, list), m_defersUpdates(deferUpdates)
    {}

    /// A new node that draws nothing leaves the list again where the list may lose it.
    bool addEntity(const PvGiDrawable& drawable) override;
    const PvGsNestedUpdateResult& result() const { return m_result; }
    /// Whether nodes left the list, and what they depended on.
    bool hasRemoved() const { return m_hasRemoved; }
    PvGiViewDependencies removedDependencies() const { return m_removedDependencies; }

    /// The nodes linked but not updated yet, in list order.
    const std::vector<PvGsEntityNode*>& deferred() const { return m_deferred; }
    /// Once the deferred nodes are updated, or not all of them when `isComplete` is false: what they recorded is
    /// gathered in list order, and, when all were, the new ones that draw nothing leave the list as they would have
    /// as they came. Before finish.
    void takeUpDeferred(bool isComplete);

private:
    /// What an updated node adds; true when it left the list.
    bool takeUp(PvGsEntityNode& node, bool isNew);

    const bool m_defersUpdates;
    std::vector<PvGsEntityNode*> m_deferred;
    std::vector<bool> m_isDeferredNew;
    PvGsNestedUpdateResult m_result;
    bool m_hasRemoved = false;
    PvGiViewDependencies m_removedDependencies;
};

/// Stands in for another drawable: it answers for it, and draws what the regeneration makes of it.
class GsDrawable : public PvGiDrawable
{
public:
    explicit GsDrawable(const PvGiDrawable& drawable) : m_drawable(drawable) {}

    PvGiDrawableType drawableType() const override { return m_drawable.drawableType(); }
    bool isPersistent() const override { return m_drawable.isPersistent(); }
    PvDbStub* id() const override { return m_drawable.id(); }
    std::optional<PvGeExtents3d> getGeomExtents() const override { return m_drawable.getGeomExtents(); }
    const PvGiDrawable& drawable() const { return m_drawable; }

protected:
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override
    {
        return m_drawable.setAttributes(traits);
    }

private:
    const PvGiDrawable& m_drawable;
};

class WorldDrawBlockRef;

/// What a block reference's node has the vectorizer draw in place of the reference: the reference draws itself into
/// a WorldDrawBlockRef, or a WorldDrawMInsert for a multiple insert, in the vectorizer's place.
class BlockReferenceDrawable final : public GsDrawable
{
public:
    BlockReferenceDrawable(const PvGiDrawable& drawable, PvGsBlockReferenceNode& node, PvGsThreadUpdateContext& context)
        : GsDrawable(drawable), m_node(node), m_context(context)
    {}

    /// False when the vectorizer left the reference out.
    bool isDrawn() const { return m_isDrawn; }

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    void doViewportDraw(PvGiViewportDraw&) const override {}

private:
    PvGsBlockReferenceNode& m_node;
    PvGsThreadUpdateContext& m_context;
    mutable bool m_isDrawn = false;
};

/// What a block reference draws into while its node regenerates. Its own primitives go on to the vectorizer, which
/// records them into the reference's recording; a block that it draws updates the node's nested graphics; each
/// attribute updates a node of its own.
class WorldDrawBlockRef : public PvGiWorldDraw,
                          public PvGiViewportDraw,
                          public PvGiWorldGeometry,
                          public PvGiViewportGeometry
{
public:
    WorldDrawBlockRef(PvGsThreadUpdateContext& context, PvGsBlockReferenceNode& node, const PvGiDrawable& drawable,
                      PvDbStub* layerId);
    WorldDrawBlockRef(const WorldDrawBlockRef&) = delete;
    WorldDrawBlockRef& operator=(const WorldDrawBlockRef&) = delete;
    ~WorldDrawBlockRef() override = default;

    /// The end of the reference's drawing.
    virtual void finish() {}

    // What the reference asks of its draw: the vectorizer's answers.
    PvGiRegenType regenType() const override;
    /// Also once the rest of what the reference draws is to be ignored.
    bool regenAbort() const override;
    double deviation(PvGiDeviationKind kind, const PvGePoint3d& near) const override;
    PvGiContext& context() const override;
    PvGiSubEntityTraits& subEntityTraits() override;
    PvGiGeometry& rawGeometry() override { return *this; }
    int numberOfIsolines() const override;
    const PvGiViewport& viewport() const override;
    PvDbStub* viewportObjectId() const override;
    std::uint32_t sequenceNumber() const override;
    bool isValidId(std::int32_t viewportNumber) const override;

    // The reference's own geometry, which is recorded unless a block, the attributes or an abort are under way.
    void polyline(std::span<const PvGePoint3d> points, const PvGeVector3d* normal, PvGiMarker baseMarker) override;
    void polygon(std::span<const PvGePoint3d> points) override;
    void pline(const PvGiPolyline& polyline, std::size_t firstSegment, std::size_t segmentCount) override;
    void worldLine(const PvGePoint3d& start, const PvGePoint3d& end) override;
    void xline(const PvGePoint3d& first, const PvGePoint3d& second) override;
    void ray(const PvGePoint3d& base, const PvGePoint3d& through) override;
    void circle(const PvGePoint3d& center, double radius, const PvGeVector3d& normal) override;
    void circle(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third) override;
    void circularArc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                     const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type) override;
    void circularArc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end,
                     PvGiArcType type) override;
    void ellipArc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints, PvGiArcType type) override;
    void nurbs(const PvGeNurbCurve3d& curve) override;
    void mesh(const PvGiMesh& mesh) override;
    void shell(const PvGiShell& shell) override;
    void text(const PvGePoint3d& position, const PvGeVector3d& normal, const PvGeVector3d& direction,
              PvStringView characters, bool raw, const PvGiTextStyle& style) override;
    void text(const PvGePoint3d& position, const PvGeVector3d& normal, const PvGeVector3d& direction, double height,
              double widthFactor, double obliquingAngle, PvStringView characters) override;
    void polylineEye(std::span<const PvGePoint3d> points) override;
    void polygonEye(std::span<const PvGePoint3d> points) override;
    void polylineDc(std::span<const PvGePoint3d> points) override;
    void polygonDc(std::span<const PvGePoint3d> points) override;
    void rasterImageDc(const PvGiPlacedImage& image) override;
    void metafileDc(const PvGiPlacedMetafile& metafile) override;
    void setExtents(const PvGeExtents3d& extents) override;

    // Transforms and clips go to the vectorizer.
    void pushModelTransform(const PvGeMatrix3d& transform) override;
    void popModelTransform() override;
    void pushClipBoundary(const PvGiClipBoundary& boundary) override;
    void popClipBoundary() override;
    PvGeMatrix3d getModelToWorldTransform() const override;
    PvGeMatrix3d getWorldToModelTransform() const override;
    double modelToWorldScaleInPlane(const PvGeVector3d& normal) const override;
    const PvGiPathNode* currentPath() override;

    /// A block updates the node's nested graphics; an attribute, or anything in the attributes segment, the next
    /// attribute node.
    void draw(const PvGiDrawable& drawable) override;
    void startAttributesSegment() override;

    PvGsThreadUpdateContext& updateContext() const { return m_context; }
    PvGsBaseVectorizer& vectorizer() const { return m_vectorizer; }
    /// The wrapper of a nested drawable tells what it found.
    void noteNestedBlock() { m_mode |= kNestedBlock; }
    void noteAttribute() { m_isAttribute = true; }

protected:
    /// Whether the mode lets the reference's own geometry through.
    bool mayRecordOwnGeometry() const { return m_mode == 0 || m_mode == kOwnGeometry; }
    bool beginOwnGeometry();
    /// The attribute numbered from 1 in the reference's attributes.
    virtual void drawAttribute(const PvGiDrawable& attribute);
    /// Draws the drawable through a GsDrawableNested; true when it was a block.
    bool drawNested(const PvGiDrawable& drawable);
    bool isInAttributes() const { return (m_mode & kAttributesSegment) != 0; }
    void ignoreTheRest() { m_mode |= kIgnoreTheRest; }

    static constexpr std::uint32_t kNestedBlock = 0x1;
    static constexpr std::uint32_t kOwnGeometry = 0x2;
    static constexpr std::uint32_t kAttributesSegment = 0x4;
    static constexpr std::uint32_t kIgnoreTheRest = 0x8;

    PvGsThreadUpdateContext& m_context;
    PvGsBaseVectorizer& m_vectorizer;
    PvGsBlockReferenceNode& m_node;
    const PvGiDrawable& m_drawable;
    PvDbStub* const m_layerId;
    std::uint32_t m_mode = 0;
    std::size_t m_blockDraws = 0;
    std::size_t m_nextAttribute = 1;
    bool m_isAttribute = false;

private:
    PvGiWorldGeometry& worldGeometry() final { return *this; }
    PvGiViewportGeometry& viewportGeometry() final { return *this; }
};

/// What a multiple insert draws into: it learns the grid from the transforms that the entity pushes for its cells,
/// records the block once and the first cell's attributes unless each cell keeps its own, and then every cell.
class WorldDrawMInsert final : public WorldDrawBlockRef
{
public:
    WorldDrawMInsert(PvGsThreadUpdateContext& context, PvGsMInsertBlockNode& node, const PvGiDrawable& drawable,
                     PvDbStub* layerId);

    void finish() override;
    void pushModelTransform(const PvGeMatrix3d& transform) override;
    void draw(const PvGiDrawable& drawable) override;
    void startAttributesSegment() override;

private:
    void drawAttribute(const PvGiDrawable& attribute) override;
    void storeGrid();

    PvGsMInsertBlockNode& m_minsert;
    /// Those of the last column and the last row pushed.
    double m_columnOffset = 0.0;
    double m_rowOffset = 0.0;
    int m_columns = 0;
    std::size_t m_cells = 0;
    bool m_isFirstRow = true;
    bool m_recordsEachCell = false;
    bool m_hasBaseTransform = false;
    PvGeMatrix3d m_baseTransform;
    PvDbStub* m_firstAttributeId = nullptr;
    const PvGiDrawable* m_firstAttribute = nullptr;
    std::size_t m_cell = 0;
};

/// One drawable that a block reference draws, as the vectorizer sees it: a block updates the reference's nested
/// graphics in place of drawing itself.
class GsDrawableNested final : public GsDrawable
{
public:
    GsDrawableNested(const PvGiDrawable& drawable, WorldDrawBlockRef& draw, PvGsBlockReferenceNode& node,
                     std::size_t blockDraw)
        : GsDrawable(drawable), m_draw(draw), m_node(node), m_blockDraw(blockDraw)
    {}

protected:
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override;
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    void doViewportDraw(PvGiViewportDraw& draw) const override;

private:
    WorldDrawBlockRef& m_draw;
    PvGsBlockReferenceNode& m_node;
    const std::size_t m_blockDraw;
    mutable bool m_isBlock = false;
};
