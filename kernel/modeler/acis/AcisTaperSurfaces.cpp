// The tapers drafted from an edge on a surface, and the blends of varying radius.
#include "kernel/geometry/curves/PvGeCurve3d.h"
#include "kernel/geometry/splines/PvGeFitData.h"
#include "kernel/modeler/acis/AcisBlendSurface.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisSplineSurface.h"
#include "kernel/runtime/PvError.h"

#include <cmath>

namespace ACIS {
namespace {

constexpr double kRangeTolerance = 1e-12;
/// Below it the divisor is not divided by: the factors are taken as they stand.
constexpr double kLeastDivisor = 1e-10;
constexpr LogicalWords kConvexWords{"convex", "concave"};
constexpr LogicalWords kEnvelopeWords{"rb_envelope", "rb_snapshot"};

} // namespace

Taper_spl_sur::Taper_spl_sur(std::string word, bool trailingFlag) : SplineSurfaceSubtype(std::move(word), trailingFlag)
{}

Taper_spl_sur::~Taper_spl_sur() = default;

void Taper_spl_sur::transferDraft(AUXStream& stream)
{
    stream.vector(m_draft);
    stream.real(m_normalFactor);
    stream.real(m_divisor);
}

void Taper_spl_sur::transferTaper(AUXStream& stream)
{
    const int version = stream.version();
    if (stream.isReading()) {
        m_surface.reset();
        m_edgeCurve.reset();
        m_draft = kDefaultDraft;
        m_normalFactor = -1.0;
        m_divisor = 0.0;
        m_value = 0.0;
        m_pcurve = BS2_Curve();
        uRangeField() = PvGeInterval(kRangeTolerance);
        vRangeField() = PvGeInterval(kRangeTolerance);
        setClosureForm(0, 0);
        clearDiscontinuities();
    }
    transferSurfaceDefinition(stream, m_surface);
    stream.newLine();
    transferCurveDefinition(stream, m_edgeCurve);
    stream.newLine();
    if (version < kKindDraftVersion)
        transferDraft(stream);
    if (version >= kBaseFieldsVersion) {
        m_pcurve.transfer(stream);
        stream.real(m_value);
        stream.newLine();
        transferBase(stream);
        if (stream.isReading())
            takeSummaryRanges();
        return;
    }
    transferRanges(stream);
    std::int32_t form = closureForm(0);
    stream.integer(form);
    setClosureForm(0, form);
    stream.newLine();
    transferDiscontinuities(stream);
}

std::optional<PvGeNurbSurface> Taper_spl_sur::makeApproximation() const
{
    const PvGeInterval& along = uRange();
    const PvGeInterval& across = vRange();
    if (!m_edgeCurve || !m_surface || !along.isBounded() || !across.isBounded() ||
        !(along.upperBound() > along.lowerBound()) || !(across.upperBound() > across.lowerBound()))
        return std::nullopt;
    try {
        return ruledTaper();
    } catch (const PvError&) {
        // The geometry library refuses what damaged data makes of the edge or the surface.
        return std::nullopt;
    }
}

std::optional<PvGeNurbSurface> Taper_spl_sur::ruledTaper() const
{
    const PvGeInterval& along = uRange();
    const PvGeInterval& across = vRange();
    const std::unique_ptr<PvGeCurve3d> edge = m_edgeCurve->geCurve();
    // The surface as the library defines it: its nearest points and normals are exact there.
    const std::unique_ptr<PvGeSurface> surface = m_surface->librarySurface();
    if (!edge || !surface)
        return std::nullopt;
    PvArray<PvGePoint3d> samples;
    edge->getSamplePoints(along.lowerBound(), along.upperBound(), 0.0, samples);
    if (samples.size() < 2 || static_cast<std::int64_t>(samples.size()) * 2 > kMaxBuiltPoints)
        return std::nullopt;
    const bool divided = std::fabs(m_divisor) > kLeastDivisor;
    const double draftFactor = divided ? 1 / m_divisor : m_divisor;
    const double normalFactor = divided ? m_normalFactor / m_divisor : m_normalFactor;

    std::optional<PvGeNurbDefinition> rails[2];
    const double ends[2] = {across.lowerBound(), across.upperBound()};
    for (int side = 0; side < 2; ++side) {
        PvGeFitData fit;
        for (const PvGePoint3d& onEdge : samples) {
            const PvGePoint2d param = surface->paramOf(surface->closestPointTo(onEdge));
            const PvGeVector3d normal = surface->evaluate(param).normal;
            const PvGeVector3d direction = m_draft * draftFactor - normal * normalFactor;
            fit.points.push_back(onEdge + direction * ends[side]);
        }
        const PvGeNurbCurve3d rail(std::move(fit));
        if (rail.isEmpty())
            return std::nullopt;
        rails[side] = rail.getDefinitionData();
    }
    if (rails[0]->numControlPoints() != rails[1]->numControlPoints())
        return std::nullopt;
    PvGeNurbNet net;
    net.u = {rails[0]->degree, rails[0]->numControlPoints(), rails[0]->knots};
    net.u.knots.setRange(along.lowerBound(), along.upperBound());
    net.v = {1, 2, PvGeKnotVector{ends[0], ends[0], ends[1], ends[1]}};
    net.controlPoints.resize(static_cast<std::size_t>(net.u.count) * 2);
    for (int i = 0; i < net.u.count; ++i)
        for (int side = 0; side < 2; ++side)
            net.controlPoints[net.controlPointIndex(i, side)] = rails[side]->controlPoints[i];
    if (!net.isValid())
        return std::nullopt;
    return PvGeNurbSurface(std::move(net));
}

Swept_taper_spl_sur::Swept_taper_spl_sur(std::string word, bool ruled) : Taper_spl_sur(std::move(word)), m_ruled(ruled)
{}

Swept_taper_spl_sur::~Swept_taper_spl_sur() = default;

std::string Swept_taper_spl_sur::wordAt(int version) const
{
    if (version < kOwnWordVersion)
        return std::string(kExactWord);
    if (version >= Version::kLongSubtypeNames)
        return m_ruled ? "ruled_tpr_spl_sur" : "swept_tpr_spl_sur";
    return m_ruled ? "ruledtapersur" : "swepttapersur";
}

void Swept_taper_spl_sur::transferFields(AUXStream& stream)
{
    const int version = stream.version();
    if (!stream.isReading() && version < kOwnWordVersion) {
        writeAsExact(stream);
        return;
    }
    if (stream.isReading()) {
        m_flag = false;
        m_ruleCount = 1;
    }
    transferTaper(stream);
    if (version >= Version::kTrailingFlag)
        stream.logical(m_flag, kTrueFalseWords);
    if (version >= kKindDraftVersion)
        transferDraft(stream);
    if (m_ruled && version >= kRuleCountVersion)
        stream.integer(m_ruleCount);
}

Under_Taper_spl_sur::Under_Taper_spl_sur(std::string word) : Taper_spl_sur(std::move(word), true) {}

Under_Taper_spl_sur::~Under_Taper_spl_sur() = default;

std::string Under_Taper_spl_sur::wordAt(int version) const
{
    if (version >= Version::kLongSubtypeNames)
        return "ortho_spl_sur";
    return version >= kFlagVersion ? "orthosur" : "tapersur";
}

void Under_Taper_spl_sur::transferFields(AUXStream& stream)
{
    const int version = stream.version();
    transferTaper(stream);
    if (stream.isReading()) {
        m_flag = false;
        m_flagLast = false;
    }
    if (version < kFlagVersion)
        return;
    if (version < Version::kTrailingFlag) {
        bool flag = this->flag();
        stream.logical(flag, kTrueFalseWords);
        m_flag = flag;
        m_flagLast = false;
        return;
    }
    // From 21500 the subtype's own flag stands here, and the flag is filed last, where the base files its own.
    const bool flag = this->flag();
    stream.logical(m_subtypeFlag, kTrueFalseWords);
    if (stream.isReading()) {
        m_flagLast = true;
    } else {
        setTrailingFlag(flag);
    }
}

Var_blend_spl_sur::Var_blend_spl_sur(std::string word) : Blend_spl_sur(std::move(word)), m_interval(kRangeTolerance) {}

Var_blend_spl_sur::~Var_blend_spl_sur() = default;

void Var_blend_spl_sur::transferFields(AUXStream& stream)
{
    const int version = stream.version();
    Blend_spl_sur::transferFields(stream);
    transferCurveDefinition(stream, m_curve);
    stream.newLine();
    stream.logical(m_convex, kConvexWords);
    stream.newLine();
    if (version >= kEnvelopeVersion) {
        stream.logical(m_envelope, kEnvelopeWords);
        stream.newLine();
    } else if (stream.isReading()) {
        m_envelope = true;
    }
    if (version >= Version::kLongSubtypeNames) {
        stream.interval(m_interval);
        for (BS2_Curve& pcurve : m_pcurves)
            pcurve.transfer(stream);
    }
}

} // namespace ACIS
