/// The rolling-ball blend surface and what it carries: its two supports, its radius functions and its cross-section.
#pragma once

#include "kernel/modeler/acis/AcisSplineSurface.h"

namespace ACIS {

/// A surface, curve or point that a blend touches, filed under the word of its kind.
class BlendSupport
{
public:
    enum class Kind { Surface, Curve, ZeroCurve, CosineCurve, PointCurve };
    explicit BlendSupport(Kind kind);
    ~BlendSupport();
    Kind kind() const { return m_kind; }
    /// The word of the kind at the version: short before 21200, long from it.
    std::string_view word(int version) const;
    void transfer(AUXStream& stream);
    const Surface* surface() const { return m_surface.get(); }
    const Curve* curve() const { return m_curve.get(); }
    /// The blend's distance from the support, which the blend sets.
    double distance() const { return m_distance; }
    void setDistance(double distance) { m_distance = distance; }

private:
    Kind m_kind;
    std::unique_ptr<Surface> m_surface;
    std::unique_ptr<Curve> m_curve;
    BS2_Curve m_pcurves[3];
    PvGePoint3d m_point;
    std::int32_t m_flag = 0;
    double m_distance = 0.0;
};

/// Reads or writes a support with the counted text of its kind, compared as it stands.
void transferBlendSupport(AUXStream& stream, std::unique_ptr<BlendSupport>& support);

/// A radius function of a blend, filed under the word of its kind.
class Var_Radius
{
public:
    virtual ~Var_Radius();
    virtual std::string_view word() const { return "var_radius"; }
    virtual void transfer(AUXStream& stream);

protected:
    void transferBase(AUXStream& stream);

private:
    bool m_calibrated = false;
    double m_values[2] = {0.0, 0.0};
};

/// Reads or writes a radius function with its word, compared without regard to case.
void transferBlendRadius(AUXStream& stream, std::unique_ptr<Var_Radius>& radius);

/// The cross-section of a blend: circular, weighted at its thumbs, or a rounded chamfer of a radius.
class Var_Cross_Section
{
public:
    enum class Form {
        Circular = 0,
        Thumbweights = 1,
        RotEllipse = 2,
        RoundedChamfer = 3,
        G2Continuous = 4,
        Chamfer = 5
    };
    Var_Cross_Section();
    ~Var_Cross_Section();
    Form form() const { return static_cast<Form>(m_form); }
    void transfer(AUXStream& stream);

private:
    int m_form = static_cast<int>(Form::Circular);
    double m_thumbWeights[2] = {0.0, 0.0};
    bool m_hasRadius = true;
    std::unique_ptr<Var_Radius> m_radius;
};

/// A blend between two supports along a spine, at offsets from them, with its radii and cross-section. The
/// rolling-ball kind is the one filed alone.
class Blend_spl_sur : public SplineSurfaceSubtype
{
public:
    enum class RadiusCount { None = -1, Single = 0, Two = 1 };
    /// From it the kind files its second interval, a long, two numbers and a long.
    static constexpr int kSecondIntervalVersion = 201;
    /// Up to it the kind's ranges are completed before they are written.
    static constexpr int kCompletedRangesVersion = 400;

    explicit Blend_spl_sur(std::string word);
    ~Blend_spl_sur() override;
    const BlendSupport* support(int which) const { return m_supports[which].get(); }
    const Curve* spine() const { return m_spine.get(); }
    double offset(int which) const { return m_offsets[which]; }
    int radiusCount() const { return m_radiusCount; }
    const Var_Radius* radius(int which) const { return m_radii[which].get(); }
    const PvGeInterval& blendInterval() const { return m_intervals[0]; }
    const PvGeInterval& secondInterval() const { return m_intervals[1]; }
    bool closed(int direction) const { return m_closed[direction] != 0; }
    /// Bounds the ranges that are unbounded from one another and the spine, as the old form needs them.
    void completeRanges();

protected:
    void transferFields(AUXStream& stream) override;
    /// The blend fitted to its supports along its spine, at the first support's distance.
    std::optional<PvGeNurbSurface> makeApproximation() const override;

private:
    std::unique_ptr<BlendSupport> m_supports[2];
    std::unique_ptr<Curve> m_spine;
    double m_offsets[2] = {0.0, 0.0};
    int m_radiusCount = static_cast<int>(RadiusCount::None);
    std::unique_ptr<Var_Radius> m_radii[2];
    Var_Cross_Section m_crossSection;
    PvGeInterval m_intervals[2];
    std::int32_t m_closed[2] = {0, 0};
    std::int32_t m_longs[2] = {0, 0};
    double m_values[2] = {0.0, 0.0};
    bool m_flag = false;
    std::int32_t m_trailingLongs[3] = {0, 0, 0};
};

/// A blend of varying radius between two surfaces: the blend's fields, then a curve, its convexity, from version 400
/// whether it is an envelope, and from 21200 an interval and two curves in parameters. It draws the approximation
/// that the file stores.
class Var_blend_spl_sur : public Blend_spl_sur
{
public:
    static constexpr int kEnvelopeVersion = 400;
    explicit Var_blend_spl_sur(std::string word);
    ~Var_blend_spl_sur() override;
    const Curve* curve() const { return m_curve.get(); }
    bool isConvex() const { return m_convex; }
    bool isEnvelope() const { return m_envelope; }

protected:
    void transferFields(AUXStream& stream) override;
    std::optional<PvGeNurbSurface> makeApproximation() const override { return std::nullopt; }

private:
    std::unique_ptr<Curve> m_curve;
    bool m_convex = true;
    bool m_envelope = true;
    PvGeInterval m_interval;
    BS2_Curve m_pcurves[2];
};
using Srf_srf_v_bl_spl_sur = Var_blend_spl_sur;

} // namespace ACIS
