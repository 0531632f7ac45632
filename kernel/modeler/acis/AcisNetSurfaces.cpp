#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisSplineSurface.h"

#include <algorithm>

namespace ACIS {
namespace {

/// The tolerance of the ranges that the kinds file.
constexpr double kRangeTolerance = 1e-12;
/// The least bytes of any item of a list: a token and a blank.
constexpr std::size_t kMinItemBytes = 2;
/// The versions from which a constraint section files its long, surface and logical, and its kind and values.
constexpr int kSectionSurfaceVersion = 21500;
constexpr int kSectionKindVersion = Version::kLongSubtypeNames;
/// The versions in which a V curve of a net files its surface.
constexpr int kFirstSurfaceVersion = Version::kAsmHeader;

/// A count of a list filed before its items; when reading, checked against the bytes left for items of the size.
std::size_t transferCount(AUXStream& stream, std::size_t count, std::size_t itemBytes = kMinItemBytes)
{
    auto filed = static_cast<std::int32_t>(count);
    stream.integer(filed);
    if (stream.isReading())
        static_cast<AUXStreamIn&>(stream).requireBytes(filed, itemBytes);
    return static_cast<std::size_t>(filed);
}

/// A list of items filed after their count, each as it files itself.
template <class Item, class Transfer>
void transferList(AUXStream& stream, std::vector<Item>& items, Transfer transferItem)
{
    const std::size_t count = transferCount(stream, items.size());
    if (stream.isReading()) {
        items.clear();
        items.resize(count);
    }
    for (Item& item : items)
        transferItem(item);
}

void transferNetCurve(AUXStream& stream, NetSplineCurve& curve)
{
    stream.real(curve.parameter);
    curve.curve.transfer(stream);
}

} // namespace

// ---- Constraint sections and section curves ----

NetSkinSection::NetSkinSection() = default;
NetSkinSection::~NetSkinSection() = default;
NetSkinSection::NetSkinSection(NetSkinSection&&) noexcept = default;
NetSkinSection& NetSkinSection::operator=(NetSkinSection&&) noexcept = default;

void NetSkinSection::transfer(AUXStream& stream)
{
    const int version = stream.version();
    if (stream.isReading())
        *this = NetSkinSection();
    if (version >= kSectionSurfaceVersion)
        stream.integer(m_long);
    transferCurveDefinition(stream, m_curve);
    if (version >= kSectionSurfaceVersion) {
        transferSurfaceDefinition(stream, m_surface);
        m_pcurve.transfer(stream);
        stream.logical(m_flag, kTrueFalseWords);
    }
    if (version >= kSectionKindVersion) {
        std::int32_t kind = m_kind;
        if (!stream.isReading() && version < kSectionSurfaceVersion && kind == kLaterTableKind)
            kind = kTableKind;
        stream.integer(kind);
        m_kind = kind;
        if (hasTable())
            transferTable(stream);
        else
            transferValues(stream);
        if (version < kSectionSurfaceVersion) {
            stream.integer(m_surfaceFlag);
        } else {
            bool onSurface = m_surfaceFlag == 1;
            stream.logical(onSurface, kTrueFalseWords);
            m_surfaceFlag = onSurface ? 1 : 0;
        }
        if (version < kSectionSurfaceVersion && m_surfaceFlag != 0) {
            transferSurfaceDefinition(stream, m_surface);
            m_pcurve.transfer(stream);
        }
    }
    if (stream.isReading() && !m_surface)
        m_surface = std::make_unique<NullSurface>(stream.file());
}

void NetSkinSection::transferTable(AUXStream& stream)
{
    for (std::int32_t& count : m_tableCounts)
        stream.integer(count);
    if (stream.isReading()) {
        const auto [a, b] = m_tableCounts;
        if (a < 0 || b < 0)
            fail(ErrorCode::Malformed);
        // At most 2^31 times 2^31 + 2, well within 64 bits.
        const std::int64_t count = 2 * (std::int64_t{b} + 2) * a;
        static_cast<AUXStreamIn&>(stream).requireBytes(count, kMinItemBytes);
        m_table.assign(static_cast<std::size_t>(count), 0.0);
    }
    for (double& value : m_table)
        stream.real(value);
}

void NetSkinSection::transferValues(AUXStream& stream)
{
    stream.real(m_values[0]);
    stream.real(m_values[1]);
    // The curve's range, as its length and lower bound; what the file gives is not kept.
    const PvGeInterval range = m_curve ? m_curve->range() : PvGeInterval(kRangeTolerance);
    double length = range.isBounded() ? range.upperBound() - range.lowerBound() : -1.0;
    double lower = range.isBoundedBelow() ? range.lowerBound() : 0.0;
    stream.real(length);
    stream.real(lower);
    stream.real(m_values[2]);
    stream.real(m_values[3]);
    if (stream.isReading() && m_curve && !m_curve->range().isBounded())
        m_curve->setRange(PvGeInterval(m_values[2], m_values[3], kRangeTolerance));
}

NetSkinBaseCurve::NetSkinBaseCurve(bool filesSurface) : m_filesSurface(filesSurface) {}
NetSkinBaseCurve::~NetSkinBaseCurve() = default;
NetSkinBaseCurve::NetSkinBaseCurve(NetSkinBaseCurve&&) noexcept = default;
NetSkinBaseCurve& NetSkinBaseCurve::operator=(NetSkinBaseCurve&&) noexcept = default;

void NetSkinBaseCurve::transfer(AUXStream& stream)
{
    const int version = stream.version();
    if (stream.isReading()) {
        m_sections.clear();
        m_splines.clear();
        m_curve.reset();
        m_surface.reset();
        m_long = -1;
    }
    if (version >= Version::kLongSubtypeNames) {
        const std::size_t count = transferCount(stream, m_sections.size());
        if (stream.isReading())
            m_sections.resize(count);
        for (std::unique_ptr<NetSkinSection>& section : m_sections) {
            if (!section)
                section = std::make_unique<NetSkinSection>();
            section->transfer(stream);
        }
        transferCurveDefinition(stream, m_curve);
        transferList(stream, m_splines, [&](BS3_Curve& spline) { spline.transfer(stream); });
        if (version >= kSectionSurfaceVersion)
            stream.integer(m_long);
    } else {
        // Before version 21200 one section alone.
        if (stream.isReading())
            m_sections.push_back(std::make_unique<NetSkinSection>());
        if (!m_sections.empty())
            m_sections.front()->transfer(stream);
    }
    stream.newLine();
    if (m_filesSurface && version >= kFirstSurfaceVersion && version < Version::kLongSubtypeNames)
        transferSurfaceDefinition(stream, m_surface);
    if (stream.isReading()) {
        if (!m_curve)
            m_curve = std::make_unique<NullCurve>(stream.file());
        if (!m_surface)
            m_surface = std::make_unique<NullSurface>(stream.file());
    }
}

// ---- Net ----

Net_spl_sur::Net_spl_sur(std::string word) : SplineSurfaceSubtype(std::move(word), true) {}

Net_spl_sur::~Net_spl_sur() = default;

void Net_spl_sur::transferFields(AUXStream& stream)
{
    const int version = stream.version();
    for (int direction = 0; direction < 2; ++direction) {
        std::vector<NetSplineCurve>& curves = m_curves[direction];
        const std::size_t count = transferCount(stream, curves.size());
        stream.newLine();
        if (stream.isReading()) {
            curves.clear();
            curves.reserve(count);
            // Only V curves file their surface.
            for (std::size_t i = 0; i < count; ++i)
                curves.push_back(NetSplineCurve{0.0, NetSkinBaseCurve(direction == 1)});
        }
        for (NetSplineCurve& curve : curves)
            transferNetCurve(stream, curve);
        stream.newLine();
    }
    const std::size_t uCount = m_curves[0].size();
    const std::size_t crossings = uCount * m_curves[1].size();
    if (stream.isReading()) {
        // Each count is bounded by the bytes left, so their product fits.
        static_cast<AUXStreamIn&>(stream).requireBytes(static_cast<std::int64_t>(crossings), 2 * kMinItemBytes);
        m_crossings.assign(crossings, {0.0, 0.0});
    }
    for (std::size_t i = 0; i < m_crossings.size(); ++i) {
        // The second member first.
        stream.real(m_crossings[i].second);
        stream.real(m_crossings[i].first);
        if ((i + 1) % uCount == 0)
            stream.newLine();
    }
    if (version >= Version::kLongSubtypeNames) {
        if (stream.isReading()) {
            static_cast<AUXStreamIn&>(stream).requireBytes(static_cast<std::int64_t>(crossings), 3 * kMinItemBytes);
            m_uValues.assign(2 * uCount, -1.0);
            m_points.assign(crossings, PvGePoint3d());
        }
        for (double& value : m_uValues)
            stream.real(value);
        stream.integer(m_long);
        for (PvGePoint3d& point : m_points)
            stream.position(point);
    } else if (stream.isReading()) {
        m_uValues.assign(2 * uCount, -1.0);
        m_long = 1;
        m_points.assign(crossings, PvGePoint3d());
    }
    if (version >= kLawsVersion) {
        stream.newLine();
        for (LawDef& law : m_laws)
            law.transfer(stream);
    } else if (stream.isReading()) {
        for (LawDef& law : m_laws)
            law.setExpression(std::string(LawDef::kNullLaw));
    }
    transferBase(stream);
}

// ---- Loft ----

Loft_spl_sur::Loft_spl_sur(std::string word) : SplineSurfaceSubtype(std::move(word), true, kDefaultFormatVersion)
{
    for (PvGeInterval& interval : m_intervals)
        interval = PvGeInterval(kRangeTolerance);
}

Loft_spl_sur::~Loft_spl_sur() = default;

std::string Loft_spl_sur::wordAt(int version) const
{
    return version >= Version::kLongSubtypeNames ? word() : std::string(kExactWord);
}

void Loft_spl_sur::transferFields(AUXStream& stream)
{
    const int version = stream.version();
    if (!stream.isReading() && version < Version::kLongSubtypeNames) {
        writeAsExact(stream);
        return;
    }
    if (stream.isReading())
        m_longs[1] = 0;
    for (std::vector<NetSplineCurve>& list : m_lists)
        transferList(stream, list, [&](NetSplineCurve& curve) { transferNetCurve(stream, curve); });
    for (PvGeInterval& interval : m_intervals)
        stream.interval(interval);
    for (bool& logical : m_logicals)
        stream.logical(logical, kTrueFalseWords);
    stream.integer(m_longs[0]);
    if (version >= kSecondLongVersion)
        stream.integer(m_longs[1]);
    transferBase(stream);
}

// ---- Closed loft ----

Cl_loft_spl_sur::Cl_loft_spl_sur(std::string word)
    : SplineSurfaceSubtype(std::move(word), false, kDefaultFormatVersion), m_interval(kRangeTolerance)
{}

Cl_loft_spl_sur::~Cl_loft_spl_sur() = default;

std::string Cl_loft_spl_sur::wordAt(int version) const
{
    return version >= Version::kLongSubtypeNames ? word() : std::string(kExactWord);
}

void Cl_loft_spl_sur::transferFields(AUXStream& stream)
{
    const int version = stream.version();
    if (!stream.isReading() && version < Version::kLongSubtypeNames) {
        writeAsExact(stream);
        return;
    }
    if (stream.isReading()) {
        m_endVector = PvGeVector3d(0, 0, 0);
        m_first = false;
        std::fill(std::begin(m_logicals), std::end(m_logicals), false);
        m_long = 0;
    }
    transferBase(stream);
    if (version >= kLaterFieldsVersion)
        stream.logical(m_first, kTrueFalseWords);
    m_main.transfer(stream);
    transferList(stream, m_sections, [&](std::pair<NetSkinBaseCurve, double>& section) {
        section.first.transfer(stream);
        stream.real(section.second);
    });
    stream.logical(m_logicals[0], kTrueFalseWords);
    stream.logical(m_logicals[1], kTrueFalseWords);
    if (version >= kLaterFieldsVersion) {
        stream.integer(m_long);
        stream.logical(m_logicals[2], kTrueFalseWords);
        stream.logical(m_logicals[3], kTrueFalseWords);
    }
    stream.integer(m_end);
    switch (m_end) {
    case static_cast<std::int32_t>(End::Spline): m_endSpline.transfer(stream); break;
    case static_cast<std::int32_t>(End::Vector): stream.vector(m_endVector); break;
    default: fail(ErrorCode::Invalid);
    }
    stream.interval(m_interval);
}

// ---- Helix line ----

Helix_spl_line::Helix_spl_line(std::string word)
    : SplineSurfaceSubtype(std::move(word), false, kDefaultFormatVersion),
      m_interval(kRangeTolerance), m_frame{PvGePoint3d(), PvGeVector3d(0, 0, 0), PvGeVector3d(0, 0, 0),
                                           PvGeVector3d(0, 0, 0), 0.0}
{}

Helix_spl_line::~Helix_spl_line() = default;

std::string Helix_spl_line::wordAt(int version) const
{
    return std::string(version >= Version::kLongSubtypeNames ? kWord : kExactWord);
}

PvGeVector3d Helix_spl_line::lineDirection() const
{
    const PvGeVector3d unitAxis = m_frame.axis.isZeroLength() ? m_frame.axis : m_frame.axis.normal();
    return m_frame.startRadius * m_coefficients.x + m_frame.sideDirection * m_coefficients.y +
           unitAxis * m_coefficients.z;
}

void Helix_spl_line::transferFields(AUXStream& stream)
{
    if (!stream.isReading() && stream.version() < Version::kLongSubtypeNames) {
        writeAsExact(stream);
        return;
    }
    for (PvGeInterval* range : {&uRangeField(), &vRangeField(), &m_interval}) {
        stream.interval(*range);
        stream.newLine();
    }
    stream.position(m_frame.root);
    stream.newLine();
    for (PvGeVector3d* vector : {&m_frame.startRadius, &m_frame.sideDirection, &m_frame.axis}) {
        stream.vector(*vector);
        stream.newLine();
    }
    stream.real(m_frame.taper);
    stream.newLine();
    stream.vector(m_vector);
    stream.newLine();
    transferSupports(stream, m_surfaces, m_pcurves);
    stream.vector(m_coefficients);
}

std::optional<PvGeNurbSurface> Helix_spl_line::makeApproximation() const
{
    const PvGeInterval& along = uRange();
    const std::optional<HelixStations> stations = HelixStations::of(m_frame, vRange());
    if (!stations || !along.isBounded() || !(along.upperBound() > along.lowerBound()))
        return std::nullopt;
    constexpr int kLinePoints = 2;
    if (static_cast<std::int64_t>(kLinePoints) * stations->count() > kMaxBuiltPoints)
        return std::nullopt;
    // The profile: the line through the start point, as a straight B-spline over the u range.
    const PvGePoint3d start = m_frame.root + m_frame.startRadius;
    const PvGeVector3d direction = lineDirection();
    const PvGePoint3d ends[kLinePoints] = {start + direction * along.lowerBound(),
                                           start + direction * along.upperBound()};
    PvGeNurbNet net;
    net.u = {1, kLinePoints,
             PvGeKnotVector{along.lowerBound(), along.lowerBound(), along.upperBound(), along.upperBound()}};
    net.v = {HelixStations::kDegree, stations->count(), stations->knots()};
    net.controlPoints.resize(static_cast<std::size_t>(kLinePoints) * stations->count());
    for (int k = 0; k < kLinePoints; ++k)
        for (int i = 0; i < stations->count(); ++i)
            net.controlPoints[net.controlPointIndex(k, i)] = stations->place(ends[k], i);
    if (!net.isValid())
        return std::nullopt;
    return PvGeNurbSurface(std::move(net));
}

// ---- Skin ----

namespace {

constexpr LogicalWords kTwoPlusOneWords{"TRUE", "FALSE"};
constexpr LogicalWords kArcLengthWords{"ARC", "ISO"};
constexpr LogicalWords kPerpendicularWords{"PERPENDICULAR", "SKIN"};
constexpr std::string_view kParameterCurveWord = "pcurve";
constexpr std::string_view kNullParameterCurveWord = "null_pcurve";
/// The file keeps a section's first number last.
constexpr int kFiledValueOrder[] = {1, 2, 3, 4, 0};

} // namespace

void PCurveDefinition::transfer(AUXStream& stream)
{
    std::string word{m_null ? kNullParameterCurveWord : kParameterCurveWord};
    stream.keyword(word);
    if (stream.isReading()) {
        if (equalsNoCase(word, kNullParameterCurveWord)) {
            *this = PCurveDefinition();
            return;
        }
        if (!equalsNoCase(word, kParameterCurveWord))
            fail(ErrorCode::Invalid);
        m_null = false;
    } else if (m_null) {
        return;
    }
    stream.logical(m_reversed, kSenseWords);
    transferSubtypeOf(stream, m_subtype, SubtypeFamily::ParameterCurve);
    for (double& offset : m_offsets)
        stream.real(offset);
}

SkinSurCurve::SkinSurCurve() = default;
SkinSurCurve::~SkinSurCurve() = default;
SkinSurCurve::SkinSurCurve(SkinSurCurve&&) noexcept = default;
SkinSurCurve& SkinSurCurve::operator=(SkinSurCurve&&) noexcept = default;

void SkinSurCurve::transfer(AUXStream& stream)
{
    const int version = stream.version();
    for (const int which : kFiledValueOrder)
        stream.real(m_values[which]);
    m_base.transfer(stream);
    stream.vector(m_vector);
    if (version < Version::kLongSubtypeNames) {
        if (!stream.isReading() && !m_surface)
            m_surface = std::make_unique<NullSurface>(stream.file());
        transferSurfaceDefinition(stream, m_surface);
    } else if (stream.isReading()) {
        m_surface = std::make_unique<NullSurface>(stream.file());
    }
    stream.real(m_value);
    if (version >= kLawVersion)
        m_law.transfer(stream);
    else if (stream.isReading())
        m_law = LawDef();
    if (version >= kParameterCurveVersion) {
        m_pcurve.transfer(stream);
        stream.newLine();
    } else if (stream.isReading()) {
        m_pcurve = PCurveDefinition();
    }
}

Skin_spl_sur::Skin_spl_sur(std::string word) : SplineSurfaceSubtype(std::move(word), true) {}

Skin_spl_sur::~Skin_spl_sur() = default;

void Skin_spl_sur::transferFields(AUXStream& stream)
{
    const int version = stream.version();
    if (stream.isReading()) {
        std::fill(std::begin(m_options), std::end(m_options), false);
        m_paths.clear();
    }
    if (version >= kOptionsVersion) {
        stream.logical(m_options[TwoPlusOneSurface], kTwoPlusOneWords);
        stream.logical(m_options[ArcLength], kArcLengthWords);
        stream.logical(m_options[Perpendicular], kPerpendicularWords);
    }
    transferList(stream, m_sections, [&](SkinSurCurve& section) { section.transfer(stream); });
    stream.newLine();
    if (version >= kPathVersion) {
        const std::size_t count = transferCount(stream, m_paths.size());
        stream.newLine();
        if (stream.isReading())
            m_paths.resize(count);
        for (std::unique_ptr<Curve>& path : m_paths) {
            transferCurveDefinition(stream, path);
            stream.newLine();
        }
    }
    transferBase(stream);
}

// ---- Law ----

Law_spl_sur::Law_spl_sur(std::string word) : SplineSurfaceSubtype(std::move(word), true) {}

Law_spl_sur::~Law_spl_sur() = default;

std::string Law_spl_sur::wordAt(int version) const
{
    return version >= kOwnWordVersion ? std::string("lawsur") : std::string(kExactWord);
}

void Law_spl_sur::transferFields(AUXStream& stream)
{
    const int version = stream.version();
    if (!stream.isReading() && version < kOwnWordVersion) {
        writeAsExact(stream);
        return;
    }
    if (version < kRangesBefore) {
        for (PvGeInterval* range : {&uRangeField(), &vRangeField()}) {
            double lower = range->isBoundedBelow() ? range->lowerBound() : 0.0;
            double upper = range->isBoundedAbove() ? range->upperBound() : 0.0;
            stream.real(lower);
            stream.real(upper);
            if (stream.isReading())
                *range = PvGeInterval(lower, upper, kRangeTolerance);
        }
        stream.newLine();
    }
    m_law.transfer(stream);
    transferList(stream, m_furtherLaws, [&](LawDef& law) { law.transfer(stream); });
    stream.newLine();
    // The ranges filed first hold over those of the approximation.
    const PvGeInterval ranges[2] = {uRange(), vRange()};
    transferBase(stream);
    if (stream.isReading() && version < kRangesBefore) {
        uRangeField() = ranges[0];
        vRangeField() = ranges[1];
    }
}

} // namespace ACIS
