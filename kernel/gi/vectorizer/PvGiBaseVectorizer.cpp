// The pass, and drawables nested in one another.

#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"

#include "kernel/gi/conveyor/PvGiSelectProc.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRecursionGuard.h"

namespace {

using Flag = PvGiVectorizerFlag;

/// Gives a marker back, when it ends, the value it had when it began.
class [[nodiscard]] RestoreMarker
{
public:
    explicit RestoreMarker(PvGiMarker& marker) : m_marker(marker), m_saved(marker) {}
    RestoreMarker(const RestoreMarker&) = delete;
    RestoreMarker& operator=(const RestoreMarker&) = delete;
    ~RestoreMarker() { m_marker = m_saved; }

private:
    PvGiMarker& m_marker;
    const PvGiMarker m_saved;
};

/// The same for one flag among others.
class [[nodiscard]] RestoreFlag
{
public:
    RestoreFlag(PvGiVectorizerFlags& flags, Flag flag) : m_flags(flags), m_flag(flag), m_wasSet(flags.has(flag)) {}
    RestoreFlag(const RestoreFlag&) = delete;
    RestoreFlag& operator=(const RestoreFlag&) = delete;
    ~RestoreFlag() { m_flags.set(m_flag, m_wasSet); }

private:
    PvGiVectorizerFlags& m_flags;
    const Flag m_flag;
    const bool m_wasSet;
};

bool isDimension(PvGiAttributes attributes)
{
    return attributes.hasAll({PvGiAttribute::Entity, PvGiAttribute::Compound, PvGiAttribute::Dimension});
}

} // namespace

/// Makes the current traits what ByBlock means while one child is drawn, and gives them back to the parent afterwards.
class PvGiBaseVectorizer::ByBlockScope
{
public:
    explicit ByBlockScope(PvGiBaseVectorizer& vectorizer)
        : m_vectorizer(vectorizer), m_outer(vectorizer.m_byBlockTraits), m_asSet(vectorizer.traitsData()),
          m_resolved(m_asSet)
    {
        vectorizer.affectTraits(m_outer, m_resolved);
        vectorizer.setByBlockTraits(&m_resolved);
    }
    ByBlockScope(const ByBlockScope&) = delete;
    ByBlockScope& operator=(const ByBlockScope&) = delete;
    ~ByBlockScope()
    {
        m_vectorizer.setByBlockTraits(m_outer);
        m_vectorizer.resetTraitsData(m_asSet);
    }

private:
    PvGiBaseVectorizer& m_vectorizer;
    const PvGiSubEntityTraitsData* const m_outer;
    const PvGiSubEntityTraitsData m_asSet;
    PvGiSubEntityTraitsData m_resolved;
};

PvGiBaseVectorizer::PvGiBaseVectorizer()
{
    m_modelToView.setDrawContext(this);
    // Every primitive reaches the model input through beginPrimitive, which settles it.
    m_modelToView.setSettlesModelSideOnDemand(true);
    m_modelToView.modelInput().addSourceNode(m_modelConnector);
    m_modelToView.eyeInput().addSourceNode(m_eyeConnector);
    m_modelToView.deviceInput().addSourceNode(m_deviceEntry);
    forgetLayersAndMaterials();
}

void PvGiBaseVectorizer::setGiContext(PvGiContext* context)
{
    m_context = context ? context : &PvGiContext::dummy();
    forgetLayersAndMaterials();
}

void PvGiBaseVectorizer::beginViewVectorization()
{
    using enum PvGiDrawContextFlag;
    setDrawContextFlags({FilterPlinesAsSegments, FilterNurbsByBox, FilterTextAsGeometry, FilterShapesAsGeometry});
    forgetLayersAndMaterials();
    m_path = nullptr;
    m_byBlockTraits = nullptr;
    m_resetTraitsNext = false;
    resetTraitsData();
    setFillPlane(nullptr);
}

void PvGiBaseVectorizer::endViewVectorization()
{
    m_path = nullptr;
    setByBlockTraits(nullptr);
}

void PvGiBaseVectorizer::draw(const PvGiDrawable& drawable)
{
    if (regenAbort() || m_modelToView.isClippedOut())
        return;

    // The path, not the guard, finds cycles: another vectorizer may well measure a drawable while this one draws it.
    const PvRecursionGuard depth("draw");
    if (!depth || isOnPath(drawable))
        return reportDrawableError(drawable.id(), PvError(PvResult::EntityReferencesItself));

    if (m_path)
        m_path->setSelectionMarker(m_selectionMarker);
    if (m_flags.has(Flag::AutomaticMarkers))
        ++m_selectionMarker;

    PvGiPathNode node(m_path, &drawable, drawable.id());
    const RestoreMarker marker(m_selectionMarker);
    const RestoreFlag automaticMarkers(m_flags, Flag::AutomaticMarkers);
    drawAtHeadOfPath(drawable);
    if (m_selectionTarget)
        m_selectionTarget->check(node.parent() ? PvGiSelectProc::kNestedEnd : 0);
}

void PvGiBaseVectorizer::passOverChild(PvGiAttributes attributes)
{
    if (regenAbort() || m_modelToView.isClippedOut())
        return;
    if (m_path)
        m_path->setSelectionMarker(m_selectionMarker);
    if (m_flags.has(Flag::AutomaticMarkers))
        ++m_selectionMarker;
    // The child of a compound drawable gives the parent's traits back as it found them.
    const bool isInCompound = m_path && m_path->attributes().has(PvGiAttribute::Compound);
    if (std::exchange(m_resetTraitsNext, false) && !isInCompound)
        resetTraitsData();
    m_resetTraitsNext = attributes.has(PvGiAttribute::Compound);
    m_lastAttributes = attributes;
    if (m_path && attributes.has(PvGiAttribute::Underlay))
        m_path->setAttributes(m_path->attributes() | PvGiAttribute::Underlay);
}

bool PvGiBaseVectorizer::isOnPath(const PvGiDrawable& drawable) const
{
    for (const PvGiPathNode* node = m_path; node; node = node->parent()) {
        if (node->drawable() == &drawable)
            return true;
    }
    return false;
}

void PvGiBaseVectorizer::drawAtHeadOfPath(const PvGiDrawable& drawable)
{
    PvGiPathNode* const parent = m_path->parent();
    PvGiAttributes attributes;
    if (parent && parent->attributes().has(PvGiAttribute::Compound)) {
        const ByBlockScope byBlock(*this);
        attributes = takeAttributes(drawable);
        if (needDraw(attributes)) {
            const RestoreFlag insideDimension(m_flags, Flag::InsideDimension);
            if (isDimension(parent->attributes()))
                m_flags.set(Flag::InsideDimension);
            doDraw(attributes, drawable);
        }
    } else {
        attributes = takeAttributes(drawable);
        // A light shines whatever the state of its layer.
        if (needDraw(attributes) || pvGiIsLight(drawable.drawableType()))
            doDraw(attributes, drawable);
    }

    if (m_lastAttributes.has(PvGiAttribute::Compound))
        m_resetTraitsNext = true;
    m_lastAttributes = attributes;
    if (parent && attributes.has(PvGiAttribute::Underlay))
        parent->setAttributes(parent->attributes() | PvGiAttribute::Underlay);
}

PvGiAttributes PvGiBaseVectorizer::takeAttributes(const PvGiDrawable& drawable)
{
    m_lastAttributes = setDrawableAttributes(drawable);
    m_path->setAttributes(m_lastAttributes);
    return m_lastAttributes;
}

PvGiAttributes PvGiBaseVectorizer::setDrawableAttributes(const PvGiDrawable& drawable)
{
    if (std::exchange(m_resetTraitsNext, false)) {
        resetTraitsData();
    } else {
        setSectionable(false);
        setSelectionGeom(false);
        setSelectionFlags(0);
        setDrawFlags({});
    }
    return drawable.setAttributes(this);
}

bool PvGiBaseVectorizer::needDraw(PvGiAttributes attributes)
{
    if (attributes.has(PvGiAttribute::Invisible) && !m_flags.has(Flag::DrawInvisible))
        return false;

    const PvGiSubEntityTraitsData& traits = effectiveTraits();
    if (traits.layerFrozen && !m_flags.has(Flag::DrawLayerFrozen))
        return false;
    if (!traits.layerOff || m_flags.has(Flag::DrawLayerOff))
        return true;

    // What is nested in a drawable may lie on other layers, which are on.
    if (attributes.has(PvGiAttribute::Container))
        return true;
    return attributes.has(PvGiAttribute::Compound) &&
           !(isDimension(attributes) && m_flags.has(Flag::HideDimensionsOnLayerOff));
}

bool PvGiBaseVectorizer::doDraw(PvGiAttributes, const PvGiDrawable& drawable)
{
    const bool isComplete = drawable.worldDraw(*this);
    if (!isComplete && !m_flags.has(Flag::WorldOnly))
        drawable.viewportDraw(*this);
    return isComplete;
}

void PvGiBaseVectorizer::reportDrawableError(PvDbStub*, const PvError& error)
{
    throw error;
}

const PvGiPathNode* PvGiBaseVectorizer::currentPath()
{
    if (m_path)
        m_path->setSelectionMarker(m_selectionMarker);
    return m_path;
}

void PvGiBaseVectorizer::setSelectionMarker(PvGiMarker marker)
{
    if (marker == m_selectionMarker || m_flags.has(Flag::AutomaticMarkers))
        return;
    m_selectionMarker = marker;
    onSelectionMarkerChanged();
}
