#include "kernel/gs/model/PvGsViewSnapshot.h"

#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/PvGsEyeSpace.h"
#include "kernel/gs/PvGsView.h"

namespace {

using Fact = PvGiViewDependency;

/// Whether two views project alike: both parallel, or both in perspective through the same lens.
bool isSameProjection(bool isPerspective, double lensLength, bool otherIsPerspective, double otherLensLength)
{
    return isPerspective == otherIsPerspective && (!isPerspective || lensLength == otherLensLength);
}

constexpr PvGiViewDependencies kDeviations{Fact::CircleDeviation, Fact::CurveDeviation, Fact::BoundaryDeviation,
                                           Fact::IsolineDeviation, Fact::FacetDeviation};

} // namespace

void PvGsViewSnapshot::set(const PvGsView& view)
{
    m_isSet = true;
    m_viewportNumber = view.viewportNumber();
    m_regenType = view.regenType();
    m_mode = view.mode();
    m_worldToEye = view.viewingMatrix();
    m_isPerspective = view.isPerspective();
    m_lensLength = view.lensLength();
    m_position = view.position();
    m_target = view.target();
    m_upVector = view.upVector();
    m_eyeDirection = view.eyeVector();
    m_deviations = view.deviationsAtTarget();
    m_linetypeScale = view.linetypeScaleMultiplier();
    m_alternateLinetypeScale = view.alternateLinetypeScaleMultiplier();
    m_fieldWidth = view.fieldWidth();
    m_fieldHeight = view.fieldHeight();
    m_fieldCentre = view.fieldCentre();
    m_isFrontClipped = view.isFrontClipped();
    m_isBackClipped = view.isBackClipped();
    m_frontClip = view.frontClip();
    m_backClip = view.backClip();
    m_frozenLayers = view.frozenLayers();
    m_backgroundColor = view.device() ? view.device()->getBackgroundColor() : 0;
    m_graphicsModule = view.graphicsModule();
}

PvGiViewDependencies PvGsViewSnapshot::compare(const PvGsViewSnapshot& other) const
{
    if (isEmpty() || other.isEmpty())
        return kPvGiEveryViewDependency;
    PvGiViewDependencies changed;
    changed.set(Fact::ViewportId, m_viewportNumber != other.m_viewportNumber);
    changed.set(Fact::RegenType, m_regenType != other.m_regenType);
    changed.set(Fact::RenderMode, m_mode != other.m_mode);
    const double field = std::min(fieldSize(), other.fieldSize());
    const PvGeTolerance cameraPoints(pvGsSameLengthInField(field));
    changed.set(Fact::EyeTransform, !pvGsIsSameEyeSpace(m_worldToEye, other.m_worldToEye, field));
    changed.set(Fact::Perspective,
                !isSameProjection(m_isPerspective, m_lensLength, other.m_isPerspective, other.m_lensLength));
    changed.set(Fact::CameraPosition, !m_position.isEqualTo(other.m_position, cameraPoints));
    changed.set(Fact::CameraTarget, !m_target.isEqualTo(other.m_target, cameraPoints));
    changed.set(Fact::CameraUpVector, !m_upVector.isEqualTo(other.m_upVector));
    changed.set(Fact::ViewDirection, !m_eyeDirection.isEqualTo(other.m_eyeDirection));
    changed.set(kDeviations, m_deviations != other.m_deviations);
    changed.set(Fact::Linetypes,
                m_linetypeScale != other.m_linetypeScale || m_alternateLinetypeScale != other.m_alternateLinetypeScale);
    changed.set(Fact::ViewportCorners, m_fieldWidth != other.m_fieldWidth || m_fieldHeight != other.m_fieldHeight ||
                                           m_fieldCentre.x != other.m_fieldCentre.x ||
                                           m_fieldCentre.y != other.m_fieldCentre.y);
    changed.set(Fact::FrontAndBackClip, m_isFrontClipped != other.m_isFrontClipped ||
                                            m_isBackClipped != other.m_isBackClipped ||
                                            m_frontClip != other.m_frontClip || m_backClip != other.m_backClip);
    changed.set(Fact::FrozenLayers, m_frozenLayers != other.m_frozenLayers);
    changed.set(Fact::BackgroundColor, m_backgroundColor != other.m_backgroundColor);
    changed.set(Fact::GraphicsModule, m_graphicsModule != other.m_graphicsModule);
    return changed;
}

void PvGsViewportCounts::add(std::int32_t localId)
{
    if (localId < 0)
        return;
    const auto index = static_cast<std::size_t>(localId);
    if (index >= m_counts.size())
        m_counts.resize(index + 1, 0);
    if (m_counts[index]++ == 0)
        ++m_viewportCount;
}

void PvGsViewportCounts::remove(std::int32_t localId)
{
    const auto index = static_cast<std::size_t>(localId);
    if (localId < 0 || index >= m_counts.size() || m_counts[index] == 0)
        return;
    if (--m_counts[index] == 0)
        --m_viewportCount;
}

std::int32_t PvGsViewportCounts::count(std::int32_t localId) const
{
    const auto index = static_cast<std::size_t>(localId);
    return localId < 0 || index >= m_counts.size() ? 0 : m_counts[index];
}

std::int32_t PvGsViewportCounts::lastViewport() const
{
    for (std::size_t id = m_counts.size(); id-- > 0;) {
        if (m_counts[id] != 0)
            return static_cast<std::int32_t>(id);
    }
    return -1;
}

bool PvGsViewSnapshot::agreesWith(const PvGsViewSnapshot& recordedUnder, PvGiViewDependencies aware) const
{
    constexpr double kSameLinetypeScale = 1e-10;
    const PvGsViewSnapshot& other = recordedUnder;
    if (isEmpty() || other.isEmpty())
        return aware.none();
    const double field = std::min(fieldSize(), other.fieldSize());
    const PvGeTolerance cameraPoints(pvGsSameLengthInField(field));
    const auto differs = [&](Fact fact, bool isDifferent) { return aware.has(fact) && isDifferent; };
    // Each kind of deviation has a fact of its own, in the kinds' order. What was cut at one deviation is cut otherwise
    // at another, finer or coarser, as a draw without the cache cuts it.
    const auto cutsOtherwise = [&](std::size_t kind) {
        const Fact fact = static_cast<Fact>(static_cast<std::uint32_t>(Fact::CircleDeviation) << kind);
        return differs(fact, m_deviations[kind] != other.m_deviations[kind]);
    };
    for (std::size_t kind = 0; kind < kPvGiDeviationKindCount; ++kind) {
        if (cutsOtherwise(kind))
            return false;
    }
    return !differs(Fact::ViewportId, m_viewportNumber != other.m_viewportNumber) &&
           !differs(Fact::RegenType, m_regenType != other.m_regenType) &&
           !differs(Fact::RenderMode, m_mode != other.m_mode) &&
           !differs(Fact::EyeTransform, !pvGsIsSameEyeSpace(m_worldToEye, other.m_worldToEye, field)) &&
           !differs(Fact::Perspective,
                    !isSameProjection(m_isPerspective, m_lensLength, other.m_isPerspective, other.m_lensLength)) &&
           !differs(Fact::CameraPosition, !m_position.isEqualTo(other.m_position, cameraPoints)) &&
           !differs(Fact::CameraTarget, !m_target.isEqualTo(other.m_target, cameraPoints)) &&
           !differs(Fact::CameraUpVector, !m_upVector.isEqualTo(other.m_upVector)) &&
           !differs(Fact::ViewDirection, !m_eyeDirection.isEqualTo(other.m_eyeDirection)) &&
           !differs(Fact::ViewportCorners,
                    m_fieldWidth != other.m_fieldWidth || m_fieldHeight != other.m_fieldHeight) &&
           !differs(Fact::FrontAndBackClip, m_isFrontClipped != other.m_isFrontClipped ||
                                                m_isBackClipped != other.m_isBackClipped ||
                                                m_frontClip != other.m_frontClip || m_backClip != other.m_backClip) &&
           !differs(Fact::Linetypes,
                    std::abs(m_linetypeScale - other.m_linetypeScale) > kSameLinetypeScale ||
                        std::abs(m_alternateLinetypeScale - other.m_alternateLinetypeScale) > kSameLinetypeScale) &&
           !differs(Fact::BackgroundColor, m_backgroundColor != other.m_backgroundColor);
}
