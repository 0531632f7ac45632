// The intersection curves that nest a curve or laws of their own, and the helix.
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisHelix.h"
#include "kernel/modeler/acis/AcisLaw.h"
#include "kernel/modeler/acis/AcisSubtype.h"

#include <charconv>
#include <numbers>

namespace ACIS {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
/// The tolerance of the ranges these curves keep.
constexpr double kRangeTolerance = 1e-12;
constexpr LogicalWords kSurfaceSideWords{"surf1", "surf2"};
constexpr EnumName kExtensionNames[] = {{0, "curvature"}, {1, "tangent"}};
/// The least bytes of a law: its expression's length and a character.
constexpr std::size_t kMinLawBytes = 2;

/// A number of a helix's law: fixed, six digits after the point, whatever the locale.
std::string fixedNumber(double value)
{
    constexpr int kDigits = 6;
    char text[400];
    const std::to_chars_result end =
        std::to_chars(std::begin(text), std::end(text), value, std::chars_format::fixed, kDigits);
    return std::string(text, end.ptr);
}

std::string vectorLaw(double x, double y, double z)
{
    return "VEC(" + fixedNumber(x) + "," + fixedNumber(y) + "," + fixedNumber(z) + ")";
}

std::string vectorLaw(const PvGeVector3d& v)
{
    return vectorLaw(v.x, v.y, v.z);
}

} // namespace

Offset_int_cur::Offset_int_cur(std::string word)
    : IntCurveSubtype(std::move(word)), m_laws{std::make_unique<LawDef>(), std::make_unique<LawDef>()}
{}

Offset_int_cur::~Offset_int_cur() = default;

void Offset_int_cur::transferOwnFields(AUXStream& stream)
{
    if (stream.isReading()) {
        m_baseCurve.reset();
        m_values[0] = m_values[1] = m_oldValues[0] = m_oldValues[1] = 0.0;
        m_direction = PvGeVector3d(0, 0, 0);
        for (std::unique_ptr<LawDef>& law : m_laws)
            law = std::make_unique<LawDef>();
    }
    transferCurveDefinition(stream, m_baseCurve);
    for (double& value : m_values)
        stream.real(value);
    stream.vector(m_direction);
    stream.newLine();
    if (stream.version() >= kLawVersion) {
        for (std::unique_ptr<LawDef>& law : m_laws)
            law->transfer(stream);
        return;
    }
    for (double& value : m_oldValues)
        stream.real(value);
}

Law_int_cur::Law_int_cur(std::string word) : IntCurveSubtype(std::move(word)), m_law(std::make_unique<LawDef>()) {}

Law_int_cur::~Law_int_cur() = default;

std::size_t Law_int_cur::furtherLawCount() const
{
    return m_furtherLaws.size();
}

const LawDef& Law_int_cur::furtherLaw(std::size_t index) const
{
    return m_furtherLaws[index];
}

void Law_int_cur::transferOwnFields(AUXStream& stream)
{
    if (stream.isReading())
        m_furtherLaws.clear();
    if (stream.version() < kOwnParametersBefore) {
        stream.real(m_start);
        stream.real(m_end);
        if (stream.isReading() && m_start == m_end)
            if (const std::optional<double> whole = period())
                m_end = m_start + *whole;
        stream.newLine();
    } else if (stream.isReading()) {
        const PvGeInterval whole = range();
        m_start = whole.isBoundedBelow() ? whole.lowerBound() : 0.0;
        m_end = whole.isBoundedAbove() ? whole.upperBound() : 0.0;
    }
    m_law->transfer(stream);
    auto count = static_cast<std::int32_t>(m_furtherLaws.size());
    stream.integer(count);
    stream.newLine();
    if (stream.isReading() && count > 0) {
        static_cast<AUXStreamIn&>(stream).requireBytes(count, kMinLawBytes);
        m_furtherLaws.resize(static_cast<std::size_t>(count));
    }
    for (LawDef& law : m_furtherLaws)
        law.transfer(stream);
}

std::unique_ptr<Law_int_cur> Law_int_cur::makeFromHelix(const Helix_int_cur& helix)
{
    auto law = std::make_unique<Law_int_cur>(std::string(Helix_int_cur::kLawWord));
    const PvGeVector3d advance = helix.axis() / kTwoPi;
    const PvGeInterval angles = helix.angles();
    law->m_start = angles.isBoundedBelow() ? angles.lowerBound() : 0.0;
    law->m_end = angles.isBoundedAbove() ? angles.upperBound() : 0.0;
    const PvGeVector3d root = helix.root().asVector();
    law->m_law->setExpression("(" + vectorLaw(helix.startRadius()) + "*COS(X)+" + vectorLaw(helix.sideDirection()) +
                              "*SIN(X))*(1+X*" + fixedNumber(helix.taper() / kTwoPi) + ")+X*" + vectorLaw(advance) +
                              "+" + vectorLaw(root));
    // Files of before the save level keep the approximation whole: the helix's goes with its law.
    if (const PvGeNurbCurve3d* curve = helix.approximation())
        law->setApproximation(*curve);
    law->setUnapproximated(angles);
    return law;
}

Subset_int_cur::Subset_int_cur(std::string word) : IntCurveSubtype(std::move(word)) {}

Subset_int_cur::~Subset_int_cur() = default;

void Subset_int_cur::transferOwnFields(AUXStream& stream)
{
    if (stream.isReading())
        m_fullCurve.reset();
    stream.enumeration(m_extension, kExtensionNames);
    transferCurveDefinition(stream, m_fullCurve);
}

Off_surf_int_cur::Off_surf_int_cur(std::string word)
    : IntCurveSubtype(std::move(word)), m_ranges{PvGeInterval(kRangeTolerance), PvGeInterval(kRangeTolerance),
                                                 PvGeInterval(kRangeTolerance)}
{}

Off_surf_int_cur::~Off_surf_int_cur() = default;

void Off_surf_int_cur::transferOwnFields(AUXStream& stream)
{
    if (stream.isReading())
        m_baseCurve.reset();
    stream.interval(m_ranges[0]);
    stream.interval(m_ranges[1]);
    transferCurveDefinition(stream, m_baseCurve);
    stream.interval(m_ranges[2]);
    for (double& value : m_values)
        stream.real(value);
}

Proj_int_cur::Proj_int_cur(std::string word) : IntCurveSubtype(std::move(word)) {}

Proj_int_cur::~Proj_int_cur() = default;

PvGeInterval Proj_int_cur::oldFormatRange() const
{
    if (m_curve && m_curve->range().isBounded())
        return m_curve->range();
    const PvGeInterval own = range();
    PvGeInterval result(kRangeTolerance);
    if (own.isBoundedBelow())
        result.setLower(own.lowerBound());
    if (own.isBoundedAbove())
        result.setUpper(own.upperBound());
    return result;
}

void Proj_int_cur::transferOwnFields(AUXStream& stream)
{
    if (stream.isReading()) {
        m_curve.reset();
        m_onFirstSurface = false;
    }
    transferCurveDefinition(stream, m_curve);
    if (stream.version() < kRangeBefore) {
        // Read and dropped: a later save gives it again from the curves.
        PvGeInterval range = stream.isReading() ? PvGeInterval(kRangeTolerance) : oldFormatRange();
        stream.interval(range);
    }
    stream.logical(m_onFirstSurface, kSurfaceSideWords);
}

Helix_int_cur::Helix_int_cur(std::string word) : IntCurveSubtype(std::move(word)), m_angles(kRangeTolerance) {}

Helix_int_cur::~Helix_int_cur() = default;

std::string Helix_int_cur::wordAt(int version) const
{
    if (version < kFirstVersion)
        return std::string(kOldLawWord);
    return std::string(version >= Version::kLongSubtypeNames ? kLongWord : kShortWord);
}

void Helix_int_cur::transfer(AUXStream& stream)
{
    if (!stream.isReading() && stream.version() < kFirstVersion) {
        Law_int_cur::makeFromHelix(*this)->transfer(stream);
        return;
    }
    if (stream.isReading()) {
        clearShared();
        const Helix_int_cur fresh(word());
        m_angles = fresh.m_angles;
        m_root = fresh.m_root;
        m_startRadius = fresh.m_startRadius;
        m_sideDirection = fresh.m_sideDirection;
        m_axis = fresh.m_axis;
        m_unitAxis = fresh.m_unitAxis;
        m_taper = fresh.m_taper;
        setFormatVersion(kOwnFormatVersion);
    }
    std::int32_t formatVersion = this->formatVersion();
    if (stream.version() >= Version::kTrailingFlag)
        stream.integer(formatVersion);
    setFormatVersion(formatVersion);
    stream.interval(m_angles);
    stream.newLine();
    stream.position(m_root);
    stream.newLine();
    for (PvGeVector3d* vector : {&m_startRadius, &m_sideDirection, &m_axis}) {
        stream.vector(*vector);
        stream.newLine();
    }
    stream.real(m_taper);
    stream.newLine();
    if (stream.version() >= Version::kLongSubtypeNames) {
        stream.vector(m_unitAxis);
        stream.newLine();
        transferSupports(stream);
    } else if (stream.isReading()) {
        m_unitAxis = m_axis.isZeroLength() ? m_axis : m_axis.normal();
    }
    if (stream.isReading())
        buildApproximation();
    SUBTYPE_OBJECT::transfer(stream);
}

void Helix_int_cur::buildApproximation()
{
    const HelixFrame frame{m_root, m_startRadius, m_sideDirection, m_axis, m_taper};
    if (const std::optional<HelixStations> stations = HelixStations::of(frame, m_angles))
        setApproximation(stations->curve());
}

} // namespace ACIS
