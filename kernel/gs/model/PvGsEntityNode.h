/// The leaf of the node cache: what one drawable drew, kept as metafiles that views share where the facts that the
/// drawing depends on agree.
#pragma once

#include "kernel/gs/culling/PvGsCullingVolume.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsMetafileHolder.h"
#include "kernel/gs/model/PvGsNode.h"

class PvGiDrawable;
class PvGsBaseContext;
class PvGsHighlightBranch;
struct PvGsMetafileReuseSource;

class PvGsEntityNode : public PvGsNode
{
public:
    using Metafile = PvGsEntityMetafile;

    /// Whether a metafile is looked up while the node is brought up to date, when the facts of the view that changed
    /// since the view's last regeneration rule out those that depend on them, or to be played.
    enum class Lookup { Play, Update };

    PvGsEntityNode(PvGsBaseModel& model, const PvGiDrawable& drawable);
    ~PvGsEntityNode() override;
    /// The node of a drawable inside a container: a block reference's, a light's, or a plain one. The caller owns
    /// it.
    static std::unique_ptr<PvGsEntityNode> create(PvGsBaseModel& model, const PvGiDrawable& drawable);

    PvGsNodeKind nodeType() const override { return PvGsNodeKind::Entity; }
    PvGsModel& model() const override { return m_model; }
    PvGsBaseModel& baseModel() const { return m_model; }
    /// Null when the drawable no longer opens.
    PvSmartPtr<PvGiDrawable> underlyingDrawable() const;
    /// Its part in a selection pass: its drawable drawn through the vectorizer, whose selection stage tests what it
    /// draws. A drawable that no longer opens takes no part.
    void select(PvGsBaseVectorizer& vectorizer) const;
    /// Null for a drawable that has none.
    PvDbStub* drawableId() const { return m_drawableId; }
    /// What the model finds the node by: the drawable's id, or the drawable that has none.
    const void* key() const { return m_drawableId ? static_cast<const void*>(m_drawableId) : m_transientDrawable; }

    /// Records the drawable unless a metafile that serves the view is kept, or another view's serves it.
    void update(PvGsThreadUpdateContext& context) override;
    /// Plays the view's metafile; where it marks nested content, the context has the node display it.
    void display(PvGsDisplayContext& context) override;
    /// What the node holds beside its own graphics, such as a block reference's block and attributes.
    virtual void displaySubitems(PvGsDisplayContext& /*context*/) {}
    /// Plays the view's metafile for another purpose than display: nothing when the node is not recorded for the
    /// view, and for extents nothing of what is not to be measured.
    virtual void playAs(PvGsBaseVectorizer& vectorizer, PvGsPlayType playType);
    /// Drops what the view's number keeps, if it depends on any of these facts.
    void invalidate(PvGsView& view, PvGiViewDependencies changed) override;
    /// For every view.
    void invalidateAll() override;
    /// Drops the view's metafile when a layer that it plays has no valid traits for the view, and invalidates where
    /// it drew.
    void invalidateForLayerChange(PvGsView& view) override;
    /// Drops the metafiles that play the node, such as a material node about to go.
    virtual void forgetRecordingsUsing(const PvGsNode& node);

    /// The metafile kept for the view. `check` reuses that of another view whose facts agree where it has none.
    PvSmartPtr<Metafile> metafile(const PvGsView& view, Lookup lookup, bool check);
    /// That of another view of the model, recorded under facts that agree with the view's where the metafile
    /// depends on them, which the view then keeps; null when none does.
    PvSmartPtr<Metafile> findCompatibleMetafile(const PvGsView& view);
    const PvGsMetafileHolder& metafiles() const { return m_metafiles; }

    bool isChanged() const override { return m_isChanged; }
    void clearChanged() override { m_isChanged = false; }
    /// Without a view, those of every metafile kept, unless they reach beyond ±1e10. With one, those of its
    /// metafile, or where the drawable last drew when the view keeps none.
    std::optional<PvGeExtents3d> extents(const PvGsView* view) const override;
    /// From the parts of its recording for the view where it kept them, else from its box.
    std::optional<PvGiEyeDepth> depthAcross(const PvGsView& view, const PvGiDepthWindow& window) const override;
    PvLineWeight maxLineweight() const override;
    /// Those of the metafile kept for the model-local number.
    PvGiViewDependencies awareFlags(std::int32_t localId) const;
    bool keepsRecordingFor(std::int32_t localId) const { return keptFor(localId) != nullptr; }
    /// Null when the view's number keeps none.
    const PvGsEntityMetafile* recordingFor(std::int32_t localId) const { return keptFor(localId); }
    /// Of what the view's number keeps; none when it keeps nothing.
    PvGiViewDependencies dependenciesFor(std::int32_t localId) const { return awareFlags(localId); }
    /// Whether nothing that it keeps draws anything.
    bool isEmpty() const;
    /// Whether the view's metafile plays a layer that has no valid traits for it.
    virtual bool hasInvalidLayerTraits(const PvGsView& view) const;
    /// Whether what the drawable drew for the view, or last drew anywhere when the view keeps nothing, lies outside
    /// the volume. False when that is not known, and for a drawable whose drawing followed where the view was.
    bool liesOutside(const PvGsCullingVolume& volume, const PvGsView& view) const;
    /// A box that holds what the drawable draws in every view that keeps a metafile of it, and where it last drew
    /// for the others; none when that is not known.
    std::optional<PvGeExtents3d> cullingExtents() const;

    // The metafiles of the regeneration before a switch of layouts, which the new layout's views may take over.
    /// Keeps what is held, of what is reusable, as the previous metafiles, and holds nothing. Answers how many it
    /// keeps, which the model counts.
    virtual std::size_t moveCacheToPrevious();
    virtual void releasePreviousCache() { m_previous.release(); }
    /// Lets go of the previous metafiles that are no longer reusable.
    virtual void prunePreviousCache();
    const PvGsMetafileHolder& previousMetafiles() const { return m_previous; }
    /// Takes over for the view of the context a previous metafile recorded under a view whose facts agree with it
    /// where the metafile depends on them, by a device of the same class. False when none fits.
    bool reuseMetafile(PvGsThreadUpdateContext& context);
    /// Whether it may serve a later regeneration: it depends on no background, and its parts are not stale.
    static bool isReusable(const Metafile& metafile);

    /// Switching on for the whole branch, or switching off, forgets the highlighted sub-entities.
    void highlight(bool on, bool wholeBranch) override;
    /// The sub-entities to highlight, or null.
    void setHighlightBranch(PvGsHighlightBranch* branch);

    /// Whether the drawable belongs to the work set of the drawing's long transaction, if one is in progress.
    bool isInWorkSet() const { return m_isInWorkSet; }
    void setInWorkSet(bool on) { m_isInWorkSet = on; }
    PvGsHighlightBranch* highlightBranch() const;

    /// The metafile that the view's number keeps of its own, or null.
    const Metafile* keptFor(std::int32_t localId) const;

protected:
    /// The model-local number of the view; -1 when it has none.
    std::int32_t localIdOf(const PvGsView& view) const;
    /// What the drawable draws for the view of the context's vectorizer.
    virtual PvSmartPtr<Metafile> recordDrawable(PvGsThreadUpdateContext& context, const PvGiDrawable& drawable);
    /// The view's number records again at its next update.
    void dropFor(std::int32_t localId);

private:
    class HighlightScope;

    /// Whether a kept metafile can be played in the view as it is.
    bool isPlayable(const Metafile& metafile, const PvGsBaseVectorizer& vectorizer, std::int32_t localId) const;
    /// A device that keeps a metafile for each view gets an entry for each view number.
    void keepPerView(std::int32_t localId);
    /// After a recording for the view.
    void storeMetafile(const PvGsBaseVectorizer& vectorizer, std::int32_t localId, PvSmartPtr<Metafile> metafile);
    /// The views of the update that play the first metafile that the node keeps without taking it, those that share
    /// the recording view's number or its regeneration type, redraw where it draws, as the recording view does.
    void invalidateOtherViews(const PvGsThreadUpdateContext& context, const Metafile& metafile);
    void setViewportMetafile(std::int32_t localId, PvSmartPtr<Metafile> metafile);
    void toViewportArray();
    /// A metafile that served every view stays with the first.
    void toViewportArrayKeepingFirst();
    /// The first of the previous metafiles that serves the view, recorded under one of the saved records.
    PvSmartPtr<Metafile> findReusable(const PvGsBaseVectorizer& vectorizer, const PvGsMetafileReuseSource& source,
                                      const PvGsViewSnapshot& current);
    PvSmartPtr<Metafile> record(PvGsThreadUpdateContext& context, const PvGiDrawable& drawable, bool isPerView);
    void playInView(PvGsBaseVectorizer& vectorizer, const Metafile& metafile, PvGsPlayType playType,
                    PvGsBaseContext* nestedHandler);

    PvGsBaseModel& m_model;
    PvDbStub* const m_drawableId;
    /// Only for a drawable that has no id: the model does not outlive it.
    const PvGiDrawable* const m_transientDrawable;
    PvGsMetafileHolder m_metafiles;
    PvGsMetafileHolder m_previous;
    /// In the world, from the last recording, which a change of the view does not forget; null when that drew
    /// nothing or drew where the view was.
    std::optional<PvGeExtents3d> m_knownExtents;
    PvSmartPtr<PvGsHighlightBranch> m_highlightBranch;
    bool m_isChanged = true;
    bool m_isInWorkSet = false;
};
