#include "kernel/gi/conveyor/PvGiModelToViewProc.h"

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
double PvGiModelToViewProc::SpaceDeviation::deviation(PvGiDeviationKind kind, const PvGePoint3d& near) const
{
    const PvGeMatrix3d& toWorld = (m_owner.*m_toWorld)();
    const double inWorld = m_owner.m_deviationSource ? m_owner.m_deviationSource->deviation(kind, toWorld * near)
                                                     : m_owner.m_deviationTable[static_cast<std::size_t>(kind)];
    const double scale = toWorld.scale();
    return scale > kPvTiny ? inWorld / scale : inWorld;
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

void PvGiModelToViewProc::setEyeToOutputMatrix(const PvGeMatrix3d& matrix)
{
    m_eyeToOutput = matrix;
    refresh();
}

void PvGiModelToViewProc::setWorldToEyeMatrix(const PvGeMatrix3d& matrix)
{
    m_worldToEye = matrix;
    refresh();
}

void PvGiModelToViewProc::setEyeCoordinateSystem(const PvGePoint3d& origin, const PvGeVector3d& xAxis,
                                                 const PvGeVector3d& yAxis, const PvGeVector3d& zAxis)
{
    setWorldToEyeMatrix(PvGeMatrix3d::coordSystem(origin, xAxis, yAxis, zAxis).inverse());
}

void PvGiModelToViewProc::pushModelTransform(const PvGeMatrix3d& transform)
{
    m_modelToWorld.emplace_back(modelToWorldMatrix() * transform);
    refreshModelSide();
}

void PvGiModelToViewProc::popModelTransform()
{
    if (m_modelToWorld.size() == 1)
        throw PvError(PvResult::InvalidIndex);
    m_modelToWorld.pop_back();
    refreshModelSide();
}

void PvGiModelToViewProc::pushClipBoundary(const PvGiClipBoundary& boundary)
{
    if (isClippedOut()) {
        ++m_clippedOutCount;
        return;
    }

    ClipStage stage;
    stage.clipToWorld = modelToWorldMatrix() * boundary.clipToModel();
    stage.worldToClip = stage.clipToWorld.inverse();
    if (boundary.points.size() > 1)
        stage.box.addPoints(boundary.points);

    if (hasClipBoundary() && m_clipStages.back().isDisjointFrom(stage, boundary.points))
        m_clippedOutCount = 1;
    else
        m_clipStages.push_back(stage);
}

void PvGiModelToViewProc::popClipBoundary()
{
    if (isClippedOut())
        --m_clippedOutCount;
    else if (hasClipBoundary())
        m_clipStages.pop_back();
    else
        throw PvError(PvResult::NotApplicable);
}

void PvGiModelToViewProc::setDeviation(const PvGiDeviationTable& table)
{
    m_deviationTable = table;
    m_deviationSource = nullptr;
}

void PvGiModelToViewProc::onDestinationChanged()
{
    m_modelNode.setDestGeometry(destGeometry());
    m_eyeNode.setDestGeometry(destGeometry());
    m_deviceNode.setDestGeometry(destGeometry());
}

void PvGiModelToViewProc::refresh()
{
    m_eyeNode.setTransform(m_eyeToOutput);
    m_deviceNode.setTransform(m_eyeToOutput);
    refreshModelSide();
}

void PvGiModelToViewProc::refreshModelSide()
{
    m_modelToEye = worldToEyeMatrix() * modelToWorldMatrix();
    m_modelNode.setTransform(m_eyeToOutput * modelToEyeMatrix());
}
