#include "kernel/gs/model/PvGsEntityNode.h"

#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/PvGsEyeSpace.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsBlockNode.h"
#include "kernel/gs/model/PvGsBlockReferenceNode.h"
#include "kernel/gs/model/PvGsDisplayContext.h"
#include "kernel/gs/model/PvGsHighlightBranch.h"
#include "kernel/gs/model/PvGsLightNode.h"
#include "kernel/gs/model/PvGsMetafileReuseSource.h"
#include "kernel/gs/model/PvGsUpdateContext.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "kernel/runtime/PvError.h"

namespace {

using Fact = PvGiViewDependency;

/// A drawing that depends on these may lie elsewhere in another view.
constexpr PvGiViewDependencies kFollowsTheView{Fact::CameraPosition, Fact::CameraTarget, Fact::ViewportCorners,
                                               Fact::Extents};
/// A metafile that depends on nothing but these is kept for the regeneration type that it was recorded in.
constexpr PvGiViewDependencies kRegenTypeFacts{Fact::RegenType, Fact::RenderMode};
/// Beyond this, extents are taken for a drawing that went wrong, and left out of what the node measures.
constexpr double kExtentsLimit = 1e10;

bool isWithinLimits(const PvGeExtents3d& box)
{
    const PvGePoint3d& low = box.minPoint();
    const PvGePoint3d& high = box.maxPoint();
    return low.x > -kExtentsLimit && low.y > -kExtentsLimit && low.z > -kExtentsLimit && high.x < kExtentsLimit &&
           high.y < kExtentsLimit && high.z < kExtentsLimit;
}

} // namespace

/// The node's highlighting while it draws or plays, and what was there before it afterwards.
class PvGsEntityNode::HighlightScope
{
public:
    HighlightScope(const PvGsEntityNode& node, PvGsBaseVectorizer& vectorizer)
        : m_vectorizer(vectorizer), m_wasHighlighted(vectorizer.isHighlighted()),
          m_branchBefore(vectorizer.highlightBranch())
    {
        PvGsHighlightBranch* const derived = derivedBranch(node);
        if (m_wasHighlighted || node.isHighlighted() || derived) {
            PvGsHighlightBranch* const installed = node.m_highlightBranch ? node.m_highlightBranch.get() : derived;
            vectorizer.setHighlightBranch(installed);
            const bool isWhole = installed == nullptr || installed->markers().empty();
            vectorizer.setHighlighted((node.isHighlighted() || derived || m_wasHighlighted) && isWhole);
        } else if (m_branchBefore && node.isReference()) {
            vectorizer.setHighlightBranch(derived);
        }
    }
    HighlightScope(const HighlightScope&) = delete;
    HighlightScope& operator=(const HighlightScope&) = delete;
    ~HighlightScope()
    {
        m_vectorizer.setHighlightBranch(m_branchBefore.get());
        m_vectorizer.setHighlighted(m_wasHighlighted);
    }

    /// Whether the node draws other than it would without highlighting.
    static bool isNeeded(const PvGsEntityNode& node, const PvGsBaseVectorizer& vectorizer)
    {
        return vectorizer.isHighlighted() || node.isHighlighted() || node.m_highlightBranch ||
               vectorizer.highlightBranch();
    }

private:
    /// The child of the vectorizer's branch that stands for the node's drawable.
    PvGsHighlightBranch* derivedBranch(const PvGsEntityNode& node) const
    {
        if (!m_branchBefore)
            return nullptr;
        if (node.m_drawableId)
            return m_branchBefore->findChild(node.m_drawableId);
        return node.m_transientDrawable ? m_branchBefore->findChild(*node.m_transientDrawable) : nullptr;
    }

    PvGsBaseVectorizer& m_vectorizer;
    const bool m_wasHighlighted;
    const PvSmartPtr<PvGsHighlightBranch> m_branchBefore;
};

PvGsEntityNode::PvGsEntityNode(PvGsBaseModel& model, const PvGiDrawable& drawable)
    : PvGsNode(drawable.drawSupportFlags().has(PvGiDrawSupport::SharedViewportGraphics)
                   ? PvGsNodeFlags{}
                   : PvGsNodeFlags{PvGsNodeFlag::ViewportDependent}),
      m_model(model), m_drawableId(drawable.isPersistent() ? drawable.id() : nullptr),
      m_transientDrawable(drawable.isPersistent() ? nullptr : &drawable)
{}

PvGsEntityNode::~PvGsEntityNode() = default;

std::unique_ptr<PvGsEntityNode> PvGsEntityNode::create(PvGsBaseModel& model, const PvGiDrawable& drawable)
{
    if (std::unique_ptr<PvGsBlockReferenceNode> reference = PvGsBlockReferenceNode::create(model, drawable))
        return reference;
    if (pvGiIsLight(drawable.drawableType()))
        return std::make_unique<PvGsLightNode>(model, drawable);
    return std::make_unique<PvGsEntityNode>(model, drawable);
}

void PvGsEntityNode::select(PvGsBaseVectorizer& vectorizer) const
{
    if (const PvSmartPtr<PvGiDrawable> drawable = underlyingDrawable())
        vectorizer.draw(*drawable);
}

PvSmartPtr<PvGiDrawable> PvGsEntityNode::underlyingDrawable() const
{
    if (m_drawableId)
        return m_model.openDrawable(m_drawableId);
    return PvSmartPtr<PvGiDrawable>(const_cast<PvGiDrawable*>(m_transientDrawable));
}

std::int32_t PvGsEntityNode::localIdOf(const PvGsView& view) const
{
    return m_model.localIds().localId(&view).value_or(-1);
}

const PvGsEntityMetafile* PvGsEntityNode::keptFor(std::int32_t localId) const
{
    if (m_metafiles.form() == PvGsMetafileHolder::Form::ByViewport)
        return m_metafiles.find(localId);
    if (m_metafiles.form() == PvGsMetafileHolder::Form::Single)
        return m_metafiles.single().get();
    const PvGsViewSnapshot* const record = m_model.viewRecord(localId);
    const PvGiRegenType regenType = record ? record->regenType() : PvGiRegenType::StandardDisplay;
    if (m_metafiles.form() == PvGsMetafileHolder::Form::ForRegenType)
        return m_metafiles.singleRegenType() == regenType ? m_metafiles.single().get() : nullptr;
    const std::optional<std::size_t> index = PvGsMetafileHolder::regenTypeIndex(regenType);
    return index && *index < m_metafiles.size() ? m_metafiles.at(*index).get() : nullptr;
}

PvSmartPtr<PvGsEntityMetafile> PvGsEntityNode::metafile(const PvGsView& view, Lookup lookup, bool check)
{
    using Form = PvGsMetafileHolder::Form;
    const std::int32_t localId = localIdOf(view);
    const PvGiViewDependencies changed =
        lookup == Lookup::Update ? m_model.changedSinceLastRegen(localId) : PvGiViewDependencies();
    switch (m_metafiles.form()) {
    case Form::ByViewport: {
        if (localId < 0 || static_cast<std::size_t>(localId) >= m_metafiles.size())
            return check ? findCompatibleMetafile(view) : nullptr;
        PvSmartPtr<Metafile> kept = m_metafiles.at(static_cast<std::size_t>(localId));
        if (check && (!kept || kept->awareFlags.has(changed)))
            return findCompatibleMetafile(view);
        return kept;
    }
    case Form::ByRegenType:
    case Form::ForRegenType: {
        PvSmartPtr<Metafile> kept(const_cast<Metafile*>(keptFor(localId)));
        const PvGsViewSnapshot* const record = m_model.viewRecord(localId);
        if (check && kept && record && !record->frozenLayers().empty() && kept->awareFlags.has(changed)) {
            PvSmartPtr<Metafile> filtered = pvGsFilterFrozenLayers(kept, record->frozenLayers());
            if (filtered != kept) {
                toViewportArray();
                m_metafiles.setAt(static_cast<std::size_t>(localId), std::move(filtered));
            }
        }
        return kept;
    }
    case Form::Single: break;
    }
    const PvSmartPtr<Metafile>& single = m_metafiles.single();
    return single && !single->awareFlags.has(changed) ? single : nullptr;
}

PvSmartPtr<PvGsEntityMetafile> PvGsEntityNode::findCompatibleMetafile(const PvGsView& view)
{
    const std::int32_t localId = localIdOf(view);
    const PvGsViewSnapshot* const record = m_model.viewRecord(localId);
    // Only the form by view number holds what other views recorded.
    if (!record || localId < 0 || m_metafiles.form() != PvGsMetafileHolder::Form::ByViewport)
        return nullptr;
    const PvArray<PvGsView*> views = m_model.views();
    for (auto other = views.rbegin(); other != views.rend(); ++other) {
        const std::int32_t otherId = localIdOf(**other);
        const PvGsViewSnapshot* const otherRecord = m_model.viewRecord(otherId);
        if (otherId == localId || otherId < 0 || !otherRecord ||
            static_cast<std::size_t>(otherId) >= m_metafiles.size())
            continue;
        PvSmartPtr<Metafile> candidate = m_metafiles.at(static_cast<std::size_t>(otherId));
        if (!candidate)
            continue;
        if (candidate->awareFlags.any() && (!record->agreesWith(*otherRecord, candidate->awareFlags) ||
                                            !pvGsFrozenLayersCompatible(candidate, *otherRecord, *record)))
            continue;
        m_metafiles.setAt(static_cast<std::size_t>(localId), candidate);
        return candidate;
    }
    return nullptr;
}

void PvGsEntityNode::keepPerView(std::int32_t localId)
{
    if (m_metafiles.form() != PvGsMetafileHolder::Form::ByViewport)
        toViewportArrayKeepingFirst();
    if (const Metafile* kept = m_metafiles.find(localId); kept && !kept->awareFlags.has(Fact::ViewportId))
        m_metafiles.setAt(static_cast<std::size_t>(localId), nullptr);
}

void PvGsEntityNode::toViewportArrayKeepingFirst()
{
    // A metafile that serves every view was recorded while there was only the first.
    PvSmartPtr<Metafile> forFirstView =
        m_metafiles.form() == PvGsMetafileHolder::Form::Single ? m_metafiles.single() : nullptr;
    m_metafiles.toRegenTypeArray();
    toViewportArray();
    if (forFirstView)
        m_metafiles.setAt(0, std::move(forFirstView));
}

void PvGsEntityNode::toViewportArray()
{
    m_metafiles.toViewportArray(m_model.maxLocalViewportId(), m_model.viewsInUse());
}

bool PvGsEntityNode::isPlayable(const Metafile& metafile, const PvGsBaseVectorizer& vectorizer,
                                std::int32_t /*localId*/) const
{
    const bool isPlaceable =
        metafile.isEmpty() || vectorizer.placesMetafiles() ||
        pvGsIsSameEyeSpace(metafile.worldToEye, vectorizer.view().viewingMatrix(), vectorizer.view().fieldSize());
    return isPlaceable;
}

void PvGsEntityNode::dropFor(std::int32_t localId)
{
    if (m_metafiles.form() == PvGsMetafileHolder::Form::ByViewport) {
        if (m_metafiles.find(localId))
            m_metafiles.setAt(static_cast<std::size_t>(localId), nullptr);
        return;
    }
    m_metafiles.release();
}

void PvGsEntityNode::update(PvGsThreadUpdateContext& context)
{
    PvGsBaseVectorizer& vectorizer = context.vectorizer();
    PvGsView& view = vectorizer.view();
    const std::int32_t localId = view.localViewportId(&m_model);
    const bool isPerView = vectorizer.usesPerViewMetafiles();
    const bool hadOwn = keptFor(localId) != nullptr;
    if (isPerView && !m_metafiles.isEmpty())
        keepPerView(localId);
    if (const PvSmartPtr<Metafile> kept = metafile(view, Lookup::Update, !isPerView)) {
        const bool isPlayed = isPlayable(*kept, vectorizer, localId);
        if (isPlayed && !kept->awareFlags.has(Fact::MissingCachedExtents)) {
            // Another view's metafile now serves this one, which has not shown it yet.
            if (!hadOwn)
                view.invalidateExtents(kept->extents, kept->maxLineweight);
            return;
        }
        // One recorded while the drawing waited for extents that the node did not know yet stays, with them, until
        // the recording that uses them replaces it.
        if (!isPlayed)
            dropFor(localId);
    }
    if (reuseMetafile(context))
        return;
    const PvSmartPtr<PvGiDrawable> drawable = underlyingDrawable();
    if (!drawable)
        return;

    PvSmartPtr<Metafile> made = record(context, *drawable, isPerView);
    if (!made)
        return;
    view.invalidateExtents(made->extents, made->maxLineweight);
    m_knownExtents = made->extents.isValidExtents() && !made->awareFlags.has(kFollowsTheView)
                         ? std::optional(made->extents)
                         : std::nullopt;
    const bool keptNothing = m_metafiles.isEmpty();
    const PvSmartPtr<Metafile> stored = made;
    storeMetafile(vectorizer, localId, std::move(made));
    if (keptNothing)
        invalidateOtherViews(context, *stored);
    m_model.countRecording();
    m_isChanged = true;
}

/// Null when the regeneration was aborted.
PvSmartPtr<PvGsEntityMetafile> PvGsEntityNode::recordDrawable(PvGsThreadUpdateContext& context,
                                                              const PvGiDrawable& drawable)
{
    return context.vectorizer().recordNode(drawable);
}

PvSmartPtr<PvGsEntityMetafile> PvGsEntityNode::record(PvGsThreadUpdateContext& context, const PvGiDrawable& drawable,
                                                      bool isPerView)
{
    PvGsBaseVectorizer& vectorizer = context.vectorizer();
    PvSmartPtr<Metafile> made;
    if (HighlightScope::isNeeded(*this, vectorizer)) {
        const HighlightScope highlighting(*this, vectorizer);
        made = recordDrawable(context, drawable);
    } else {
        made = recordDrawable(context, drawable);
    }
    if (vectorizer.regenAbort())
        return nullptr;
    if (isPerView)
        made->awareFlags |= Fact::ViewportId;
    if (made->parts.empty()) {
        if (PvSmartPtr<Metafile> empty = pvGsSharedEmptyMetafile(made->awareFlags))
            return empty;
    }
    return made;
}

void PvGsEntityNode::storeMetafile(const PvGsBaseVectorizer& vectorizer, std::int32_t localId,
                                   PvSmartPtr<Metafile> metafile)
{
    using Form = PvGsMetafileHolder::Form;
    const std::size_t index = static_cast<std::size_t>(std::max(localId, 0));
    if (m_metafiles.form() == Form::ByViewport) {
        m_metafiles.setAt(index, std::move(metafile));
        return;
    }
    if (m_model.maxLocalViewportId() == 0) {
        m_metafiles.setSingle(std::move(metafile));
        return;
    }
    const bool isDependentView = vectorizer.view().clientViewInfo().flags.has(PvGsClientViewInfo::Flag::Dependent);
    const bool isFrozenSomewhere = isDependentView && metafile->hasPartOnViewFrozenLayer();
    if (metafile->awareFlags.none()) {
        if (isFrozenSomewhere) {
            m_metafiles.toRegenTypeArray();
            toViewportArray();
            setViewportMetafile(localId, std::move(metafile));
        } else {
            m_metafiles.setSingle(std::move(metafile));
        }
        return;
    }
    if (metafile->awareFlags.without(kRegenTypeFacts).none() && !isFrozenSomewhere) {
        m_metafiles.setForRegenType(std::move(metafile), vectorizer.view().regenType());
        return;
    }
    toViewportArrayKeepingFirst();
    m_metafiles.setAt(index, std::move(metafile));
}

void PvGsEntityNode::invalidateOtherViews(const PvGsThreadUpdateContext& context, const Metafile& metafile)
{
    // Only these forms serve a view without its taking the metafile; one by view number is taken, and the view that
    // takes it redraws then.
    if (m_metafiles.form() == PvGsMetafileHolder::Form::ByViewport || !metafile.extents.isValidExtents())
        return;
    const PvGsView& recorder = context.view();
    const PvGsViewportCounts& taking = context.context().viewCounts();
    if (taking.viewportCount() <= 1 && taking.count(localIdOf(recorder)) <= 1)
        return;
    for (PvGsView* other : m_model.views()) {
        const std::int32_t otherId = localIdOf(*other);
        if (other != &recorder && taking.contains(otherId) && keptFor(otherId) == &metafile)
            other->invalidateExtents(metafile.extents, metafile.maxLineweight);
    }
}

void PvGsEntityNode::setViewportMetafile(std::int32_t localId, PvSmartPtr<Metafile> metafile)
{
    if (localId >= 0)
        m_metafiles.setAt(static_cast<std::size_t>(localId), std::move(metafile));
}

void PvGsEntityNode::display(PvGsDisplayContext& context)
{
    PvGsBaseVectorizer& vectorizer = context.vectorizer();
    const PvSmartPtr<Metafile> kept = metafile(vectorizer.view(), Lookup::Play, true);
    if (!kept)
        return;
    m_model.countPlay();
    playInView(vectorizer, *kept, PvGsPlayType::Display, &context);
}

void PvGsEntityNode::playAs(PvGsBaseVectorizer& vectorizer, PvGsPlayType playType)
{
    const PvSmartPtr<Metafile> kept = metafile(vectorizer.view(), Lookup::Play, true);
    if (!kept)
        return;
    // What draws endlessly is not measured, nor what cannot be cut when only what can is measured.
    if (playType == PvGsPlayType::Extents &&
        ((vectorizer.vectorizerFlags().has(PvGiVectorizerFlag::MeasuringContainer) &&
          kept->awareFlags.has(Fact::Extents)) ||
         (vectorizer.vectorizerFlags().has(PvGiVectorizerFlag::MeasuringSectionable) &&
          !kept->awareFlags.has(Fact::Section))))
        return;
    playInView(vectorizer, *kept, playType, nullptr);
}

void PvGsEntityNode::playInView(PvGsBaseVectorizer& vectorizer, const Metafile& metafile, PvGsPlayType playType,
                                PvGsBaseContext* nestedHandler)
{
    if (!HighlightScope::isNeeded(*this, vectorizer)) {
        vectorizer.playRecording(metafile, vectorizer.playbackWorldToEye(), *this, playType, nestedHandler);
        return;
    }
    const HighlightScope highlighting(*this, vectorizer);
    vectorizer.playRecording(metafile, vectorizer.playbackWorldToEye(), *this, playType, nestedHandler);
}

void PvGsEntityNode::invalidate(PvGsView& view, PvGiViewDependencies changed)
{
    using Form = PvGsMetafileHolder::Form;
    bool isDropped = false;
    switch (m_metafiles.form()) {
    case Form::Single:
    case Form::ForRegenType:
        isDropped = m_metafiles.single() && m_metafiles.single()->awareFlags.has(changed);
        if (isDropped)
            m_metafiles.release();
        break;
    case Form::ByViewport: {
        const std::int32_t localId = localIdOf(view);
        const Metafile* const kept = m_metafiles.find(localId);
        isDropped = kept && kept->awareFlags.has(changed);
        if (isDropped)
            m_metafiles.setAt(static_cast<std::size_t>(localId), nullptr);
        break;
    }
    case Form::ByRegenType:
        // Each serves every view of its regeneration type.
        break;
    }
    m_isChanged = m_isChanged || isDropped;
}

void PvGsEntityNode::invalidateAll()
{
    m_isChanged = !m_metafiles.isEmpty() || m_isChanged;
    m_metafiles.release();
    m_knownExtents.reset();
}

void PvGsEntityNode::invalidateForLayerChange(PvGsView& view)
{
    const std::int32_t localId = localIdOf(view);
    const Metafile* const kept = keptFor(localId);
    if (!kept || !kept->hasInvalidLayerTraits(localId)) {
        prunePreviousCache();
        return;
    }
    view.invalidateExtents(kept->extents, maxLineweight());
    if (!m_metafiles.isArray()) {
        m_metafiles.release();
    } else {
        const PvSmartPtr<Metafile> stale(const_cast<Metafile*>(kept));
        for (std::size_t index = 0; index < m_metafiles.size(); ++index) {
            if (m_metafiles.at(index) == stale)
                m_metafiles.setAt(index, nullptr);
        }
    }
    m_isChanged = true;
    prunePreviousCache();
}

bool PvGsEntityNode::isReusable(const Metafile& metafile)
{
    // A block reference's nested graphics are kept by its node, which records anew when they are not valid.
    const bool isStale = std::any_of(metafile.parts.begin(), metafile.parts.end(), [](const PvGsMetafilePart& part) {
        return pvCast<PvGsNestedMetafile>(part.metafile.get()) != nullptr;
    });
    return !metafile.awareFlags.has(Fact::BackgroundColor) && !isStale && !metafile.hasInvalidLayerTraits(0);
}

std::size_t PvGsEntityNode::moveCacheToPrevious()
{
    m_previous = std::move(m_metafiles);
    const std::size_t kept = m_previous.prune(isReusable);
    m_model.countKeptMetafiles(kept);
    return kept;
}

void PvGsEntityNode::prunePreviousCache()
{
    m_previous.prune(isReusable);
}

bool PvGsEntityNode::reuseMetafile(PvGsThreadUpdateContext& context)
{
    const PvGsMetafileReuseSource* const source = context.context().reuseSource();
    PvGsBaseVectorizer& vectorizer = context.vectorizer();
    const PvGsDevice* const device = vectorizer.view().device();
    if (m_previous.isEmpty() || !source || !device || source->deviceClass != device->rxClass())
        return false;
    const std::int32_t localId = vectorizer.view().localViewportId(&m_model);
    const PvGsViewSnapshot* const current = m_model.viewRecord(localId);
    if (!current)
        throw PvError(PvResult::InvalidIndex);
    PvSmartPtr<Metafile> reused = findReusable(vectorizer, *source, *current);
    if (!reused || reused->awareFlags.has(Fact::MissingCachedExtents))
        return false;
    m_knownExtents = reused->extents.isValidExtents() && !reused->awareFlags.has(kFollowsTheView)
                         ? std::optional(reused->extents)
                         : std::nullopt;
    vectorizer.view().invalidateExtents(reused->extents, reused->maxLineweight);
    storeMetafile(vectorizer, localId, std::move(reused));
    m_model.countReusedMetafile();
    m_isChanged = true;
    return true;
}

PvSmartPtr<PvGsEntityMetafile> PvGsEntityNode::findReusable(const PvGsBaseVectorizer& vectorizer,
                                                            const PvGsMetafileReuseSource& source,
                                                            const PvGsViewSnapshot& current)
{
    using Form = PvGsMetafileHolder::Form;
    // Serves the current view when it agrees with the view it was recorded under; may become a copy without the
    // layers that the current view freezes.
    const auto serves = [&](PvSmartPtr<Metafile>& candidate, std::int32_t savedId) {
        const PvGsViewSnapshot* const saved = source.validRecord(savedId);
        return saved && current.agreesWith(*saved, candidate->awareFlags) &&
               pvGsFrozenLayersCompatible(candidate, *saved, current);
    };
    switch (m_previous.form()) {
    case Form::ByViewport:
        if (m_previous.size() != source.recordCount())
            return nullptr;
        for (std::size_t index = 0; index < m_previous.size(); ++index) {
            PvSmartPtr<Metafile> candidate = m_previous.at(index);
            if (candidate && !candidate->awareFlags.has(Fact::ViewportId) &&
                serves(candidate, static_cast<std::int32_t>(index)))
                return candidate;
        }
        return nullptr;
    case Form::ByRegenType: {
        const std::optional<std::size_t> index = PvGsMetafileHolder::regenTypeIndex(vectorizer.view().regenType());
        if (!index || *index >= m_previous.size() || !m_previous.at(*index))
            return nullptr;
        PvSmartPtr<Metafile> found;
        source.savedCounts.forEachViewport([&](std::int32_t savedId) {
            PvSmartPtr<Metafile> candidate = m_previous.at(*index);
            if (!found && serves(candidate, savedId))
                found = std::move(candidate);
        });
        return found;
    }
    case Form::Single: {
        PvSmartPtr<Metafile> candidate = m_previous.single();
        return candidate && !candidate->awareFlags.has(Fact::ViewportId) && serves(candidate, 0) ? candidate : nullptr;
    }
    case Form::ForRegenType: break;
    }
    return nullptr;
}

void PvGsEntityNode::forgetRecordingsUsing(const PvGsNode& node)
{
    const auto playsNode = [&](const Metafile& metafile) {
        return std::any_of(metafile.parts.begin(), metafile.parts.end(),
                           [&](const PvGsMetafilePart& part) { return part.usesNode(node); });
    };
    std::size_t before = 0;
    m_metafiles.forEach([&](std::size_t, const Metafile&) { ++before; });
    const std::size_t after = m_metafiles.prune([&](const Metafile& metafile) { return !playsNode(metafile); });
    m_isChanged = m_isChanged || after != before;
}

bool PvGsEntityNode::isEmpty() const
{
    bool isEmpty = true;
    m_metafiles.forEach([&](std::size_t, const Metafile& metafile) { isEmpty = isEmpty && metafile.isEmpty(); });
    return isEmpty;
}

bool PvGsEntityNode::hasInvalidLayerTraits(const PvGsView& view) const
{
    const std::int32_t localId = localIdOf(view);
    const Metafile* const kept = keptFor(localId);
    return kept && kept->hasInvalidLayerTraits(localId);
}

PvGiViewDependencies PvGsEntityNode::awareFlags(std::int32_t localId) const
{
    const Metafile* const kept = keptFor(localId);
    return kept ? kept->awareFlags : PvGiViewDependencies();
}

bool PvGsEntityNode::liesOutside(const PvGsCullingVolume& volume, const PvGsView& view) const
{
    const Metafile* const kept = keptFor(localIdOf(view));
    if (kept && !kept->extents.isValidExtents())
        return false;
    const PvGeExtents3d* const box = kept ? &kept->extents : m_knownExtents ? &*m_knownExtents : nullptr;
    return box && volume.intersectWith(*box) == PvGsCullingVolume::Relation::Outside;
}

std::optional<PvGeExtents3d> PvGsEntityNode::cullingExtents() const
{
    if (!m_knownExtents)
        return std::nullopt;
    std::optional<PvGeExtents3d> box = m_knownExtents;
    m_metafiles.forEach([&](std::size_t, const Metafile& metafile) {
        if (!box || !metafile.extents.isValidExtents())
            box.reset();
        else
            box->addExt(metafile.extents);
    });
    return box;
}

std::optional<PvGeExtents3d> PvGsEntityNode::extents(const PvGsView* view) const
{
    if (view) {
        const Metafile* const kept = keptFor(localIdOf(*view));
        // A drawable that the view has not recorded, being outside it, is still where it was.
        if (!kept)
            return m_knownExtents;
        return kept->extents.isValidExtents() ? std::optional(kept->extents) : std::nullopt;
    }
    PvGeExtents3d box;
    m_metafiles.forEach([&](std::size_t, const Metafile& metafile) { box.addExt(metafile.extents); });
    return box.isValidExtents() && isWithinLimits(box) ? std::optional(box) : std::nullopt;
}

std::optional<PvGiEyeDepth> PvGsEntityNode::depthAcross(const PvGsView& view, const PvGiDepthWindow& window) const
{
    const Metafile* const kept = keptFor(localIdOf(view));
    if (!kept || kept->eyeParts.empty())
        return PvGsNode::depthAcross(view, window);
    // The parts lie in the eye of the view that recorded them, which a view that plays them has only moved sideways.
    // Where it has not moved, they lie in its eye as they are: the product of the two matrices of a view far from the
    // origin rounds by more than the depth of the parts may be.
    const bool isSameEye = pvGsIsSameEyeSpace(kept->worldToEye, window.toEye, view.fieldSize());
    const PvGiDepthWindow fromRecording{.toEye = isSameEye ? PvGeMatrix3d() : window.toEye * kept->worldToEye.inverse(),
                                        .across = window.across,
                                        .focalLength = window.focalLength};
    std::optional<PvGiEyeDepth> depth;
    for (const PvGeExtents3d& part : kept->eyeParts)
        depth = pvGiJoinedDepth(depth, pvGiDepthAcross(part, fromRecording));
    return depth;
}

PvLineWeight PvGsEntityNode::maxLineweight() const
{
    PvLineWeight widest = PvLineWeight::W000;
    m_metafiles.forEach(
        [&](std::size_t, const Metafile& metafile) { widest = std::max(widest, metafile.maxLineweight); });
    return widest;
}

void PvGsEntityNode::highlight(bool on, bool wholeBranch)
{
    PvGsNode::highlight(on, wholeBranch);
    if (!on || wholeBranch)
        m_highlightBranch = nullptr;
}

void PvGsEntityNode::setHighlightBranch(PvGsHighlightBranch* branch)
{
    m_highlightBranch = branch;
}

PvGsHighlightBranch* PvGsEntityNode::highlightBranch() const
{
    return m_highlightBranch.get();
}
