/// The stage that carries geometry from a drawable's coordinates to a device's.
#pragma once

#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/PvGiDeviation.h"
#include "kernel/gi/conveyor/PvGiOrthoClipper.h"
#include "kernel/gi/conveyor/PvGiXform.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class PvGiConveyorContext;
struct PvGiClipBoundary;

/// Keeps four spaces apart: model, in which a drawable draws; world, after the stack of model transforms; eye, after
/// the view's matrix; and output. The stage itself is the output of all its inputs. Each clip boundary that is pushed
/// cuts what either input receives, in the boundary's own space, before it goes on.
class PvGiModelToViewProc : public PvGiConveyorOutput
{
public:
    PvGiConveyorNode& modelInput() { return m_modelNode; }
    PvGiConveyorNode& eyeInput() { return m_eyeNode; }
    /// Like the eye input, but no boundary clips it.
    PvGiConveyorNode& deviceInput() { return m_deviceNode; }

    void setDrawContext(PvGiConveyorContext* context);
    PvGiConveyorContext* drawContext() const { return m_context; }

    void setEyeToOutputMatrix(const PvGeMatrix3d& matrix);
    /// `eyeOrigin` is the world point that the matrix takes to the eye's origin. Where it is not the world's origin,
    /// model points are measured from it before they are turned and scaled, so that a drawing far from the world's
    /// origin keeps the digits that its own size needs.
    void setWorldToEyeMatrix(const PvGeMatrix3d& matrix, const PvGePoint3d& eyeOrigin = PvGePoint3d::kOrigin);
    void setEyeCoordinateSystem(const PvGePoint3d& origin, const PvGeVector3d& xAxis, const PvGeVector3d& yAxis,
                                const PvGeVector3d& zAxis);
    void pushModelTransform(const PvGeMatrix3d& transform);
    /// Throws InvalidIndex when nothing is pushed.
    void popModelTransform();
    /// A nest of blocks pushes and pops many transforms under which nothing is drawn. With `on`, the model input takes
    /// a new model transform only at settleModelSide, which its owner calls before each primitive that it sends there;
    /// the matrices that this stage answers follow every push and pop either way.
    void setSettlesModelSideOnDemand(bool on);
    void settleModelSide()
    {
        if (!m_isModelSideSettled)
            refreshModelSide();
    }

    const PvGeMatrix3d& eyeToOutputMatrix() const { return m_eyeToOutput; }
    const PvGeMatrix3d& worldToEyeMatrix() const { return m_worldToEye.matrix(); }
    const PvGeMatrix3d& eyeToWorldMatrix() const { return m_worldToEye.inverse(); }
    const PvGeMatrix3d& modelToWorldMatrix() const { return level().toWorld.matrix(); }
    const PvGeMatrix3d& worldToModelMatrix() const { return level().toWorld.inverse(); }
    const PvGeMatrix3d& modelToEyeMatrix() const { return derivedLevel().toEye.matrix(); }
    const PvGeMatrix3d& eyeToModelMatrix() const { return derivedLevel().toEye.inverse(); }
    /// The model-to-eye transform and the model point that it measures from, as `PvGiXform::setTransform` takes them:
    /// the model's own point at the eye's origin where the world is measured from one, else the model's origin.
    const std::pair<PvGeMatrix3d, PvGePoint3d>& modelToEyeFromEyeOrigin() const
    {
        return derivedLevel().toEyeFromEyeOrigin;
    }

    void pushClipBoundary(const PvGiClipBoundary& boundary);
    /// Throws NotApplicable when nothing is pushed.
    void popClipBoundary();
    bool hasClipBoundary() const { return !m_clipStages.empty(); }
    /// Whether the boundaries have no part in common, so that nothing need be drawn.
    bool isClippedOut() const { return m_clippedOutCount > 0; }

    /// Both forms are in world units. The source must outlive its use.
    void setDeviation(const PvGiDeviation& source) { m_deviationSource = &source; }
    void setDeviation(const PvGiDeviationTable& table);
    const PvGiDeviation& modelDeviation() const { return m_modelDeviation; }
    const PvGiDeviation& eyeDeviation() const { return m_eyeDeviation; }

private:
    /// A matrix that works out its inverse when that is first asked for.
    class Transform
    {
    public:
        Transform(const PvGeMatrix3d& matrix = {}) : m_matrix(matrix) {}

        const PvGeMatrix3d& matrix() const { return m_matrix; }
        const PvGeMatrix3d& inverse() const;

    private:
        PvGeMatrix3d m_matrix;
        mutable std::optional<PvGeMatrix3d> m_inverse;
    };

    /// The world's deviation as it must be asked for in another space.
    class SpaceDeviation final : public PvGiDeviation
    {
    public:
        using ToWorld = const PvGeMatrix3d& (PvGiModelToViewProc::*)() const;

        SpaceDeviation(const PvGiModelToViewProc& owner, ToWorld toWorld) : m_owner(owner), m_toWorld(toWorld) {}
        double deviation(PvGiDeviationKind kind, const PvGePoint3d& near) const override;

    private:
        const PvGiModelToViewProc& m_owner;
        ToWorld m_toWorld;
    };

    /// The world's deviation in clip space.
    class ClipDeviation final : public PvGiDeviation
    {
    public:
        ClipDeviation(const PvGiModelToViewProc& owner, const PvGeMatrix3d& clipToWorld)
            : m_owner(owner), m_clipToWorld(clipToWorld)
        {}
        ClipDeviation(const ClipDeviation&) = delete;
        ClipDeviation& operator=(const ClipDeviation&) = delete;
        double deviation(PvGiDeviationKind kind, const PvGePoint3d& near) const override;

    private:
        const PvGiModelToViewProc& m_owner;
        PvGeMatrix3d m_clipToWorld;
    };

    /// Clips in the boundary's space, then maps on: to the clip space of the stage below, or to output space.
    struct ClipStage {
        PvGeMatrix3d worldToClip;
        PvGeMatrix3d clipToWorld;
        PvGeExtents2d box; ///< In clip space; invalid for a boundary that only limits Z.
        /// On the heap, so that the links between stages stay where they are.
        std::unique_ptr<PvGiOrthoClipper> clipper = std::make_unique<PvGiOrthoClipper>();
        std::unique_ptr<PvGiXform> onward = std::make_unique<PvGiXform>();
        std::unique_ptr<ClipDeviation> deviation;

        bool isDisjointFrom(const ClipStage& inner, std::span<const PvGePoint2d> innerPoints) const;
    };

    /// One model transform of the stack, with what follows from it under the view's matrices and boundaries, worked
    /// out when first asked for: a pop gives back the level below as it was worked out, unless those changed since.
    struct Level {
        Transform toWorld;
        /// The placement of the transform pushed for this level.
        PvGePoint3d pushedPlacement;
        /// What the placement of `toWorld` cannot hold of the product of the transforms pushed: in a plane turned from
        /// the world's, far from the origin, the rounding of a far placement in that plane. Worked out when a view far
        /// from the origin first asks for it.
        mutable std::optional<PvGeVector3d> placementRest;
        mutable Transform toEye;
        mutable std::pair<PvGeMatrix3d, PvGePoint3d> toEyeFromEyeOrigin;
        /// What the model input takes, from `inputOrigin`.
        mutable PvGeMatrix3d toInputOutput;
        mutable PvGePoint3d inputOrigin;
        /// The state of the view's matrices and boundaries that the rest was worked out under; 0 before it was.
        mutable std::uint64_t viewState = 0;
    };

    /// In world units, near a point of a space that `toWorld` maps to the world.
    double deviationThrough(const PvGeMatrix3d& toWorld, PvGiDeviationKind kind, const PvGePoint3d& near) const;
    void connect(ClipStage& stage);
    void disconnectTop();

    void onDestinationChanged() override;
    /// Follows every change of a matrix. A change of the model transform needs only the second.
    void refresh();
    void onModelTransformChanged();
    /// Hands the model input the current level's transform.
    void refreshModelSide();
    /// The current level, what follows from it worked out for the view as it is.
    const Level& derivedLevel() const;
    std::pair<PvGeMatrix3d, PvGePoint3d> measureFromEyeOrigin(const Level& level) const;
    /// The placement rest of the level at that depth (Level::placementRest).
    PvGeVector3d placementRestAt(std::size_t depth) const;

    PvGiXform m_modelNode;
    PvGiXform m_eyeNode;
    PvGiXform m_deviceNode;
    PvGiConveyorContext* m_context = nullptr;

    PvGeMatrix3d m_eyeToOutput;
    Transform m_worldToEye;
    PvGePoint3d m_eyeOrigin;
    const Level& level() const { return m_levels[m_depth]; }

    /// Each level of the stack up to the deepest yet, over an identity that is never popped: a push overwrites the
    /// level that the last pop left, and allocates nothing once the stack was as deep before.
    std::vector<Level> m_levels{Level()};
    std::size_t m_depth = 0;
    /// Counts the changes of the view's matrices and boundaries.
    std::uint64_t m_viewState = 1;
    bool m_settlesOnDemand = false;
    /// Whether the model input has the current level's transform.
    bool m_isModelSideSettled = true;

    std::vector<ClipStage> m_clipStages;
    /// The boundary that missed the one around it, and those pushed after it. None of them has a stage.
    int m_clippedOutCount = 0;

    const PvGiDeviation* m_deviationSource = nullptr;
    PvGiDeviationTable m_deviationTable{};
    SpaceDeviation m_modelDeviation{*this, &PvGiModelToViewProc::modelToWorldMatrix};
    SpaceDeviation m_eyeDeviation{*this, &PvGiModelToViewProc::eyeToWorldMatrix};
};
