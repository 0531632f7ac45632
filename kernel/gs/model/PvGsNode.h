/// The cached graphics of one drawable, as far as views and vectorizers deal with them.
#pragma once

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/gi/PvGiFlags.h"
#include "kernel/runtime/PvLineWeight.h"

#include <optional>

class PvGsBaseVectorizer;
class PvGsModel;
class PvGsView;

class PvGsNode
{
public:
    virtual ~PvGsNode() = default;

    virtual PvGsModel& model() const = 0;

    /// Records anew whatever no longer holds in the vectorizer's view.
    virtual void update(PvGsBaseVectorizer& vectorizer) = 0;
    virtual void display(PvGsBaseVectorizer& vectorizer) = 0;
    virtual void invalidate(PvGsView& view, PvGiViewDependencies changed) = 0;

    /// Whether it changed since it was last regenerated.
    virtual bool isChanged() const = 0;
    /// A container clears the marks of its children too.
    virtual void clearChanged() = 0;

    /// In the world. Without a view, only what is the same in all.
    virtual std::optional<PvGeExtents3d> extents(const PvGsView* view) const = 0;
    virtual PvLineWeight maxLineweight() const = 0;

    /// A container counts the views whose root it is, by their local numbers.
    virtual void addViewRef(std::int32_t /*localId*/) {}
    virtual void releaseViewRef(std::int32_t /*localId*/) {}
};

/// A node for what other nodes' graphics depend on, such as a layer or a material: it keeps no graphics of its own.
class PvGsNodeWithoutGraphics : public PvGsNode
{
public:
    void invalidate(PvGsView&, PvGiViewDependencies) override {}
    bool isChanged() const override { return false; }
    void clearChanged() override {}
    std::optional<PvGeExtents3d> extents(const PvGsView*) const override { return std::nullopt; }
    PvLineWeight maxLineweight() const override { return PvLineWeight::W000; }
};
