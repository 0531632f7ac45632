/// The context in which the GDI view plays a recorded drawable: the traits come from the recording, everything else
/// from the vectorizer.
#pragma once

#include "devices/gdi/ExGiGDIGeometry.h"
#include "kernel/gi/conveyor/PvGiConveyorContext.h"

#include <functional>
#include <optional>

/// The recording's trait records set traits that were effective when they were recorded. What the attributes of a
/// shell or mesh set while it plays may still be ByLayer or ByBlock: `resolve` settles them, ByBlock against the
/// traits that the recording's by-block records set. Each change is announced to `onTraits`, which takes the traits
/// up as the view takes up its own. The layer's visibility was decided when the geometry was recorded.
class ExGDIPlaybackContext final : public PvGiConveyorContext
{
public:
    using TraitsTaker = std::function<void(const PvGiSubEntityTraitsData& traits, bool highlighted)>;
    using Resolver = std::function<void(const PvGiSubEntityTraitsData* byBlock, PvGiSubEntityTraitsData& traits)>;
    /// What the records of the view itself ask of it as they play, in the recording's eye space.
    class View
    {
    public:
        virtual ~View() = default;
        /// Lets the object paint itself where the recording plays.
        virtual void drawOwnerDrawn(const PvGiPlacedSelfDrawable& placed) = 0;
        /// The vector as it shows, in pixels of the canvas.
        virtual PvGeVector3d vectorInPixels(const PvGeVector3d& vector) const = 0;
        /// The point where it shows, in pixels of the canvas, as a perspective view projects it; none where it lies by
        /// or behind the eye.
        virtual std::optional<PvGePoint3d> pointInPixels(const PvGePoint3d& point) const = 0;
        /// What became of a text offered to the canvas's own text output where the recording plays.
        enum class TextOutcome { Drawn, Outside, Cut };
        virtual TextOutcome drawTextOut(const ExGiGDIGeometry::TrueTypeText& text) = 0;
        /// From the world that the recording playing was made in to the world where it shows.
        virtual PvGeMatrix3d playbackPlacement() const = 0;
        /// What the records that follow draw: a text of a kind, or none.
        virtual void setDrawingText(ExGiGDIGeometry::TextKind kind) = 0;
    };

    ExGDIPlaybackContext(PvGiConveyorContext& vectorizer, TraitsTaker onTraits, Resolver resolve, View& view)
        : m_vectorizer(vectorizer), m_onTraits(std::move(onTraits)), m_resolve(std::move(resolve)), m_view(view)
    {}

    /// Before each recording: what its first records change.
    void start(const PvGiSubEntityTraitsData& traits);
    bool isHighlighted() const { return m_isHighlighted; }
    void setHighlighted(bool on);
    View& view() const { return m_view; }

    PvGiContext& context() const override { return m_vectorizer.context(); }
    bool regenAbort() const override { return m_vectorizer.regenAbort(); }
    PvGiDrawContextFlags drawContextFlags() const override { return m_vectorizer.drawContextFlags(); }
    const PvGiViewport& viewport() const override { return m_vectorizer.viewport(); }
    const PvGsView* gsView() const override { return m_vectorizer.gsView(); }
    PvGiRenderMode renderMode() const override { return m_vectorizer.renderMode(); }

    PvGiSubEntityTraits& subEntityTraits() override { return m_traits; }
    const PvGiSubEntityTraitsData& effectiveTraits() override;
    bool effectivelyVisible() override { return true; }
    void onTraitsModified() override { m_onTraits(effectiveTraits(), m_isHighlighted); }
    void onTextProcessing(const PvGePoint3d&, const PvGeVector3d&, const PvGeVector3d&) override {}
    PvGiSubEntityTraits* playbackByBlockTraits() override;
    PvGeMatrix3d playbackPlacement() const override { return m_view.playbackPlacement(); }

    const PvGiDrawable* currentDrawable() const override { return m_vectorizer.currentDrawable(); }
    const PvGiPathNode* currentPath() override { return m_vectorizer.currentPath(); }

    const PvGiDeviation& worldDeviation() const override { return m_vectorizer.worldDeviation(); }
    const PvGiDeviation& modelDeviation() const override { return m_vectorizer.modelDeviation(); }
    const PvGiDeviation& eyeDeviation() const override { return m_vectorizer.eyeDeviation(); }

private:
    /// Marks the effective traits to be worked out again when it changes.
    class PlayedTraits final : public PvGiSubEntityTraits
    {
    public:
        explicit PlayedTraits(bool& changed) : m_changed(changed) {}

    protected:
        void onTraitsChanged(PvGiTraitFlags) override { m_changed = true; }

    private:
        bool& m_changed;
    };

    PvGiConveyorContext& m_vectorizer;
    TraitsTaker m_onTraits;
    Resolver m_resolve;
    View& m_view;
    bool m_hasChanged = true;
    PlayedTraits m_traits{m_hasChanged};
    PlayedTraits m_byBlockTraits{m_hasChanged};
    bool m_hasByBlockTraits = false;
    PvGiSubEntityTraitsData m_effective;
    bool m_isHighlighted = false;
};
