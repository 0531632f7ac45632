#include "kernel/gi/conveyor/PvGiModelToViewProc.h"

#include "kernel/geometry/PvGeAccurateSum.h"
#include "kernel/gi/PvGiClipBoundary.h"
#include "kernel/runtime/PvError.h"

#include <cmath>

const PvGeMatrix3d& PvGiModelToViewProc::Transform::inverse() const
{
    if (!m_inverse)
        m_inverse = m_matrix.inverse();
    return *m_inverse;
}

/// A block that is drawn ten times as large must be tessellated ten times as finely.
double PvGiModelToViewProc::deviationThrough(const PvGeMatrix3d& toWorld, PvGiDeviationKind kind,
                                             const PvGePoint3d& near) const
{
    const double inWorld = m_deviationSource ? m_deviationSource->deviation(kind, toWorld * near)
                                             : m_deviationTable[static_cast<std::size_t>(kind)];
    const double scale = toWorld.scale();
    return scale > kPvTiny ? inWorld / scale : inWorld;
}

double PvGiModelToViewProc::SpaceDeviation::deviation(PvGiDeviationKind kind, const PvGePoint3d& near) const
{
    return m_owner.deviationThrough((m_owner.*m_toWorld)(), kind, near);
}

double PvGiModelToViewProc::ClipDeviation::deviation(PvGiDeviationKind kind, const PvGePoint3d& near) const
{
    return m_owner.deviationThrough(m_clipToWorld, kind, near);
}

/// Answers true only where it is cheap to tell: for parallel prisms whose boxes do not meet.
bool PvGiModelToViewProc::ClipStage::isDisjointFrom(const ClipStage& inner,
                                                    std::span<const PvGePoint2d> innerPoints) const
{
    if (!box.isValidExtents() || !inner.box.isValidExtents())
        return false;

    const PvGeMatrix3d innerToClip = worldToClip * inner.clipToWorld;
    PvGeVector3d axis = innerToClip.getCsZAxis();
    if (!axis.tryNormalize() || !pvEqual(std::abs(axis.z), 1.0))
        return false;

    PvGeExtents2d innerBox;
    for (const PvGePoint3d& corner : pvGiClosedOutline(innerPoints, innerToClip))
        innerBox.addPoint(corner.convert2d());
    return box.isDisjoint(innerBox, PvGeGlobals::zeroTolerance);
}

void PvGiModelToViewProc::setDrawContext(PvGiConveyorContext* context)
{
    m_context = context;
    for (ClipStage& stage : m_clipStages)
        stage.clipper->setDrawContext(context);
}

void PvGiModelToViewProc::setEyeToOutputMatrix(const PvGeMatrix3d& matrix)
{
    m_eyeToOutput = matrix;
    refresh();
}

void PvGiModelToViewProc::setWorldToEyeMatrix(const PvGeMatrix3d& matrix, const PvGePoint3d& eyeOrigin)
{
    m_worldToEye = matrix;
    m_eyeOrigin = eyeOrigin;
    refresh();
}

void PvGiModelToViewProc::setEyeCoordinateSystem(const PvGePoint3d& origin, const PvGeVector3d& xAxis,
                                                 const PvGeVector3d& yAxis, const PvGeVector3d& zAxis)
{
    setWorldToEyeMatrix(PvGeMatrix3d::coordSystem(origin, xAxis, yAxis, zAxis).inverse());
}

void PvGiModelToViewProc::pushModelTransform(const PvGeMatrix3d& transform)
{
    const PvGeMatrix3d toWorld = modelToWorldMatrix() * transform;
    if (++m_depth == m_levels.size())
        m_levels.emplace_back();
    Level& level = m_levels[m_depth];
    level.toWorld = toWorld;
    level.pushedPlacement = transform.getCsOrigin();
    level.placementRest.reset();
    level.viewState = 0;
    onModelTransformChanged();
}

void PvGiModelToViewProc::popModelTransform()
{
    if (m_depth == 0)
        throw PvError(PvResult::InvalidIndex);
    --m_depth;
    onModelTransformChanged();
}

void PvGiModelToViewProc::onModelTransformChanged()
{
    if (m_settlesOnDemand)
        m_isModelSideSettled = false;
    else
        refreshModelSide();
}

void PvGiModelToViewProc::setSettlesModelSideOnDemand(bool on)
{
    m_settlesOnDemand = on;
    settleModelSide();
}

void PvGiModelToViewProc::pushClipBoundary(const PvGiClipBoundary& boundary)
{
    if (isClippedOut()) {
        ++m_clippedOutCount;
        return;
    }

    ClipStage stage;
    const std::optional<double> bottom = boundary.clipsBack ? std::optional(boundary.backClipZ) : std::nullopt;
    const std::optional<double> top = boundary.clipsFront ? std::optional(boundary.frontClipZ) : std::nullopt;
    stage.clipper->setBoundary(boundary.points, bottom, top);
    stage.clipToWorld = modelToWorldMatrix() * boundary.clipToModel();
    stage.worldToClip = stage.clipToWorld.inverse();
    if (boundary.points.size() > 1)
        stage.box.addPoints(boundary.points);

    if (hasClipBoundary() && m_clipStages.back().isDisjointFrom(stage, boundary.points))
        m_clippedOutCount = 1;
    else
        connect(m_clipStages.emplace_back(std::move(stage)));
}

/// The model and eye inputs feed the new stage, which feeds the one that they fed before.
void PvGiModelToViewProc::connect(ClipStage& stage)
{
    stage.clipper->setDrawContext(m_context);
    stage.deviation = std::make_unique<ClipDeviation>(*this, stage.clipToWorld);
    stage.clipper->setDeviation(*stage.deviation);
    stage.onward->addSourceNode(*stage.clipper);

    if (m_clipStages.size() > 1) {
        PvGiOrthoClipper& below = *m_clipStages[m_clipStages.size() - 2].clipper;
        below.removeSourceNode(m_modelNode);
        below.removeSourceNode(m_eyeNode);
        below.addSourceNode(*stage.onward);
    } else {
        stage.onward->setDestGeometry(destGeometry());
    }
    stage.clipper->addSourceNode(m_modelNode);
    stage.clipper->addSourceNode(m_eyeNode);
    refresh();
}

void PvGiModelToViewProc::popClipBoundary()
{
    if (isClippedOut())
        --m_clippedOutCount;
    else if (hasClipBoundary())
        disconnectTop();
    else
        throw PvError(PvResult::NotApplicable);
}

void PvGiModelToViewProc::disconnectTop()
{
    ClipStage& top = m_clipStages.back();
    top.clipper->removeSourceNode(m_modelNode);
    top.clipper->removeSourceNode(m_eyeNode);
    if (m_clipStages.size() > 1) {
        PvGiOrthoClipper& below = *m_clipStages[m_clipStages.size() - 2].clipper;
        below.removeSourceNode(*top.onward);
        below.addSourceNode(m_modelNode);
        below.addSourceNode(m_eyeNode);
    } else {
        m_modelNode.setDestGeometry(destGeometry());
        m_eyeNode.setDestGeometry(destGeometry());
    }
    m_clipStages.pop_back();
    refresh();
}

void PvGiModelToViewProc::setDeviation(const PvGiDeviationTable& table)
{
    m_deviationTable = table;
    m_deviationSource = nullptr;
}

void PvGiModelToViewProc::onDestinationChanged()
{
    if (hasClipBoundary()) {
        m_clipStages.front().onward->setDestGeometry(destGeometry());
    } else {
        m_modelNode.setDestGeometry(destGeometry());
        m_eyeNode.setDestGeometry(destGeometry());
    }
    m_deviceNode.setDestGeometry(destGeometry());
}

/// Each stage maps from its clip space into that of the stage below it, and the lowest into output space.
void PvGiModelToViewProc::refresh()
{
    ++m_viewState;
    m_deviceNode.setTransform(m_eyeToOutput);
    PvGeMatrix3d worldToBelow = m_eyeToOutput * worldToEyeMatrix();
    for (ClipStage& stage : m_clipStages) {
        stage.onward->setTransform(worldToBelow * stage.clipToWorld);
        worldToBelow = stage.worldToClip;
    }
    m_eyeNode.setTransform(hasClipBoundary() ? m_clipStages.back().worldToClip * eyeToWorldMatrix() : m_eyeToOutput);
    refreshModelSide();
}

void PvGiModelToViewProc::refreshModelSide()
{
    const Level& level = derivedLevel();
    m_modelNode.setTransform(level.toInputOutput, level.inputOrigin);
    m_isModelSideSettled = true;
}

const PvGiModelToViewProc::Level& PvGiModelToViewProc::derivedLevel() const
{
    const Level& level = m_levels[m_depth];
    if (level.viewState != m_viewState) {
        level.toEye = worldToEyeMatrix() * level.toWorld.matrix();
        level.toEyeFromEyeOrigin = measureFromEyeOrigin(level);
        if (hasClipBoundary()) {
            level.toInputOutput = m_clipStages.back().worldToClip * level.toWorld.matrix();
            level.inputOrigin = PvGePoint3d::kOrigin;
        } else {
            const auto& [toEye, origin] = level.toEyeFromEyeOrigin;
            level.toInputOutput = m_eyeToOutput * toEye;
            level.inputOrigin = origin;
        }
        level.viewState = m_viewState;
    }
    return level;
}

/// The model's own point at the eye's origin is found from the difference of two far points, which keeps the digits
/// of that difference, and every model point is then measured from it: only lengths of the size of the drawing are
/// ever turned and scaled.
std::pair<PvGeMatrix3d, PvGePoint3d> PvGiModelToViewProc::measureFromEyeOrigin(const Level& level) const
{
    const PvGeMatrix3d& modelToWorld = level.toWorld.matrix();
    PvGeMatrix3d modelTurn = modelToWorld;
    modelTurn.setTranslation({});
    const bool isAtWorldOrigin = m_eyeOrigin.x == 0 && m_eyeOrigin.y == 0 && m_eyeOrigin.z == 0;
    const std::optional<PvGeMatrix3d> worldToModelTurn = isAtWorldOrigin ? std::nullopt : modelTurn.tryInverse();
    if (!worldToModelTurn)
        return {level.toEye.matrix(), PvGePoint3d::kOrigin};

    const PvGeVector3d placement = modelToWorld.getCsOrigin().asVector();
    const PvGePoint3d modelEyeOrigin = PvGePoint3d::kOrigin + *worldToModelTurn * (m_eyeOrigin.asVector() - placement);
    // What is left of the placement once the eye's origin is taken off: nothing, but for rounding.
    const PvGeVector3d rest =
        modelTurn * modelEyeOrigin.asVector() + (placement - m_eyeOrigin.asVector()) + placementRestAt(m_depth);
    PvGeMatrix3d worldToEyeTurn = worldToEyeMatrix();
    worldToEyeTurn.setTranslation({});
    return {worldToEyeTurn * modelTurn.setTranslation(rest), modelEyeOrigin};
}

/// The product's placement is a world point; what that cannot hold of the placement of the product, exactly, is kept
/// apart, to be measured from the eye's origin with the placement.
PvGeVector3d PvGiModelToViewProc::placementRestAt(std::size_t depth) const
{
    if (depth == 0)
        return {};
    const Level& level = m_levels[depth];
    if (!level.placementRest) {
        const PvGeMatrix3d& outer = m_levels[depth - 1].toWorld.matrix();
        level.placementRest = placementRestAt(depth - 1) +
                              pvGeAccurateOffset(outer, level.pushedPlacement, level.toWorld.matrix().getCsOrigin());
    }
    return *level.placementRest;
}
