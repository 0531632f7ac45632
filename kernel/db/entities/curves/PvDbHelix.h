/// A helix: a spline whose curve follows from an axis, a start point, a top radius, a number of turns and a turn
/// height.
#pragma once

#include "kernel/db/entities/curves/PvDbSpline.h"

#include <optional>

/// Files keep both the spline and the parameters; the spline is what draws, and the curve is computed again from the
/// parameters only when the helix is transformed. The base radius is the distance of the start point from the axis.
class PvDbHelix : public PvDbSpline
{
    PV_DECLARE_CLASS(PvDbHelix, PvDbSpline);

    /// Fewer fit points than this do not make a curve; more are not computed, and the filed spline stays.
    static constexpr std::int32_t kMinFitPoints = 2;
    static constexpr std::int32_t kMaxFitPoints = 100'000;

    struct Parameters {
        std::int32_t majorRelease = 27;
        std::int32_t maintenanceRelease = 1;
        PvGePoint3d axisBasePoint;
        PvGePoint3d startPoint;
        PvGeVector3d axisVector = PvGeVector3d::kZAxis;
        double topRadius = 1.0;
        double turns = 1.0;
        double turnHeight = 1.0;
        bool rightHanded = true; ///< Counter-clockwise about the axis.
        std::uint8_t constraint = 0;
        bool operator==(const Parameters&) const = default;
    };

    const Parameters& parameters() const { return checked(m_parameters); }
    /// Whether a file or a caller gave the parameters; a helix without them keeps its spline as it is.
    bool hasParameters() const { return checked(m_hasParameters); }
    /// Sets the parameters and computes the curve from them.
    void setParameters(const Parameters& parameters);
    double baseRadius() const;

    /// The curve through eight points a turn, with the helix's tangents at its ends; nothing when the parameters give
    /// fewer than `kMinFitPoints` or more than `kMaxFitPoints`.
    std::optional<PvGeNurbCurve3d> curveFromParameters() const;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    /// The parameters alone, as a surface keeps the helix it was made from.
    void readDwgParameters(PvDbDwgFiler& filer);
    void writeDwgParameters(PvDbDwgFiler& filer) const;

protected:
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;
    PvResult doExplode(PvDbEntityPtrArray& pieces) const override;
    Replacement replacementForSave(const PvDbConversion& to) override;

private:
    /// The curve from the parameters, or the filed one with a warning when they give none that can be computed.
    void updateCurve();
    PvSmartPtr<PvDbSpline> toSpline() const;

    Parameters m_parameters;
    bool m_hasParameters = false;
};
