#include "kernel/modeler/acis/AcisBlendSurface.h"

#include "kernel/geometry/surfaces/PvGeExternalBoundedSurface.h"
#include "kernel/modeler/acis/AcisSurfaceAdaptor.h"

#include "kernel/geometry/splines/PvGeBlendSurfaces.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ACIS {
namespace {

constexpr double kRangeTolerance = 1e-12;
/// From it supports file two more parameter curves and a flag, under their long words.
constexpr int kSupportLongVersion = Version::kLongSubtypeNames;

struct SupportWords {
    BlendSupport::Kind kind;
    std::string_view shortWord;
    std::string_view longWord;
};
constexpr SupportWords kSupportWords[] = {
    {BlendSupport::Kind::Surface, "blendsupsur", "blend_support_surface"},
    {BlendSupport::Kind::Curve, "blendsupcur", "blend_support_curve"},
    {BlendSupport::Kind::ZeroCurve, "blendsupzro", "blend_support_zero_curve"},
    {BlendSupport::Kind::CosineCurve, "blendsupcos", "blend_support_cos_curve"},
    {BlendSupport::Kind::PointCurve, "blendsuppnt", "blend_support_point_curve"},
};

constexpr LogicalWords kCalibratedWords{"calibrated", "uncalibrated"};
constexpr LogicalWords kSideWords{"left", "right"};
constexpr LogicalWords kRadiusFlagWords{"radius", "no_radius"};

/// The words of the forms; the rounded chamfer has two, and each form reads by its number too.
constexpr EnumName kCrossSectionForms[] = {
    {0, "circular"},    {1, "thumbweights"},
    {2, "rot_ellipse"}, {3, "rounded_chamfer"},
    {3, "rnd_chamfer"}, {4, "g2_continuous"},
    {5, "chamfer"},     {0, "0"},
    {1, "1"},           {2, "2"},
    {3, "3"},           {4, "4"},
    {5, "5"},
};
/// The word of a single radius is written for 0; the numbers up to 3 are kept as they read.
constexpr EnumName kRadiusCountNames[] = {
    {-1, "no_radius"}, {0, "single_radius"}, {0, "one_radius"}, {1, "two_radii"}, {0, "0"}, {1, "1"}, {2, "2"},
    {3, "3"},
};

/// A radius function with two numbers at its ends.
class Var_rad_two_ends : public Var_Radius
{
public:
    std::string_view word() const override { return "two_ends"; }
    void transfer(AUXStream& stream) override
    {
        transferBase(stream);
        stream.real(m_ends[0]);
        stream.real(m_ends[1]);
    }

private:
    double m_ends[2] = {0.0, 0.0};
};

/// A radius function of a rotated ellipse: six numbers and a side, without the base fields.
class Var_rad_rot_ellipse : public Var_Radius
{
public:
    std::string_view word() const override { return "elliptical"; }
    void transfer(AUXStream& stream) override
    {
        for (double& value : m_values)
            stream.real(value);
        stream.logical(m_left, kSideWords);
    }

private:
    double m_values[6] = {0, 0, 0, 0, 0, 0};
    bool m_left = true;
};

/// A radius function of a fixed width.
class Var_rad_fixed_width : public Var_Radius
{
public:
    std::string_view word() const override { return "fixed_width"; }
    void transfer(AUXStream& stream) override
    {
        transferBase(stream);
        stream.real(m_width);
    }

private:
    double m_width = 0.0;
};

/// A radius function given by a curve in its parameters.
class Var_rad_functional : public Var_Radius
{
public:
    std::string_view word() const override { return "functional"; }
    void transfer(AUXStream& stream) override
    {
        transferBase(stream);
        m_curve.transfer(stream);
    }

private:
    BS2_Curve m_curve;
};

template <class Radius>
std::unique_ptr<Var_Radius> makeRadius()
{
    return std::make_unique<Radius>();
}

struct RadiusWord {
    std::string_view word;
    std::unique_ptr<Var_Radius> (*make)();
};
constexpr RadiusWord kRadiusWords[] = {
    {"var_radius", makeRadius<Var_Radius>},          {"two_ends", makeRadius<Var_rad_two_ends>},
    {"elliptical", makeRadius<Var_rad_rot_ellipse>}, {"fixed_width", makeRadius<Var_rad_fixed_width>},
    {"functional", makeRadius<Var_rad_functional>},
};

bool isBounded(const PvGeInterval& range)
{
    return range.isBoundedBelow() && range.isBoundedAbove();
}

} // namespace

// ---- Supports ----

BlendSupport::BlendSupport(Kind kind) : m_kind(kind) {}
BlendSupport::~BlendSupport() = default;

std::string_view BlendSupport::word(int version) const
{
    const SupportWords& words = kSupportWords[static_cast<int>(m_kind)];
    return version >= kSupportLongVersion ? words.longWord : words.shortWord;
}

void BlendSupport::transfer(AUXStream& stream)
{
    transferSurfaceDefinition(stream, m_surface);
    transferCurveDefinition(stream, m_curve);
    m_pcurves[0].transfer(stream);
    stream.position(m_point);
    if (stream.version() >= kSupportLongVersion) {
        m_pcurves[1].transfer(stream);
        stream.integer(m_flag);
        m_pcurves[2].transfer(stream);
    } else if (stream.isReading()) {
        m_flag = 0;
    }
}

void transferBlendSupport(AUXStream& stream, std::unique_ptr<BlendSupport>& support)
{
    std::string word{support ? support->word(stream.version()) : std::string_view{}};
    stream.string(word);
    if (stream.isReading()) {
        const auto known = std::ranges::find_if(kSupportWords, [&](const SupportWords& words) {
            return words.shortWord == word || words.longWord == word;
        });
        if (known == std::end(kSupportWords))
            fail(ErrorCode::Invalid);
        support = std::make_unique<BlendSupport>(known->kind);
    } else if (!support) {
        fail(ErrorCode::Invalid);
    }
    support->transfer(stream);
}

// ---- Radii and cross-sections ----

Var_Radius::~Var_Radius() = default;

void Var_Radius::transfer(AUXStream& stream)
{
    transferBase(stream);
}

void Var_Radius::transferBase(AUXStream& stream)
{
    stream.logical(m_calibrated, kCalibratedWords);
    stream.real(m_values[0]);
    stream.real(m_values[1]);
}

void transferBlendRadius(AUXStream& stream, std::unique_ptr<Var_Radius>& radius)
{
    std::string word{radius ? radius->word() : std::string_view{}};
    stream.keyword(word);
    if (stream.isReading()) {
        const auto known = std::ranges::find_if(
            kRadiusWords, [&](const RadiusWord& candidate) { return equalsNoCase(candidate.word, word); });
        if (known == std::end(kRadiusWords))
            fail(ErrorCode::Invalid);
        radius = known->make();
    } else if (!radius) {
        fail(ErrorCode::Invalid);
    }
    radius->transfer(stream);
}

Var_Cross_Section::Var_Cross_Section() = default;
Var_Cross_Section::~Var_Cross_Section() = default;

void Var_Cross_Section::transfer(AUXStream& stream)
{
    stream.enumeration(m_form, kCrossSectionForms);
    switch (form()) {
    case Form::Circular: break;
    case Form::Thumbweights:
        stream.real(m_thumbWeights[0]);
        stream.real(m_thumbWeights[1]);
        break;
    case Form::RoundedChamfer:
        stream.logical(m_hasRadius, kRadiusFlagWords);
        if (m_hasRadius)
            transferBlendRadius(stream, m_radius);
        break;
    default:
        // The other forms file nothing of their own, and are not written.
        if (!stream.isReading())
            fail(ErrorCode::Malformed);
        break;
    }
}

// ---- Blend ----

Blend_spl_sur::Blend_spl_sur(std::string word)
    : SplineSurfaceSubtype(std::move(word)), m_intervals{PvGeInterval(kRangeTolerance), PvGeInterval(kRangeTolerance)}
{}

Blend_spl_sur::~Blend_spl_sur() = default;

void Blend_spl_sur::transferFields(AUXStream& stream)
{
    const int version = stream.version();
    const bool reading = stream.isReading();
    if (reading) {
        std::fill(std::begin(m_trailingLongs), std::end(m_trailingLongs), 0);
        m_flag = false;
    }
    for (std::unique_ptr<BlendSupport>& support : m_supports) {
        transferBlendSupport(stream, support);
        stream.newLine();
    }
    transferCurveDefinition(stream, m_spine);
    stream.real(m_offsets[0]);
    stream.real(m_offsets[1]);
    stream.newLine();
    if (reading)
        for (int which = 0; which < 2; ++which)
            m_supports[which]->setDistance(std::fabs(m_offsets[which]));
    stream.enumeration(m_radiusCount, kRadiusCountNames);
    if (m_radiusCount != static_cast<int>(RadiusCount::None)) {
        transferBlendRadius(stream, m_radii[0]);
        if (m_radiusCount == static_cast<int>(RadiusCount::Two))
            transferBlendRadius(stream, m_radii[1]);
        m_crossSection.transfer(stream);
    }
    stream.newLine();
    if (version < kBaseFieldsVersion) {
        if (!reading && version <= kCompletedRangesVersion)
            completeRanges();
        stream.interval(uRangeField());
        stream.interval(m_intervals[0]);
        stream.interval(vRangeField());
        stream.integer(m_closed[0]);
        stream.integer(m_closed[1]);
        stream.newLine();
    } else {
        stream.interval(m_intervals[0]);
    }
    if (version >= kSecondIntervalVersion) {
        stream.interval(m_intervals[1]);
        stream.newLine();
        stream.integer(m_longs[0]);
        stream.real(m_values[0]);
        stream.real(m_values[1]);
        stream.newLine();
        stream.integer(m_longs[1]);
        stream.newLine();
    }
    if (version >= kBaseFieldsVersion) {
        transferBase(stream);
        if (reading) {
            takeSummaryRanges();
            for (int direction = 0; direction < 2; ++direction) {
                // Closed or periodic.
                m_closed[direction] = closureForm(direction) != 0 ? 1 : 0;
            }
        }
    }
    if (version >= Version::kTrailingFlag)
        stream.logical(m_flag, kTrueFalseWords);
    if (version >= Version::kLongSubtypeNames)
        for (std::int32_t& value : m_trailingLongs)
            stream.integer(value);
}

void Blend_spl_sur::completeRanges()
{
    PvGeInterval& second = m_intervals[1];
    PvGeInterval& v = vRangeField();
    if (!isBounded(second)) {
        if (isBounded(v)) {
            second = v;
        } else if (m_spine) {
            if (isBounded(m_spine->range())) {
                v = second = m_spine->range();
            } else if (const std::unique_ptr<PvGeCurve3d> curve = m_spine->geCurve()) {
                const PvGeInterval whole = curve->getInterval();
                if (isBounded(whole))
                    v = second = PvGeInterval(whole.lowerBound(), whole.upperBound(), kRangeTolerance);
            }
        }
    }
    if (!isBounded(v))
        v = second;
    PvGeInterval& u = uRangeField();
    if (!isBounded(u)) {
        u = m_intervals[0];
        if (!isBounded(m_intervals[0]))
            m_intervals[0] = u;
    }
}

std::optional<PvGeNurbSurface> Blend_spl_sur::makeApproximation() const
{
    if (!m_spine || !m_supports[0] || !m_supports[1])
        return std::nullopt;
    // The spine over the blend's second interval where that is bounded, else over its v range; an ellipse over a
    // turn within them.
    const PvGeInterval& governing = isBounded(m_intervals[1]) ? m_intervals[1] : vRange();
    PvGeInterval range = m_spine->range();
    if (dynamic_cast<const Ellipse*>(m_spine.get()))
        range = PvGeInterval(0, 2 * std::numbers::pi, kRangeTolerance);
    if (governing.isBoundedBelow())
        range.setLower(governing.lowerBound());
    if (governing.isBoundedAbove())
        range.setUpper(governing.upperBound());
    if (!isBounded(range) || !(range.upperBound() > range.lowerBound()))
        return std::nullopt;
    const std::unique_ptr<PvGeCurve3d> spine = m_spine->geCurve(range);
    const Surface* surfaces[2] = {m_supports[0]->surface(), m_supports[1]->surface()};
    if (!spine || !surfaces[0] || !surfaces[1] || !(m_supports[0]->distance() > 0))
        return std::nullopt;
    // The fit only projects onto its supports, each as it finds its own nearest points.
    const PvGeExternalBoundedSurface a(blendSupportExternalImpl(*m_supports[0]), blendSupportExternalImpl::kKind);
    const PvGeExternalBoundedSurface b(blendSupportExternalImpl(*m_supports[1]), blendSupportExternalImpl::kKind);
    return rollingBallBlendSurface(*spine, a, b, m_supports[0]->distance());
}

} // namespace ACIS
