/// Drawables, polylines and a context for tests that have no database.
#pragma once

#include "kernel/gi/PvGiPolyline.h"
#include "kernel/gi/PvGiViewportDraw.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/gi/traits/PvGiLayerTraits.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <vector>

/// Sets the traits it holds, and draws by calling its functions.
struct TestDrawable : PvGiDrawable {
    using Draw = std::function<void(PvGiWorldDraw&)>;

    explicit TestDrawable(Draw world = {}, PvGiAttributes flags = PvGiAttribute::Entity)
        : drawWorld(std::move(world)), attributes(flags)
    {}

    Draw drawWorld;
    std::function<void(PvGiViewportDraw&)> drawViewport;
    PvGiAttributes attributes;
    /// Nothing leaves the traits as they are, as a block does.
    std::optional<PvGiSubEntityTraitsData> traits;
    /// For a drawable that plays a layer.
    PvGiLayerTraitsData layerTraits;
    PvGiDrawableType type = PvGiDrawableType::Geometry;
    /// As a drawable of a database is, which outlasts its opening.
    bool persistent = false;
    /// As the classes of a database have them: what it draws is shared by every viewport.
    PvGiDrawSupportFlags supportFlags{PvGiDrawSupport::SharedWorldGraphics, PvGiDrawSupport::SharedViewportGraphics};

    /// What a test gave layer traits, or what neither draws nor is an entity or a block, plays a layer; anything
    /// else leaves a layer's traits alone, as a drawable of a database does.
    bool playsLayer() const
    {
        const bool isLayerLike = !drawWorld && !drawViewport && !attributes.has(PvGiAttribute::Entity) &&
                                 !attributes.has(PvGiAttribute::Container);
        return isLayerLike || !(layerTraits == PvGiLayerTraitsData{});
    }

    /// Its own address, which TestContext opens.
    PvDbStub* id() const override { return reinterpret_cast<PvDbStub*>(const_cast<TestDrawable*>(this)); }
    bool isPersistent() const override { return persistent; }
    PvGiDrawableType drawableType() const override { return type; }

protected:
    PvGiDrawSupportFlags doDrawSupportFlags() const override { return supportFlags; }
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* target) const override
    {
        if (auto* entity = pvGiTraitsCast<PvGiSubEntityTraits>(target); entity && traits)
            entity->setTraitsData(*traits);
        if (PvGiLayerTraitsData* layer = pvGiTraitsCast<PvGiLayerTraits>(target); layer && playsLayer())
            *layer = layerTraits;
        return attributes;
    }

    bool doWorldDraw(PvGiWorldDraw& draw) const override
    {
        if (drawWorld)
            drawWorld(draw);
        return !drawViewport;
    }

    void doViewportDraw(PvGiViewportDraw& draw) const override { drawViewport(draw); }
};

/// Opens the ids of TestDrawables, and measures every character as a unit square.
struct TestContext : PvGiContext {
    bool aborted = false;
    bool plotting = false;
    int openCount = 0;
    /// Ids that stand for others, as those of another drawing do.
    std::map<PvDbStub*, PvDbStub*> redirections;
    /// Ids of drawables that no longer open, as erased objects do not.
    std::set<PvDbStub*> gone;

    bool regenAbort() const override { return aborted; }
    bool isPlotGeneration() const override { return plotting; }
    PvLineWeight defaultLineWeight() const override { return PvLineWeight::W025; }

    PvSmartPtr<PvGiDrawable> openDrawable(PvDbStub* id) override
    {
        ++openCount;
        return gone.contains(id) ? nullptr : reinterpret_cast<TestDrawable*>(id);
    }
    PvDbStub* redirectedId(PvDbStub* id) const override
    {
        const auto found = redirections.find(id);
        return found == redirections.end() ? id : found->second;
    }

    PvGiTextExtents textExtentsBox(const PvGiTextStyle&, PvStringView text, PvGiTextFlags) override
    {
        const auto width = static_cast<double>(text.size());
        return {.max = {width, 1, 0}, .endPosition = {width, 0, 0}};
    }
};

struct TestPolyline : PvGiPolyline {
    struct Vertex {
        PvGePoint2d point;
        double bulge = 0.0;
        Widths widths;
    };

    std::vector<Vertex> vertices;
    bool closed = false;
    bool continuousLinetype = false;
    PvGeVector3d planeNormal = PvGeVector3d::kZAxis;
    double planeElevation = 0.0;
    double depth = 0.0;

    std::size_t vertexCount() const override { return vertices.size(); }
    PvGePoint2d pointAt(std::size_t i) const override { return vertices.at(i).point; }
    double bulgeAt(std::size_t i) const override { return vertices.at(i).bulge; }
    Widths widthsAt(std::size_t i) const override { return vertices.at(i).widths; }
    bool isClosed() const override { return closed; }
    PvGeVector3d normal() const override { return planeNormal; }
    double elevation() const override { return planeElevation; }
    double thickness() const override { return depth; }
    double constantWidth() const override { return 0.0; }
    bool hasContinuousLinetype() const override { return continuousLinetype; }
    bool hasWidth() const override
    {
        return std::any_of(vertices.begin(), vertices.end(),
                           [](const Vertex& v) { return v.widths.start != 0.0 || v.widths.end != 0.0; });
    }
};
