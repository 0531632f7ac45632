/// The subtypes of spline surfaces: what every kind files (its approximating B-spline surface, stored whole, as a
/// summary of its knots or not at all), and the kinds whose own fields are read: exact, revolved, summed, part of
/// another surface, tube, pipe and vertex blend. A kind that the file does not approximate builds its own
/// approximation where its fields allow; the sweeps keep their fields and draw their stored approximation.
#pragma once

#include "kernel/modeler/acis/AcisLaw.h"
#include "kernel/modeler/acis/AcisSubtype.h"

#include <mutex>

namespace ACIS {

class Curve;

/// The base of every spline-surface subtype.
class SplineSurfaceSubtype : public SUBTYPE_OBJECT
{
public:
    enum class SaveLevel { Full = 0, Summary = 1, None = 2, Historical = 3, Optimal = 4 };
    static constexpr std::int32_t kDefaultFormatVersion = 20900;
    /// Before it, kinds that file their base fields last file only ranges and discontinuities in their place.
    static constexpr int kBaseFieldsVersion = 500;
    /// Approximations built of more control points than this are not built.
    static constexpr std::int64_t kMaxBuiltPoints = 1 << 20;

    /// `trailingFlag`: whether the kind files the subtype's flag last, from version 21500.
    explicit SplineSurfaceSubtype(std::string word, bool trailingFlag = false,
                                  std::int32_t defaultFormatVersion = kDefaultFormatVersion);
    ~SplineSurfaceSubtype() override;

    /// The format version, the kind's fields with the base fields in their place, the trailing flag, and the
    /// tokens that no field takes.
    void transfer(AUXStream& stream) final;

    /// The approximating surface: the stored one when the file keeps it whole, else the one the kind builds (once,
    /// then kept); null when there is none.
    const PvGeNurbSurface* approximation() const;
    SaveLevel level() const { return m_level; }
    std::int32_t formatVersion() const { return m_formatVersion; }
    bool trailingFlag() const { return m_flag; }
    const PvGeInterval& uRange() const { return m_uRange; }
    const PvGeInterval& vRange() const { return m_vRange; }
    double fitTolerance() const { return m_fitTolerance; }

protected:
    /// The kind's fields; the base fields alone for a kind that files no others.
    virtual void transferFields(AUXStream& stream) { transferBase(stream); }
    /// What every kind shares: the save level, the approximation or its summary or ranges, the discontinuities.
    void transferBase(AUXStream& stream);
    /// The base fields from version 500; the ranges and, from version 300, the discontinuities before.
    void transferBaseOrRanges(AUXStream& stream);
    void transferDiscontinuities(AUXStream& stream);
    void transferRanges(AUXStream& stream);
    /// The approximation the kind builds from its own fields; none by default.
    virtual std::optional<PvGeNurbSurface> makeApproximation() const { return std::nullopt; }
    void setFitTolerance(double tolerance) { m_fitTolerance = tolerance; }
    /// The knots of the summary in a direction (0 for u); empty unless the save level is a summary.
    const std::vector<double>& summaryKnots(int direction) const { return m_summary[direction]; }
    /// Writes the kind as an exact surface of its approximation, as versions before the kind's own word take it.
    void writeAsExact(AUXStream& stream);
    PvGeInterval& uRangeField() { return m_uRange; }
    PvGeInterval& vRangeField() { return m_vRange; }

private:
    /// A built approximation on the knots of the summary, where they differ by whole periods.
    void alignWithSummary(PvGeNurbSurface& surface) const;

    bool m_fileTrailingFlag;
    std::int32_t m_defaultFormatVersion;
    std::int32_t m_formatVersion;
    SaveLevel m_level = SaveLevel::None;
    BS3_Surface m_surface;
    double m_fitTolerance = 0.0;
    std::vector<double> m_summary[2];
    int m_forms[2] = {0, 0};
    int m_singularities[2] = {0, 0};
    PvGeInterval m_uRange;
    PvGeInterval m_vRange;
    Discontinuities m_discontinuities[2];
    bool m_flag = false;

    enum class Built { No, Building, Yes };
    mutable std::recursive_mutex m_builtMutex;
    mutable Built m_built = Built::No;
    mutable std::optional<PvGeNurbSurface> m_builtSurface;
};

/// An exact B-spline surface: its approximation is the surface, with the ranges it may be extended over.
class Exact_spl_sur : public SplineSurfaceSubtype
{
public:
    enum class Extension { Unextended = 0, ExtendedG1 = 1, Version212G2 = 2 };
    static constexpr int kFlagVersion = 21500;
    static constexpr int kRangesVersion = 201;
    explicit Exact_spl_sur(std::string word) : SplineSurfaceSubtype(std::move(word)) {}
    Extension extension() const { return static_cast<Extension>(m_extension); }

protected:
    void transferFields(AUXStream& stream) override;

private:
    bool m_flag = false;
    PvGeInterval m_extensionRanges[2];
    int m_extension = static_cast<int>(Extension::Unextended);
};

/// A profile curve turned about an axis: u runs along the profile, v is the angle.
class Rot_spl_sur : public SplineSurfaceSubtype
{
public:
    explicit Rot_spl_sur(std::string word);
    ~Rot_spl_sur() override;
    const Curve* profile() const { return m_profile.get(); }
    const PvGePoint3d& axisPoint() const { return m_axisPoint; }
    const PvGeVector3d& axis() const { return m_axis; }

protected:
    void transferFields(AUXStream& stream) override;
    std::optional<PvGeNurbSurface> makeApproximation() const override;

private:
    std::unique_ptr<Curve> m_profile;
    PvGePoint3d m_axisPoint;
    PvGeVector3d m_axis{0, 0, 0};
};

/// The sum of two curves less a base point: S(u, v) = C1(u) + C2(v) - P.
class Sum_spl_sur : public SplineSurfaceSubtype
{
public:
    explicit Sum_spl_sur(std::string word);
    ~Sum_spl_sur() override;
    const Curve* curve(int which) const { return m_curves[which].get(); }
    const PvGePoint3d& basePoint() const { return m_basePoint; }

protected:
    void transferFields(AUXStream& stream) override;
    std::optional<PvGeNurbSurface> makeApproximation() const override;

private:
    std::unique_ptr<Curve> m_curves[2];
    PvGePoint3d m_basePoint;
};

/// A part of another surface, over the base's ranges.
class Sub_spl_sur : public SplineSurfaceSubtype
{
public:
    explicit Sub_spl_sur(std::string word);
    ~Sub_spl_sur() override;
    const Surface* surface() const { return m_surface.get(); }

protected:
    void transferFields(AUXStream& stream) override;
    std::optional<PvGeNurbSurface> makeApproximation() const override;

private:
    std::unique_ptr<Surface> m_surface;
};

/// A tube of a radius round a curve; the pipe adds a curve that fixes where each cross-section's angle 0 lies.
class Tube_spl_sur : public SplineSurfaceSubtype
{
public:
    explicit Tube_spl_sur(std::string word, bool trailingFlag = false);
    ~Tube_spl_sur() override;
    double radius() const { return m_radius; }
    const Curve* spine() const { return m_spine.get(); }

protected:
    void transferFields(AUXStream& stream) override;
    double& radiusField() { return m_radius; }
    std::unique_ptr<Curve>& spineField() { return m_spine; }

private:
    double m_radius = 0.0;
    std::unique_ptr<Curve> m_spine;
};

class Pipe_spl_sur : public Tube_spl_sur
{
public:
    explicit Pipe_spl_sur(std::string word);
    ~Pipe_spl_sur() override;
    const Curve* zeroCurve() const { return m_zeroCurve.get(); }
    const PvGeInterval& angles() const { return m_angles; }
    /// The section at a parameter of the spine: the circle of the radius about the spine's point, square to its
    /// tangent (the other way round for a negative radius), from the direction of the zero curve's point at the
    /// same parameter, over the angles. Nothing where the spine has no tangent or the zero curve no direction.
    std::optional<PvGeNurbDefinition> crossSection(const PvGeNurbDefinition& spine, double t) const;

protected:
    void transferFields(AUXStream& stream) override;
    /// The section swept along the spine.
    std::optional<PvGeNurbSurface> makeApproximation() const override;

private:
    std::unique_ptr<Curve> m_zeroCurve;
    PvGeInterval m_angles;
};

/// A surface swept from a profile along a path, with its frame and the three laws it was swept with. It draws the
/// approximation that the file stores.
class Sweep_spl_sur : public SplineSurfaceSubtype
{
public:
    /// From it the kind has a word of its own, before it is written as an exact surface.
    static constexpr int kOwnWordVersion = 400;
    /// Before it the laws are not filed and take their defaults.
    static constexpr int kLawsVersion = 202;

    explicit Sweep_spl_sur(std::string word);
    ~Sweep_spl_sur() override;
    std::string wordAt(int version) const override;
    const Curve* curve(int which) const { return m_curves[which].get(); }
    bool normal(int which) const { return m_normal[which]; }
    const PvGeVector3d& direction(int which) const { return m_directions[which]; }
    const LawDef& law(int which) const { return m_laws[which]; }
    /// The u range of the kind: the base's, as filed before version 500, derived from the base fields after.
    const PvGeInterval& uPair() const { return m_uPair; }
    /// The u range that the base fields imply: the ends of the stored approximation's u knots when it is stored
    /// whole, of the summary's u knots (its v knots when it has none) when summarised, or the base's u range.
    /// False when it is not bounded on both sides.
    bool computeParameterRange(double& lower, double& upper) const;

protected:
    void transferFields(AUXStream& stream) override;

private:
    bool m_normal[2] = {false, false};
    std::unique_ptr<Curve> m_curves[2];
    PvGeVector3d m_directions[2] = {{0, 0, 1}, {0, 0, 0}};
    PvGePoint3d m_frameOrigin;
    PvGeVector3d m_frame[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    PvGeInterval m_uPair{0, 1};
    double m_pairs[3][2] = {{0, 1}, {0, 1}, {0, 1}};
    LawDef m_laws[3];
};

/// A sweep of the later form: a profile along a path with an optional rail, in a plane or not, scaled or not. It
/// draws the approximation that the file stores.
class Sweep_sur : public SplineSurfaceSubtype
{
public:
    static constexpr std::int32_t kDefaultFormatVersion = 21201;
    /// From it the kind files its second frame and its periodic flag.
    static constexpr int kFrameVersion = 21500;

    explicit Sweep_sur(std::string word);
    ~Sweep_sur() override;
    std::string wordAt(int version) const override;
    const Curve* curve(int which) const { return m_curves[which].get(); }
    bool planar() const { return m_planar; }
    const PvGePoint3d& planePoint() const { return m_planePoint; }
    const PvGeVector3d& planeNormal() const { return m_planeNormal; }
    bool noRail() const { return m_noRail; }
    bool noZ() const { return m_noZ; }
    bool periodic() const { return m_periodic; }

protected:
    void transferFields(AUXStream& stream) override;

private:
    void clear();

    bool m_notOnXY = false;
    std::int32_t m_longs[4] = {0, 0, 0, 0};
    std::unique_ptr<Curve> m_curves[3];
    PvGeInterval m_intervals[3];
    bool m_planar = false;
    PvGePoint3d m_planePoint;
    PvGeVector3d m_planeNormal{0, 0, 0};
    PvGePoint3d m_frameOrigin;
    PvGeVector3d m_frame[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    bool m_noZ = false;
    double m_value = 0.0;
    bool m_hasScale = false;
    bool m_noRail = false;
    double m_values[6] = {0, 0, 0, 0, 0, 0};
    bool m_periodic = false;
    bool m_scaling[2] = {false, false};
};

/// One boundary of a vertex blend, filed by its kind's word: what every kind shares, then its own fields.
class VblBoundary
{
public:
    /// The version whose boundaries file the base value alone, and the one whose circles have a short layout.
    static constexpr int kShortBaseVersion = 105;
    static constexpr int kShortCircleVersion = 106;
    virtual ~VblBoundary();
    /// The kind's word: a digit before version 200, a word from it.
    virtual std::string_view word(int version) const = 0;
    void transfer(AUXStream& stream);

protected:
    virtual void transferOwnFields(AUXStream& stream) = 0;

private:
    double m_baseValue = 0.0;
    bool m_cross = false;
    PvGeVector3d m_baseVector{0, 0, 0};
    bool m_smooth[2] = {false, false};
};

/// Reads or writes a boundary with its word; a word that names no kind is invalid.
void transferVblBoundary(AUXStream& stream, std::unique_ptr<VblBoundary>& boundary);

/// A blend where several edges meet at a vertex, bounded by its boundaries; it builds no approximation.
class Vbl_spl_sur : public SplineSurfaceSubtype
{
public:
    explicit Vbl_spl_sur(std::string word);
    ~Vbl_spl_sur() override;
    std::size_t boundaryCount() const { return m_boundaries.size(); }

protected:
    void transferFields(AUXStream& stream) override;

private:
    std::vector<std::unique_ptr<VblBoundary>> m_boundaries;
    std::int32_t m_value = 0;
};

/// The spline-surface subtype of one of the kinds read here, for its word in any case; null for another word.
std::unique_ptr<SUBTYPE_OBJECT> makeSplineSurfaceSubtype(const std::string& word);

} // namespace ACIS
