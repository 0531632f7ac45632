// What makes a view invalid, and the passes that make it valid again.

#include "kernel/gs/PvGsView.h"

#include "kernel/geometry/PvGePointBox.h"
#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/model/PvGsModel.h"
#include "kernel/gs/model/PvGsMtContext.h"
#include "kernel/gs/model/PvGsNode.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "kernel/gs/vectorizer/PvGsFlagsScope.h"
#include "kernel/runtime/PvScopeExit.h"

namespace {

/// Corner by corner, so that the matrix may be a perspective.
PvGeExtents3d boxOfCorners(const PvGeExtents3d& box, const PvGeMatrix3d& matrix)
{
    PvGeExtents3d result;
    for (const double x : {box.minPoint().x, box.maxPoint().x}) {
        for (const double y : {box.minPoint().y, box.maxPoint().y}) {
            for (const double z : {box.minPoint().z, box.maxPoint().z})
                result.addPoint(matrix * PvGePoint3d(x, y, z));
        }
    }
    return result;
}

} // namespace

bool PvGsView::isValid() const
{
    if (m_isInvalid || m_needsRegeneration || (m_device && m_device->isWhollyInvalid()))
        return false;
    return areModelsValid() && viewInvalidRects().empty();
}

PvArray<PvGsDCRect> PvGsView::viewInvalidRects() const
{
    PvArray<PvGsDCRect> inView;
    if (!m_device)
        return inView;

    const PvGsDCRect own = viewportDeviceRect();
    for (const PvGsDCRect& rect : m_device->invalidRects()) {
        if (rect.intersects(own))
            inView.push_back(rect.intersectWith(own));
    }
    return inView;
}

void PvGsView::invalidate()
{
    if (!std::exchange(m_isInvalid, true) && m_device)
        m_device->invalidate(viewportDeviceRect());
}

void PvGsView::invalidate(const PvGsDCRect& area)
{
    if (m_isInvalid)
        return;
    if (!m_device)
        m_isInvalid = true;
    else if (const PvGsDCRect inView = area.normalized().intersectWith(viewportDeviceRect()); !inView.isNull())
        m_device->invalidate(inView);
}

void PvGsView::invalidateExtents(const PvGeExtents3d& extents, PvLineWeight weight)
{
    if (m_isInvalid || !m_device || !extents.isValidExtents())
        return;
    const std::optional<PvGeExtents3d> box = deviceBoxOf(extents);
    if (!box)
        return;

    const double margin = m_lineweights.toPixels(weight) / 2.0 + 1.0;
    const PvGeVector2d reach(margin, margin);
    const PvGsDCRectDouble area{box->minPoint().convert2d() - reach, box->maxPoint().convert2d() + reach};
    m_device->invalidate(area.enclosing());
}

/// Nothing for a box behind the eye.
std::optional<PvGeExtents3d> PvGsView::deviceBoxOf(const PvGeExtents3d& extents) const
{
    if (isPerspective()) {
        PvGeExtents3d inEye = extents;
        inEye.transformBy(viewingMatrix());
        const double nearest = focalLength() * (1.0 - kPvEpsilon);
        if (inEye.minPoint().z > nearest)
            return std::nullopt;
        if (inEye.maxPoint().z > nearest) {
            inEye.set(inEye.minPoint(), PvGePoint3d(inEye.maxPoint().convert2d(), nearest));
            return boxOfCorners(inEye, eyeToScreenMatrix());
        }
    }
    return boxOfCorners(extents, worldToDeviceMatrix());
}

void PvGsView::invalidatePath(const PvGiPathNode& path)
{
    if (m_isInvalid)
        return;

    const PvGiPathNode& root = path.parent() ? *path.parent() : path;
    const auto holder = std::find_if(m_drawables.rbegin(), m_drawables.rend(), [&](const PvGsDrawableHolder& held) {
        return root.drawableId() ? held.persistentId == root.drawableId() : held.transientDrawable == root.drawable();
    });
    if (holder == m_drawables.rend() || !holder->model)
        return;

    PvSmartPtr<const PvGiDrawable> drawable = path.drawable();
    if (!drawable)
        drawable = holder->model->openDrawable(path.drawableId());
    const PvGsNode* const node = drawable ? holder->model->findNode(*drawable) : nullptr;
    if (const std::optional<PvGeExtents3d> extents = node ? node->extents(nullptr) : std::nullopt)
        invalidateExtents(*extents, node->maxLineweight());
}

std::unique_ptr<PvGsBaseVectorizer> PvGsView::createVectorizer()
{
    return std::make_unique<PvGsBaseVectorizer>(*this);
}

std::unique_ptr<PvGsBaseVectorizer> PvGsView::createRegenVectorizer()
{
    return nullptr;
}

PvGsBaseVectorizer* PvGsView::getVectorizer()
{
    for (RegenVectorizer& held : m_regenVectorizers) {
        if (!held.isLent) {
            held.isLent = true;
            return held.vectorizer.get();
        }
    }
    std::unique_ptr<PvGsBaseVectorizer> made = createRegenVectorizer();
    if (!made)
        return nullptr;
    m_regenVectorizers.push_back({std::move(made), true});
    return m_regenVectorizers.back().vectorizer.get();
}

void PvGsView::releaseVectorizer(PvGsBaseVectorizer& vectorizer)
{
    for (RegenVectorizer& held : m_regenVectorizers) {
        if (held.vectorizer.get() == &vectorizer)
            held.isLent = false;
    }
}

void PvGsView::bindVectorizer(PvGsBaseVectorizer& vectorizer, int threadIndex)
{
    vectorizer.setThreadIndex(threadIndex);
}

void PvGsView::runRegenThread(PvGsBaseVectorizer& vectorizer, PvGsMtContext& context)
{
    vectorizer.runAsRegenCopy(context.regenOrigin(),
                              [&] { context.runThread(static_cast<std::size_t>(vectorizer.threadIndex())); });
}

template <class Work>
void PvGsView::runPass(Work work, PvGiVectorizerFlags flags)
{
    if (m_passDepth == m_vectorizers.size())
        m_vectorizers.push_back(createVectorizer());
    PvGsBaseVectorizer& vectorizer = *m_vectorizers[m_passDepth];
    const PvValueScope lease(m_passDepth, m_passDepth + 1);
    const PvGsFlagsScope passFlags(vectorizer, flags);

    vectorizer.beginViewVectorization();
    try {
        work(vectorizer);
    } catch (...) {
        vectorizer.endViewVectorization();
        throw;
    }
    vectorizer.endViewVectorization();
}

void PvGsView::updateViewGeometry()
{
    runPass([this](PvGsBaseVectorizer& vectorizer) {
        prepareModels();
        vectorizer.regenerate(true);
    });
}

void PvGsView::updateViewScreen()
{
    runPass([](PvGsBaseVectorizer& vectorizer) {
        vectorizer.prepareDisplay();
        vectorizer.displayViewportScene();
        vectorizer.display(false);
        vectorizer.drawViewportFrame();
    });
}

void PvGsView::select(std::span<const PvGePoint2d> points, SelectionReactor& reactor, PvGiSelectionMode mode)
{
    applyFrozenLayers();
    updateViewGeometry();
    runPass([&](PvGsBaseVectorizer& vectorizer) { vectorizer.select(points, reactor, mode); },
            PvGiVectorizerFlag::SelectionDone);
}

void PvGsView::update()
{
    applyFrozenLayers();
    if (isValid())
        return;

    // Whatever the pass itself changes then invalidates nothing.
    m_isInvalid = true;
    clearRootNodeMarks();
    runPass([this](PvGsBaseVectorizer& vectorizer) {
        prepareModels();
        vectorizer.displayWithRegen();
        setDrawn(!vectorizer.regenAbort());
    });
}

std::optional<PvGeBoundBlock3d> PvGsView::viewExtents(std::optional<PvGeVector2d> picturePixels)
{
    m_symbolPatternLeftSolid = 0;
    std::optional<PvGeBoundBlock3d> extents = measureExtents();
    const double leftSolid = m_symbolPatternLeftSolid;
    if (!extents || !(leftSolid > 0))
        return extents;
    // A picture fitted to the box that the texts and shapes widen is larger, and shows no more of them.
    const PvGeExtents3d box = extents->extents();
    const PvGeVector2d size = (box.maxPoint() - box.minPoint()).convert2d();
    const PvGeVector2d pixels = picturePixels.value_or(viewportPixels());
    const double fitted = fittedLinetypeDetailLength(size, pixels);
    if (leftSolid < fitted)
        return extents;
    // The curves that such a pattern follows are cut as finely as that picture cuts them: cut as the measure's
    // device of one pixel cuts them, a half circle was dashed along its chord.
    const PvValueScope judged(m_fittedDetailLength, std::optional(fitted));
    const PvValueScope cut(m_fittedPixelSize, std::optional(fittedPixelSize(size, pixels)));
    return measureExtents();
}

void PvGsView::noteSymbolPatternLeftSolid(double shown)
{
    // An exchange that fails loads what another thread stored meanwhile; the threads are joined before it is read.
    double longest = m_symbolPatternLeftSolid.load(std::memory_order_relaxed);
    while (shown > longest &&
           !m_symbolPatternLeftSolid.compare_exchange_weak(longest, shown, std::memory_order_relaxed)) {
    }
}

std::optional<PvGeBoundBlock3d> PvGsView::measureExtents()
{
    const bool wasDeviceValid = m_device && !m_device->isWhollyInvalid() && m_device->isValid();
    const auto measure = [this](PvGsBaseVectorizer& vectorizer) {
        prepareModels();
        vectorizer.regenerate(false);
    };
    runPass(measure, {PvGiVectorizerFlag::ExtentsPass, PvGiVectorizerFlag::DrawLayerOff});
    if (wasDeviceValid)
        m_device->setValid(true);

    if (!cachedViewExtents().isValidExtents())
        return std::nullopt;
    if (const std::optional<PvGeExtents3d> inEye = extentsMeasuredInEye()) {
        const PvGeBoundBlock3d block(*inEye);
        return pvGeIsOnePoint(inEye->minPoint(), inEye->maxPoint()) ? std::nullopt : std::optional(block);
    }
    // Measured from the eye's origin, so that the box keeps the digits of its size far from the world's origin: the
    // pass measured it so.
    PvGeMatrix3d toEye = viewingMatrix();
    PvGeBoundBlock3d block(cachedViewExtents());
    if (isFarFromOrigin()) {
        if (areExtentsFromEyeOrigin())
            block = PvGeBoundBlock3d(extentsFromOrigin());
        else
            block.translateBy(PvGePoint3d::kOrigin - eyeOrigin());
        toEye.setTranslation({});
    }
    block.transformBy(toEye);
    const PvGeExtents3d box = block.extents();
    return pvGeIsOnePoint(box.minPoint(), box.maxPoint()) ? std::nullopt : std::optional(block);
}
