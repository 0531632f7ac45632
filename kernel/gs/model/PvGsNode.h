/// The cached graphics of one drawable, as far as views and vectorizers deal with them.
#pragma once

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/gi/PvGiFlags.h"
#include "kernel/gi/conveyor/PvGiExtAccum.h"
#include "kernel/runtime/PvFlags.h"
#include "kernel/runtime/PvLineWeight.h"

#include <optional>

class PvGsBaseVectorizer;
class PvGsDisplayContext;
class PvGsModel;
class PvGsThreadUpdateContext;
class PvGsView;

/// The kinds of node, by which a model keeps its nodes in as many lists.
enum class PvGsNodeKind {
    Block,
    Container,
    Layer,
    /// Also lights, block references and multiple inserts.
    Entity,
    Material,
};
inline constexpr int kPvGsNodeKindCount = 5;

/// The flags that every kind of node has. The others belong to the kinds.
enum class PvGsNodeFlag : std::uint32_t {
    /// The drawable is persistent: the node keeps its id.
    KeepsId = 0x1,
    Container = 0x2,
    Highlighted = 0x4,
    /// With Highlighted: every part of the drawable, not only some of its sub-entities.
    WholeBranchHighlighted = 0x8,
    /// The drawable knows its node.
    Attached = 0x10,
    /// An entity whose class may draw what depends on the viewport: a regeneration on several threads leaves it to
    /// the thread of the view's own vectorizer.
    ViewportDependent = 0x400,
    /// For a container: a child was added or removed since the views last saw it.
    Invalid = 0x80000000,
};
using PvGsNodeFlags = PvFlags<PvGsNodeFlag>;

class PvGsNode
{
public:
    virtual ~PvGsNode() = default;

    virtual PvGsNodeKind nodeType() const = 0;
    virtual PvGsModel& model() const = 0;

    /// Records anew whatever no longer holds in the view of the context's vectorizer.
    virtual void update(PvGsThreadUpdateContext& context) = 0;
    /// Plays what was recorded for the view of the context's vectorizer.
    virtual void display(PvGsDisplayContext& context) = 0;
    /// Drops what was recorded for the view that depends on any of the facts.
    virtual void invalidate(PvGsView& view, PvGiViewDependencies changed) = 0;
    /// Drops what was recorded for every view.
    virtual void invalidateAll() = 0;
    /// What was recorded for the view with the help of a layer whose traits changed is dropped.
    virtual void invalidateForLayerChange(PvGsView& /*view*/) {}

    /// Whether it changed since it was last regenerated.
    virtual bool isChanged() const = 0;
    /// A container clears the marks of its children too.
    virtual void clearChanged() = 0;

    /// In the world. Without a view, only what is the same in all.
    virtual std::optional<PvGeExtents3d> extents(const PvGsView* view) const = 0;
    /// The eye's depth of what it drew in the view across the window (pvGiDepthAcross), from its box; a container
    /// measures its children's boxes, so that those beyond the window add nothing.
    virtual std::optional<PvGiEyeDepth> depthAcross(const PvGsView& view, const PvGiDepthWindow& window) const
    {
        const std::optional<PvGeExtents3d> box = extents(&view);
        return box ? pvGiDepthAcross(*box, window) : std::nullopt;
    }
    virtual PvLineWeight maxLineweight() const = 0;

    /// A container counts the views whose root it is, by their local numbers.
    virtual void attachView(std::int32_t /*localId*/) {}
    virtual void detachView(std::int32_t /*localId*/) {}

    /// Lights, block references and multiple inserts are entity nodes of their own classes.
    virtual bool isLight() const { return false; }
    virtual bool isReference() const { return false; }

    PvGsNodeFlags flags() const { return m_flags; }
    bool isHighlighted() const { return m_flags.has(PvGsNodeFlag::Highlighted); }
    /// A whole branch is highlighted only when the node is.
    virtual void highlight(bool on, bool wholeBranch)
    {
        m_flags.set(PvGsNodeFlag::Highlighted, on);
        m_flags.set(PvGsNodeFlag::WholeBranchHighlighted, on && wholeBranch);
    }

protected:
    explicit PvGsNode(PvGsNodeFlags flags = {}) : m_flags(flags) {}
    PvGsNodeFlags& nodeFlags() { return m_flags; }

private:
    PvGsNodeFlags m_flags;
};

/// A node for what other nodes' graphics depend on, such as a layer or a material: it keeps no graphics of its own.
class PvGsNodeWithoutGraphics : public PvGsNode
{
public:
    void update(PvGsThreadUpdateContext&) override {}
    void display(PvGsDisplayContext&) override {}
    /// Nothing it keeps is for one view.
    void invalidate(PvGsView&, PvGiViewDependencies) override {}
    bool isChanged() const override { return false; }
    void clearChanged() override {}
    std::optional<PvGeExtents3d> extents(const PvGsView*) const override { return std::nullopt; }
    PvLineWeight maxLineweight() const override { return PvLineWeight::W000; }

protected:
    using PvGsNode::PvGsNode;
};
