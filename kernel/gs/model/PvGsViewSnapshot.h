/// What a view was like when graphics were recorded for it: two snapshots tell which facts of the view changed.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGeVector2d.h"
#include "kernel/gi/PvGiDeviation.h"
#include "kernel/gi/PvGiFlags.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvCmEntityColor.h"

class PvGsBaseModel;
class PvGsView;

/// A view that takes the model-local number of one that went finds what that one left, by its snapshot.
class PvGsViewSnapshot
{
public:
    PvGsViewSnapshot() = default;
    explicit PvGsViewSnapshot(const PvGsView& view) { set(view); }

    void set(const PvGsView& view);
    /// An empty snapshot differs from every other in every fact.
    void reset() { *this = {}; }
    bool isEmpty() const { return !m_isSet; }

    /// The facts that differ. Directions within the global tolerance are equal, and the camera's points and the eye's
    /// origin within a ten-billionth of the smaller field, as `pvGsIsSameEyeSpace` has them; the scalar facts only when
    /// they are the same.
    PvGiViewDependencies compare(const PvGsViewSnapshot& other) const;
    /// Whether graphics that depend on the aware facts, recorded under `recordedUnder`, serve this view as well,
    /// frozen layers aside. A finer deviation of any kind serves a coarser one; the camera's points and the eye's
    /// origin agree as `compare` has them.
    bool agreesWith(const PvGsViewSnapshot& recordedUnder, PvGiViewDependencies aware) const;

    const PvGeMatrix3d& worldToEye() const { return m_worldToEye; }
    PvGiRegenType regenType() const { return m_regenType; }
    /// Sorted.
    const PvArray<PvDbStub*>& frozenLayers() const { return m_frozenLayers; }
    bool isPerspective() const { return m_isPerspective; }
    /// The larger side of the field, in world units.
    double fieldSize() const { return std::max(m_fieldWidth, m_fieldHeight); }

private:
    bool m_isSet = false;
    std::int32_t m_viewportNumber = 0;
    PvGiRegenType m_regenType{};
    PvGiRenderMode m_mode{};
    PvGeMatrix3d m_worldToEye;
    bool m_isPerspective = false;
    /// Where the eye of a perspective projection lies, which the camera's points alone do not say.
    double m_lensLength = 0;
    PvGePoint3d m_position;
    PvGePoint3d m_target;
    PvGeVector3d m_upVector;
    PvGeVector3d m_eyeDirection;
    PvGiDeviationTable m_deviations;
    double m_linetypeScale = 1;
    double m_alternateLinetypeScale = 1;
    double m_fieldWidth = 0;
    double m_fieldHeight = 0;
    /// Where the middle of the picture lies in the eye (PvGsCamera::fieldCentre), which moves its corners there.
    PvGeVector2d m_fieldCentre;
    bool m_isFrontClipped = false;
    bool m_isBackClipped = false;
    double m_frontClip = 0;
    double m_backClip = 0;
    PvArray<PvDbStub*> m_frozenLayers;
    /// Of the view's device, which background fills take.
    PvColorRef m_backgroundColor = 0;
    /// Told apart by its address only.
    const void* m_graphicsModule = nullptr;
};

/// How many views show something, by their model-local numbers.
class PvGsViewportCounts
{
public:
    void add(std::int32_t localId);
    /// Nothing for a number that no view has.
    void remove(std::int32_t localId);
    void clear() { *this = {}; }

    std::int32_t count(std::int32_t localId) const;
    bool contains(std::int32_t localId) const { return count(localId) != 0; }
    /// Of numbers whose count is not 0.
    int viewportCount() const { return m_viewportCount; }
    /// The highest number whose count is not 0; -1 for none.
    std::int32_t lastViewport() const;
    /// Every number whose count is not 0, lowest first.
    template <class Visit>
    void forEachViewport(Visit visit) const
    {
        for (std::size_t id = 0; id < m_counts.size(); ++id) {
            if (m_counts[id] != 0)
                visit(static_cast<std::int32_t>(id));
        }
    }

private:
    PvArray<std::int32_t> m_counts;
    int m_viewportCount = 0;
};

/// Counts the views of the model anew.
void pvGsCountViewports(PvGsViewportCounts& counts, const PvGsBaseModel& model);
