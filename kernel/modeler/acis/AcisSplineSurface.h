/// The subtypes of spline surfaces: what every kind files (its approximating B-spline surface, stored whole, as a
/// summary of its knots or not at all), and the kinds whose own fields are read. A kind that the file does not
/// approximate builds its own approximation where its fields allow; the sweeps, nets, lofts, skins and law surfaces
/// keep their fields and draw their stored approximation. A surface of rotation also evaluates exactly.
#pragma once

#include "kernel/modeler/acis/AcisHelix.h"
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
    /// The word of the exact form that kinds are written in before their own words exist.
    static constexpr std::string_view kExactWord = "exactsur";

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
    /// The closure of a direction (0 for u) as the base files it: 0 open, 1 closed, 2 periodic.
    int closureForm(int direction) const { return m_forms[direction]; }
    /// A library surface that evaluates the kind exactly; null for the kinds that only approximate.
    virtual std::unique_ptr<PvGeSurface> makeGeSurface() const { return nullptr; }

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
    /// With a summary, each range becomes the span of the summary's knots in its direction; a direction without
    /// knots keeps its range.
    void takeSummaryRanges();
    /// Writes the kind as an exact surface of its approximation, as versions before the kind's own word take it.
    void writeAsExact(AUXStream& stream);
    PvGeInterval& uRangeField() { return m_uRange; }
    PvGeInterval& vRangeField() { return m_vRange; }
    void setClosureForm(int direction, int form) { m_forms[direction] = form; }
    /// The logical that the kind files last from version 21500.
    void setTrailingFlag(bool flag) { m_flag = flag; }
    void clearDiscontinuities()
    {
        for (Discontinuities& discontinuities : m_discontinuities)
            discontinuities = Discontinuities();
    }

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
    /// The profile over the u range, in its own parameters: a line or other curve as its B-spline, an ellipse as its
    /// arc of at most a turn. Null where it has no such form.
    std::unique_ptr<PvGeCurve3d> profileCurve() const;
    /// The angles it turns through: a turn from 0, each end the v range's where that is bounded.
    PvGeInterval angles() const;
    /// The surface evaluated from the profile and the axis.
    std::unique_ptr<PvGeSurface> makeGeSurface() const override;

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
    explicit Sum_spl_sur(std::string word, std::int32_t defaultFormatVersion = kDefaultFormatVersion);
    ~Sum_spl_sur() override;
    const Curve* curve(int which) const { return m_curves[which].get(); }
    const PvGePoint3d& basePoint() const { return m_basePoint; }

protected:
    void transferFields(AUXStream& stream) override;
    std::optional<PvGeNurbSurface> makeApproximation() const override;
    std::unique_ptr<Curve>& curveField(int which) { return m_curves[which]; }
    PvGePoint3d& basePointField() { return m_basePoint; }

private:
    std::unique_ptr<Curve> m_curves[2];
    PvGePoint3d m_basePoint;
};

/// A profile swept along a straight line: a sum whose second curve is the line through the base point. Before
/// version 20800 it is written as that sum.
class Cyl_sur : public Sum_spl_sur
{
public:
    static constexpr std::int32_t kDefaultFormatVersion = 21201;
    /// From it the kind has a word and a layout of its own.
    static constexpr int kOwnWordVersion = Version::kAsmHeader;

    explicit Cyl_sur(std::string word);
    ~Cyl_sur() override;
    std::string wordAt(int version) const override;

protected:
    void transferFields(AUXStream& stream) override;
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

/// A surface at a distance from another, its progenitor, over ranges of the progenitor's parameters.
class Off_spl_sur : public SplineSurfaceSubtype
{
public:
    /// From them the kind files its second reversal and its two flags.
    static constexpr int kSecondReversalVersion = 202;
    static constexpr int kFirstFlagVersion = 21500;
    static constexpr int kSecondFlagVersion = 21600;

    explicit Off_spl_sur(std::string word);
    ~Off_spl_sur() override;
    const Surface* progenitor() const { return m_progenitor.get(); }
    double distance() const { return m_distance; }
    const PvGeInterval& progenitorRange(int direction) const { return m_ranges[direction]; }

protected:
    void transferFields(AUXStream& stream) override;
    /// The progenitor's NURBS form over its ranges, its control net moved by the distance.
    std::optional<PvGeNurbSurface> makeApproximation() const override;

private:
    /// The progenitor's own ranges, or those of its NURBS form where they are not bounded.
    void completeRanges();

    std::unique_ptr<Surface> m_progenitor;
    double m_distance = 0.0;
    PvGeInterval m_ranges[2];
    bool m_reversed[2] = {false, true};
    bool m_flags[2] = {false, false};
};

/// A constraint section of a section curve: a curve, from version 21500 with the surface it lies on, the kind of
/// its constraint and the values of that kind.
class NetSkinSection
{
public:
    static constexpr std::int32_t kDefaultKind = 211;
    /// The kinds that carry a table of values; the second is written as the first before version 21500.
    static constexpr std::int32_t kTableKind = 212;
    static constexpr std::int32_t kLaterTableKind = 213;

    NetSkinSection();
    ~NetSkinSection();
    NetSkinSection(NetSkinSection&&) noexcept;
    NetSkinSection& operator=(NetSkinSection&&) noexcept;
    void transfer(AUXStream& stream);
    std::int32_t kind() const { return m_kind; }
    const Curve* curve() const { return m_curve.get(); }
    const Surface* surface() const { return m_surface.get(); }
    const std::vector<double>& table() const { return m_table; }

private:
    bool hasTable() const { return m_kind == kTableKind || m_kind == kLaterTableKind; }
    void transferTable(AUXStream& stream);
    void transferValues(AUXStream& stream);

    std::int32_t m_long = 1;
    std::unique_ptr<Curve> m_curve;
    std::unique_ptr<Surface> m_surface;
    BS2_Curve m_pcurve;
    bool m_flag = false;
    std::int32_t m_kind = kDefaultKind;
    std::int32_t m_tableCounts[2] = {0, 0};
    std::vector<double> m_table;
    double m_values[4] = {0, 0, 0, 0};
    std::int32_t m_surfaceFlag = 0;
};

/// A section curve of a net or a loft: its constraint sections and, from version 21200, its curve, B-spline curves
/// and a long. A V curve of a net files the surface it lies on in versions 20800 to 21199.
class NetSkinBaseCurve
{
public:
    explicit NetSkinBaseCurve(bool filesSurface = false);
    ~NetSkinBaseCurve();
    NetSkinBaseCurve(NetSkinBaseCurve&&) noexcept;
    NetSkinBaseCurve& operator=(NetSkinBaseCurve&&) noexcept;
    void transfer(AUXStream& stream);
    std::size_t sectionCount() const { return m_sections.size(); }
    const NetSkinSection& sectionAt(std::size_t index) const { return *m_sections[index]; }
    const Curve* curve() const { return m_curve.get(); }

private:
    bool m_filesSurface;
    std::vector<std::unique_ptr<NetSkinSection>> m_sections;
    std::unique_ptr<Curve> m_curve;
    std::int32_t m_long = -1;
    std::vector<BS3_Curve> m_splines;
    std::unique_ptr<Surface> m_surface;
};

/// A section curve with the parameter value it lies at.
struct NetSplineCurve {
    double parameter = 0.0;
    NetSkinBaseCurve curve;
};

/// A straight line swept along a helix: the line through the helix's start point along a combination of its start
/// radius, side direction and axis, over the u range, turned and raised through the helix's angles, the v range.
/// Before version 21200 it is written as the exact surface of its approximation.
class Helix_spl_line : public SplineSurfaceSubtype
{
public:
    static constexpr std::int32_t kDefaultFormatVersion = 21201;
    static constexpr std::string_view kWord = "helix_spl_line";

    explicit Helix_spl_line(std::string word);
    ~Helix_spl_line() override;
    std::string wordAt(int version) const override;
    const HelixFrame& frame() const { return m_frame; }
    /// The coefficients of the start radius, side direction and unit axis in the line's direction.
    const PvGeVector3d& lineCoefficients() const { return m_coefficients; }
    PvGeVector3d lineDirection() const;

protected:
    void transferFields(AUXStream& stream) override;
    std::optional<PvGeNurbSurface> makeApproximation() const override;

private:
    PvGeInterval m_interval;
    HelixFrame m_frame;
    PvGeVector3d m_vector{0, 0, 0};
    std::unique_ptr<Surface> m_surfaces[2];
    BS2_Curve m_pcurves[2];
    PvGeVector3d m_coefficients{0, 0, 0};
};

/// A curve in a surface's parameters as a section curve of a skin files it by its word: "pcurve", with its sense,
/// parameter-curve subtype and offsets in u and v, or "null_pcurve" for none.
class PCurveDefinition
{
public:
    void transfer(AUXStream& stream);
    /// Null for "null_pcurve", or a "ref" to a number that the file never gave.
    SUBTYPE_OBJECT* subtype() const { return m_subtype; }

private:
    bool m_null = true;
    bool m_reversed = false;
    SUBTYPE_OBJECT* m_subtype = nullptr;
    double m_offsets[2] = {0.0, 0.0};
};

/// A section curve of a skin: five numbers, the base of a net's section curves, a vector, before version 21200 the
/// surface it lies on, a number, from version 400 a law and from 600 its curve in the surface's parameters.
class SkinSurCurve
{
public:
    static constexpr int kLawVersion = 400;
    static constexpr int kParameterCurveVersion = 600;
    SkinSurCurve();
    ~SkinSurCurve();
    SkinSurCurve(SkinSurCurve&&) noexcept;
    SkinSurCurve& operator=(SkinSurCurve&&) noexcept;
    void transfer(AUXStream& stream);
    const NetSkinBaseCurve& base() const { return m_base; }
    /// In the order of their meaning; the file keeps the first last.
    double value(int which) const { return m_values[which]; }
    const LawDef& law() const { return m_law; }
    const PCurveDefinition& parameterCurve() const { return m_pcurve; }

private:
    double m_values[5] = {0, 0, 0, 0, 0};
    NetSkinBaseCurve m_base;
    PvGeVector3d m_vector{0, 0, 0};
    std::unique_ptr<Surface> m_surface;
    double m_value = 0.0;
    LawDef m_law;
    PCurveDefinition m_pcurve;
};

/// A surface skinned through section curves, with the curves of its path from version 400. It draws the
/// approximation that the file stores.
class Skin_spl_sur : public SplineSurfaceSubtype
{
public:
    /// From them the three options and the path curves are filed.
    static constexpr int kOptionsVersion = 202;
    static constexpr int kPathVersion = 400;
    enum Option { TwoPlusOneSurface = 0, ArcLength = 1, Perpendicular = 2 };

    explicit Skin_spl_sur(std::string word);
    ~Skin_spl_sur() override;
    bool option(Option which) const { return m_options[which]; }
    std::size_t sectionCount() const { return m_sections.size(); }
    const SkinSurCurve& sectionAt(std::size_t index) const { return m_sections[index]; }
    std::size_t pathCount() const { return m_paths.size(); }
    const Curve* pathAt(std::size_t index) const { return m_paths[index].get(); }

protected:
    void transferFields(AUXStream& stream) override;

private:
    bool m_options[3] = {false, false, false};
    std::vector<SkinSurCurve> m_sections;
    std::vector<std::unique_ptr<Curve>> m_paths;
};

/// A surface given by a law, with the further laws it refers to. It draws the approximation that the file stores,
/// and is written as an exact surface before version 400.
class Law_spl_sur : public SplineSurfaceSubtype
{
public:
    static constexpr int kOwnWordVersion = 400;
    /// Before it the kind files its ranges first.
    static constexpr int kRangesBefore = 500;

    explicit Law_spl_sur(std::string word);
    ~Law_spl_sur() override;
    std::string wordAt(int version) const override;
    const LawDef& law() const { return m_law; }
    std::size_t furtherLawCount() const { return m_furtherLaws.size(); }
    const LawDef& furtherLaw(std::size_t index) const { return m_furtherLaws[index]; }

protected:
    void transferFields(AUXStream& stream) override;

private:
    LawDef m_law;
    std::vector<LawDef> m_furtherLaws;
};

/// A surface drafted from an edge curve that lies on a surface: along the surface's normal and a draft direction, by
/// two factors.
class Taper_spl_sur : public SplineSurfaceSubtype
{
public:
    /// Before it the draft direction and factors are filed with the taper's own fields; from it each kind files them.
    static constexpr int kKindDraftVersion = 300;
    /// From it a curve in parameters, a number and the base fields are filed; before, ranges and a closure.
    static constexpr int kBaseFieldsVersion = 500;
    /// What a draft direction that no file gives is.
    static constexpr PvGeVector3d kDefaultDraft{0, 0, 1};

    explicit Taper_spl_sur(std::string word, bool trailingFlag = false);
    ~Taper_spl_sur() override;
    const Surface* surface() const { return m_surface.get(); }
    const Curve* edgeCurve() const { return m_edgeCurve.get(); }
    const PvGeVector3d& draftDirection() const { return m_draft; }
    double normalFactor() const { return m_normalFactor; }
    double divisor() const { return m_divisor; }

protected:
    void transferFields(AUXStream& stream) override { transferTaper(stream); }
    /// The taper's own fields, after clearing them when reading.
    void transferTaper(AUXStream& stream);
    /// The draft direction and the two factors.
    void transferDraft(AUXStream& stream);
    /// The rails at the ends of the v range, each the edge moved along the taper's direction by its v, joined by
    /// straight lines.
    std::optional<PvGeNurbSurface> makeApproximation() const override;

private:
    std::optional<PvGeNurbSurface> ruledTaper() const;

    std::unique_ptr<Surface> m_surface;
    std::unique_ptr<Curve> m_edgeCurve;
    PvGeVector3d m_draft = kDefaultDraft;
    double m_normalFactor = -1.0;
    double m_divisor = 0.0;
    BS2_Curve m_pcurve;
    double m_value = 0.0;
};

/// A taper swept from its edge, or ruled with a count of rules: a flag from version 21500 and its draft from 300.
/// Before version 201 it is written as the exact surface of the approximation the file stores.
class Swept_taper_spl_sur : public Taper_spl_sur
{
public:
    /// From them the kind has its word, and the ruled kind files its count.
    static constexpr int kOwnWordVersion = 201;
    static constexpr int kRuleCountVersion = 600;

    explicit Swept_taper_spl_sur(std::string word, bool ruled = false);
    ~Swept_taper_spl_sur() override;
    std::string wordAt(int version) const override;
    bool flag() const { return m_flag; }
    bool isRuled() const { return m_ruled; }
    std::int32_t ruleCount() const { return m_ruleCount; }

protected:
    void transferFields(AUXStream& stream) override;
    /// Only the one the file stores.
    std::optional<PvGeNurbSurface> makeApproximation() const override { return std::nullopt; }

private:
    bool m_ruled;
    bool m_flag = false;
    std::int32_t m_ruleCount = 1;
};

class Ruled_taper_spl_sur : public Swept_taper_spl_sur
{
public:
    explicit Ruled_taper_spl_sur(std::string word) : Swept_taper_spl_sur(std::move(word), true) {}
};

/// A taper along the surface's normal, "tapersur" before version 300, with a flag from it: up to version 21499 after
/// the taper's fields, from 21500 last, where the subtype's own flag takes its first place.
class Under_Taper_spl_sur : public Taper_spl_sur
{
public:
    static constexpr int kFlagVersion = 300;
    explicit Under_Taper_spl_sur(std::string word);
    ~Under_Taper_spl_sur() override;
    std::string wordAt(int version) const override;
    bool flag() const { return m_flagLast ? trailingFlag() : m_flag; }

protected:
    void transferFields(AUXStream& stream) override;

private:
    bool m_flag = false;
    bool m_subtypeFlag = false;
    /// Whether the flag was read in the last place.
    bool m_flagLast = false;
};

/// A net of U curves and V curves crossing each other, with their crossing parameters and four laws. It draws the
/// approximation that the file stores.
class Net_spl_sur : public SplineSurfaceSubtype
{
public:
    /// From it the four laws are filed, before they are null.
    static constexpr int kLawsVersion = 700;

    explicit Net_spl_sur(std::string word);
    ~Net_spl_sur() override;
    std::size_t curveCount(int direction) const { return m_curves[direction].size(); }
    const NetSplineCurve& curveAt(int direction, std::size_t index) const { return m_curves[direction][index]; }
    /// The parameters where V curve j crosses U curve i, at j times the U count plus i.
    const std::vector<std::pair<double, double>>& crossings() const { return m_crossings; }
    const LawDef& law(int which) const { return m_laws[which]; }

protected:
    void transferFields(AUXStream& stream) override;

private:
    std::vector<NetSplineCurve> m_curves[2];
    std::vector<std::pair<double, double>> m_crossings;
    std::vector<double> m_uValues;
    std::int32_t m_long = 1;
    std::vector<PvGePoint3d> m_points;
    LawDef m_laws[4];
};

/// A loft through one or two lists of section curves, each at a parameter value. It draws the approximation that
/// the file stores, and is written as an exact surface before version 21200.
class Loft_spl_sur : public SplineSurfaceSubtype
{
public:
    static constexpr std::int32_t kDefaultFormatVersion = 21201;
    /// From it the second long is filed.
    static constexpr int kSecondLongVersion = 21600;

    explicit Loft_spl_sur(std::string word);
    ~Loft_spl_sur() override;
    std::string wordAt(int version) const override;
    std::size_t sectionCount(int list) const { return m_lists[list].size(); }
    const NetSplineCurve& sectionAt(int list, std::size_t index) const { return m_lists[list][index]; }

protected:
    void transferFields(AUXStream& stream) override;

private:
    std::vector<NetSplineCurve> m_lists[2];
    PvGeInterval m_intervals[2];
    bool m_logicals[4] = {false, false, false, false};
    std::int32_t m_longs[2] = {0, 0};
};

/// A closed loft: a main section curve and its other sections, ending in a B-spline curve or a vector. It draws
/// the approximation that the file stores, and is written as an exact surface before version 21200.
class Cl_loft_spl_sur : public SplineSurfaceSubtype
{
public:
    static constexpr std::int32_t kDefaultFormatVersion = 21201;
    /// From it the kind files its first logical, a long and two more logicals.
    static constexpr int kLaterFieldsVersion = 21500;
    enum class End { Vector = 0, Spline = 1 };

    explicit Cl_loft_spl_sur(std::string word);
    ~Cl_loft_spl_sur() override;
    std::string wordAt(int version) const override;
    std::size_t sectionCount() const { return m_sections.size(); }
    End end() const { return static_cast<End>(m_end); }

protected:
    void transferFields(AUXStream& stream) override;

private:
    bool m_first = false;
    NetSkinBaseCurve m_main;
    std::vector<std::pair<NetSkinBaseCurve, double>> m_sections;
    bool m_logicals[4] = {false, false, false, false};
    std::int32_t m_long = 0;
    std::int32_t m_end = static_cast<std::int32_t>(End::Vector);
    BS3_Curve m_endSpline;
    PvGeVector3d m_endVector{0, 0, 0};
    PvGeInterval m_interval;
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
