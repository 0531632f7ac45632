#include "kernel/gs/vectorizer/PvGsViewVectorizer.h"

#include "kernel/gs/PvGsDevice.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Fact = PvGiViewDependency;
using Flag = PvGiVectorizerFlag;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr PvGeTolerance kFacingTolerance{1e-8};
/// A linetype that is ByBlock or ByLayer names another, which names no further one in any sound drawing.
constexpr int kMostLinetypeRedirections = 4;
/// A block whose axes differ in length by less than this share of the longest stretches its space alike every way.
constexpr double kUnequalStretch = 1e-9;

/// How much a block stretches the lines of its own plane, where nearly all that is dashed lies: the larger of its x and
/// y scales. A reference's z scale, which a file that gives only the other two leaves at 1, stretches none of them.
double planeScale(const PvGeMatrix3d& toWorld)
{
    const PvGeScale3d lengths = toWorld.axisLengths();
    const double inPlane = std::max(lengths.sx, lengths.sy);
    return inPlane > 0 ? inPlane : lengths.sz;
}

/// Whether a block stretches its lines more along some directions than along others: its axes scaled apart, z too, or
/// skewed. One scale for the dashes of every direction is then wrong for all but some: for a line along z or slanting
/// from the plane, where the block's z scale differs from the other two, or across its plane where those differ.
bool stretchesUnequally(const PvGeMatrix3d& toWorld)
{
    const PvGeVector3d axes[] = {toWorld.getCsXAxis(), toWorld.getCsYAxis(), toWorld.getCsZAxis()};
    const double lengths[] = {axes[0].length(), axes[1].length(), axes[2].length()};
    const double tolerance = kUnequalStretch * std::max({lengths[0], lengths[1], lengths[2]});
    for (std::size_t first = 0; first < 3; ++first) {
        for (std::size_t second = first + 1; second < 3; ++second) {
            if (std::abs(lengths[first] - lengths[second]) > tolerance ||
                std::abs(axes[first].dotProduct(axes[second])) > tolerance * std::min(lengths[first], lengths[second]))
                return true;
        }
    }
    return false;
}

/// The default pens of a plot file: a colour cube and a ramp of greys.
PvCmEntityColor penColor(int pen)
{
    constexpr int kWhitePen = 2;
    constexpr int kFirstOfCube = 10;
    constexpr int kCubeSide = 6;
    constexpr int kFirstGrey = kFirstOfCube + kCubeSide * kCubeSide * kCubeSide;
    constexpr int kGreyCount = 20;
    const auto level = [](int step, int count) { return static_cast<std::uint8_t>(step * 255 / (count - 1)); };

    if (pen == kWhitePen)
        return {255, 255, 255};
    if (pen < kFirstOfCube || pen >= kFirstGrey + kGreyCount)
        return {0, 0, 0};
    if (pen >= kFirstGrey) {
        const std::uint8_t grey = level(pen - kFirstGrey, kGreyCount);
        return {grey, grey, grey};
    }
    const int cell = pen - kFirstOfCube;
    return {level(cell / (kCubeSide * kCubeSide), kCubeSide), level(cell / kCubeSide % kCubeSide, kCubeSide),
            level(cell % kCubeSide, kCubeSide)};
}

/// The parameters between which a line is still inside all the slabs that it was cut to.
struct LineSpan {
    double first;
    double last;

    void cutToSlab(double base, double direction, double low, double high)
    {
        if (direction == 0.0) {
            if (base < low || base > high)
                last = -kInfinity;
            return;
        }
        const double atLow = (low - base) / direction;
        const double atHigh = (high - base) / direction;
        first = std::max(first, std::min(atLow, atHigh));
        last = std::min(last, std::max(atLow, atHigh));
    }
};

/// Where an endless line that runs on towards its vanishing point inside the field is ended: its picture lies within
/// this share of the field of that point.
constexpr double kVanishingShare = 1e-7;
/// How near the eye a perspective view shows what lies before it, as a share of the eye's distance from the target.
constexpr double kNearestToTheEye = 1e-9;

/// Cuts the line through `start` along `direction`, both in eye space, to what a perspective view from an eye
/// `focal` before its target shows of it: the pyramid from the eye through the corners of the field in the target's
/// plane, before the eye, which widens behind the target as the picture shrinks what lies there. A point at depth z
/// shows at focal / (focal - z) times its distance from the line of sight.
void cutToPyramid(LineSpan& span, const PvGePoint3d& start, const PvGeVector3d& direction, const PvGeExtents2d& field,
                  double focal)
{
    const double depthBase = focal - start.z;
    const auto cutAcross = [&](double base, double along, double low, double high) {
        // low (focal - z) <= focal c <= high (focal - z), each a line in the parameter.
        span.cutToSlab(base * focal - high * depthBase, along * focal + high * direction.z, -kInfinity, 0.0);
        span.cutToSlab(base * focal - low * depthBase, along * focal + low * direction.z, 0.0, kInfinity);
    };
    cutAcross(start.x, direction.x, field.minPoint().x, field.maxPoint().x);
    cutAcross(start.y, direction.y, field.minPoint().y, field.maxPoint().y);
    span.cutToSlab(start.z, direction.z, -kInfinity, focal * (1.0 - kNearestToTheEye));

    // What runs on for ever within the pyramid runs away from the eye, towards a point of the field that its picture
    // comes nearer to as focal |c0 dz + dc (focal - z0)| / (|dz| (focal - z)): it ends where that falls below a
    // share of the field.
    const PvGeVector2d size = field.maxPoint() - field.minPoint();
    const double nearEnough = kVanishingShare * std::max(size.x, size.y);
    const auto endTowardsVanishing = [&](double sense) {
        const double away = -sense * direction.z;
        if (!(away > 0.0) || !(nearEnough > 0.0))
            return span.first;
        const double spread = std::max(std::abs(start.x * direction.z - direction.x * depthBase),
                                       std::abs(start.y * direction.z - direction.y * depthBase));
        const double depth = focal * spread / (away * nearEnough);
        return sense * std::max(depth - depthBase, 0.0) / away;
    };
    if (span.last == kInfinity)
        span.last = std::max(endTowardsVanishing(1.0), span.first);
    if (span.first == -kInfinity)
        span.first = std::min(endTowardsVanishing(-1.0), span.last);
}

} // namespace

double PvGsViewVectorizer::DashSpaceDeviation::deviation(PvGiDeviationKind kind, const PvGePoint3d& near) const
{
    return m_model.deviation(kind, PvGePoint3d::kOrigin + near.asVector() / m_scale) * m_scale;
}

PvGsViewVectorizer::PvGsViewVectorizer(PvGsView& view)
    : m_view(view), m_viewport(view, modelToView(), *this), m_dashSpaceDeviation(modelToView().modelDeviation())
{
    setVectorizerFlags(Flag::WorldOnly, false);
    m_branch.addSourceNode(modelToView());
    m_branch.setDrawContext(this);
    // Where both its outputs take geometry, as while a device records, it samples the splines for both.
    m_branch.setDeviation(modelToView().eyeDeviation());

    m_toEye.addSourceNode(m_linetypeEntry);
    m_linetyper.addSourceNode(m_toEye);
    m_linetyper.setDrawContext(this);
    m_linetyper.setDeviation(modelToView().eyeDeviation());
    m_linetyper.enableCache();
    eyeConnector().addSourceNode(m_linetyper);

    m_toDashSpace.addSourceNode(m_modelLinetypeEntry);
    m_modelLinetyper.addSourceNode(m_toDashSpace);
    m_modelLinetyper.setDrawContext(this);
    m_modelLinetyper.setDeviation(m_dashSpaceDeviation);
    m_modelLinetyper.enableCache();
    m_dashesToEye.addSourceNode(m_modelLinetyper);
    eyeConnector().addSourceNode(m_dashesToEye);
}

void PvGsViewVectorizer::beginViewVectorization()
{
    setGiContext(&m_view.userGiContext());
    PvGiBaseVectorizer::beginViewVectorization();

    modelToView().setWorldToEyeMatrix(m_view.viewingMatrix(), m_view.eyeOrigin());
    onModelTransformChanged();
    m_isDashing = false;
    m_modelPathDashes = false;
    setModelPath(modelConnector());
    m_linetyper.setScreenStretch(PvGiScreenStretch(PvGeMatrix3d(), perspectiveDepthFactor()));
    m_linetyper.forgetSymbolPatternsLeftSolid();
    m_modelLinetyper.forgetSymbolPatternsLeftSolid();
    setUpDeviation();

    m_plotStyleType = context().plotStyleType();
    m_plotStyleKey = {};
    m_plotStyle = {};
    setVectorizerFlags(Flag::PlotStylesActive, m_plotStyleType != PvGiContext::PlotStyleType::None);

    const PvGsDevice* const device = m_view.device();
    setVectorizerFlags(Flag::LinetypeScaleVaries, device && device->hasScaledLinetypes());
    setDrawContextFlags({PvGiDrawContextFlag::BranchTextAsGeometry, PvGiDrawContextFlag::BranchNurbsAsPolylines});
    if (device && device->options().has(PvGsDevice::Option::DynamicSubHighlight))
        setDrawContextFlags(PvGiDrawContextFlag::PlineMarkers);
}

void PvGsViewVectorizer::endViewVectorization()
{
    const double leftSolid =
        std::max(m_linetyper.longestSymbolPatternLeftSolid(), m_modelLinetyper.longestSymbolPatternLeftSolid());
    if (leftSolid > 0)
        m_view.noteSymbolPatternLeftSolid(leftSolid);
    PvGiBaseVectorizer::endViewVectorization();
}

void PvGsViewVectorizer::setUpDeviation()
{
    for (std::size_t kind = 0; kind < m_deviations.size(); ++kind)
        m_deviations[kind] = m_view.computeDeviation(static_cast<PvGiDeviationKind>(kind), m_view.target());

    // A cache must learn that a deviation was asked for, so it cannot be served from a table either.
    if (m_view.isPerspective() || m_view.hasCachedDrawables())
        modelToView().setDeviation(worldDeviation());
    else
        modelToView().setDeviation(m_deviations);
}

/// The view's own, with the node cache too, so that what a recording cuts stands where a draw without it stands it: a
/// recording that asks for it holds for views of the same deviation and, in perspective, which foreshortens it by the
/// depth of the point, of the same eye.
double PvGsViewVectorizer::deviation(PvGiDeviationKind kind, const PvGePoint3d& near) const
{
    const auto index = static_cast<std::size_t>(kind);
    noteDependency(PvGiViewDependencies::fromBits(static_cast<std::uint32_t>(Fact::CircleDeviation) << index));
    if (vectorizerFlags().has(Flag::PlayingCache) && m_view.isPerspective())
        noteDependency(PvGiViewDependencies{Fact::CameraPosition, Fact::CameraTarget});
    return m_deviations[index] * m_view.foreshortening(near);
}

void PvGsViewVectorizer::followShownWindow() const
{
    noteDependency({Fact::Perspective, Fact::EyeTransform, Fact::ViewportCorners, Fact::ModelTransform});
}

std::optional<PvGiShownWindow> PvGsViewVectorizer::peekShownWindow() const
{
    const PvGsDCRectDouble corners = m_view.viewportDeviceCorners();
    PvGeExtents2d picture;
    picture.addPoint(PvGePoint2d(corners.min.x, corners.min.y));
    picture.addPoint(PvGePoint2d(corners.max.x, corners.max.y));
    return PvGiShownWindow{.modelToPicture = objectToDeviceMatrix(), .picture = picture};
}

PvGiRegenType PvGsViewVectorizer::regenType() const
{
    noteDependency(Fact::RegenType);
    return m_view.regenType();
}

PvDbStub* PvGsViewVectorizer::viewportObjectId() const
{
    noteDependency(Fact::ViewportId);
    return m_view.clientViewInfo().viewportObjectId;
}

bool PvGsViewVectorizer::isValidId(std::int32_t viewportNumber) const
{
    return m_view.device() && m_view.device()->isViewportNumberInUse(viewportNumber);
}

PvGiRenderMode PvGsViewVectorizer::renderMode() const
{
    noteDependency(Fact::RenderMode);
    return m_view.mode();
}

PvGiRenderModeFlags PvGsViewVectorizer::renderModeFlags() const
{
    return PvGiRenderModeFlags()
        .set(PvGiRenderModeFlag::Optimized2d, m_view.mode() == PvGiRenderMode::Optimized2d)
        .set(PvGiRenderModeFlag::Shaded, m_view.mode() >= PvGiRenderMode::HiddenLine);
}

void PvGsViewVectorizer::setFillType(PvGiFillType type)
{
    noteDependency(Fact::RenderMode);
    m_isFillAsked = type == PvGiFillType::Always;
    PvGiBaseVectorizer::setFillType(type);
}

PvGiAttributes PvGsViewVectorizer::setDrawableAttributes(const PvGiDrawable& drawable)
{
    const PvGiAttributes attributes = PvGiBaseVectorizer::setDrawableAttributes(drawable);
    const bool hidesLines = m_view.mode() >= PvGiRenderMode::HiddenLine;
    PvGiBaseVectorizer::setFillType(hidesLines ? PvGiFillType::Always : PvGiFillType::Never);
    m_isFillAsked = false;
    return attributes;
}

void PvGsViewVectorizer::affectTraits(const PvGiSubEntityTraitsData* byBlock, PvGiSubEntityTraitsData& traits)
{
    PvGiBaseVectorizer::affectTraits(byBlock, traits);
    const bool is2d = m_view.mode() == PvGiRenderMode::Optimized2d;

    // The arrowheads of a dimension are filled from whichever side they are seen.
    if (is2d && fillPlane() && traits.fillType == PvGiFillType::Always &&
        !vectorizerFlags().has(Flag::InsideDimension) && !facesViewer(*fillPlane()))
        traits.fillType = PvGiFillType::Never;

    if (traits.color.colorMethod() == PvCmEntityColor::Method::ByPen) {
        const auto pen = static_cast<std::uint16_t>(traits.color.color());
        traits.color = is2d && pen != 0 ? penColor(pen) : PvCmEntityColor::foreground();
    }
    resolveLinetype(byBlock, traits);
}

/// The pattern grows with the block that it is drawn in, as the block's own lines do, by the block's stretch of its
/// plane: laid after the block, or, where the block stretches unequally, in its own space scaled by that stretch. It is
/// too fine to see along a line where the screen shows it so, the line's dashes stretched with the line by the block
/// and by the view: a line along the z of a block scaled down in its plane alone keeps its dashes' length, and one
/// that runs away from the viewer shows them shorter.
void PvGsViewVectorizer::resolveLinetype(const PvGiSubEntityTraitsData* byBlock, PvGiSubEntityTraitsData& traits)
{
    m_isDashing = false;
    m_writesLinetypeSymbols = false;
    const double scale = context().commonLinetypeScale() * traits.lineTypeScale * planeStretch();
    PvGiLinetypeRedir& linetyper = activeLinetyper();
    // A scale of 0 draws lines solid; any other lays its pattern, which the linetyper leaves solid where the view
    // would not show it: that of a drawing a trillionth across is a trillionth as long as at the size of a unit.
    if (!(std::abs(scale) > 0) || !linetyper.isEnabled()) {
        traits.lineType = nullptr;
        return;
    }

    double multiplier = m_view.linetypeScaleMultiplier();
    // Measured again for the picture that a fit gives, patterns are judged as that picture judges them.
    const std::optional<double> fitted = m_view.fittedDetailLength();
    const double finestPattern = fitted ? *fitted : m_viewport.linetypeDetailLength();
    PvDbStub* lastAsked = nullptr;
    double lastScale = 0.0;
    // A linetype that only defers, ByLayer or ByBlock, is followed without being set: most entities take their
    // layer's, and the linetyper is then set once for each.
    bool isLastSet = false;
    for (int asked = 0; asked < kMostLinetypeRedirections; ++asked) {
        lastAsked = traits.lineType;
        lastScale = scale * multiplier;
        const auto [answer, isSet] = linetyper.setLinetypeUnlessDeferring(lastAsked, lastScale, finestPattern);
        isLastSet = isSet;
        if (answer.has(PvGiAttribute::LinetypeAlternateScale) &&
            multiplier != m_view.alternateLinetypeScaleMultiplier())
            multiplier = m_view.alternateLinetypeScaleMultiplier();
        else if (answer.has(PvGiAttribute::ByBlock))
            traits.lineType = byBlock ? byBlock->lineType : nullptr;
        else if (answer.has(PvGiAttribute::ByLayer))
            traits.lineType = layerTraitsData().linetype;
        else
            break;
    }
    // Deferrals that run on past the last that is followed leave the linetyper set to that last one, as it was.
    if (!isLastSet)
        linetyper.setLinetype(lastAsked, lastScale, finestPattern);
    // The linetyper of a block's own space judges a pattern by how the screen stretches that space, which is placed
    // under the current transform only now that a pattern asks for it; what the linetype redirects to does not hang on
    // the stretch.
    if (dashesInModel() && !m_linetypeStagesPlaced && linetyper.judgesByScreenStretch()) {
        placeLinetypeStages();
        linetyper.setLinetype(lastAsked, lastScale, finestPattern);
    }
    // There only the texts and shapes of a pattern reach beyond its lines.
    if (fitted && linetyper.isDashing() && !linetyper.writesSymbols())
        linetyper.setLinetype(lastAsked, lastScale, kInfinity);
    traits.lineTypeScale = scale * multiplier;
    m_isDashing = linetyper.isDashing();
    m_writesLinetypeSymbols = linetyper.writesSymbols();
    m_symbolLinetypesTaken += m_writesLinetypeSymbols ? 1 : 0;
    if (m_isDashing)
        noteDependency(Fact::Linetypes);
    // How long the screen shows a pattern follows the view's direction: a line seen end on is drawn solid, and a
    // block's recording of it holds only for the references that keep that direction.
    if (m_isDashing || dashesInModel())
        noteDependency(Fact::ViewDirection);
}

bool PvGsViewVectorizer::facesViewer(const PvGeVector3d& modelNormal) const
{
    return (modelToView().modelToWorldMatrix() * modelNormal)
        .isParallelTo(m_viewport.viewDirection(), kFacingTolerance);
}

/// A plot style with a linetype of its own draws over the entity's.
void PvGsViewVectorizer::onTraitsModified()
{
    const bool dashes =
        m_isDashing && (!arePlotStylesActive() || plotStyleData().linetype == PvPsPlotStyleData::kEntityLinetype);
    if (dashes && vectorizerFlags().has(Flag::LinetypeScaleVaries))
        noteDependency(Fact::Linetypes);
    PvGiConveyorOutput& dashedPath = dashesInModel() ? m_modelLinetypeEntry : m_linetypeEntry;
    if (dashes)
        placeLinetypeStages();
    m_modelPathDashes = dashes;
    setModelPath(dashes ? dashedPath : modelConnector());
    if (effectiveTraits().sectionable)
        noteDependency(Fact::Section);
}

void PvGsViewVectorizer::xline(const PvGePoint3d& first, const PvGePoint3d& second)
{
    drawEndlessLine(first, second, -kInfinity);
}

void PvGsViewVectorizer::ray(const PvGePoint3d& base, const PvGePoint3d& through)
{
    drawEndlessLine(base, through, 0.0);
}

/// An endless line has no extents of its own. What it shows of itself depends on the view, so it is left out of the
/// view's extents, which would otherwise be all of the view as it was; but for the part that a clip bounds, which the
/// clip cuts to a segment that is measured as any other. A line that stays endless adds nothing.
void PvGsViewVectorizer::drawEndlessLine(const PvGePoint3d& base, const PvGePoint3d& through, double firstParameter)
{
    if (!beginPrimitive())
        return;
    if (vectorizerFlags().has(Flag::ExtentsPass)) {
        if (firstParameter == 0.0)
            modelGeometry().rayProc(base, through - base);
        else
            modelGeometry().xlineProc(base, through - base);
        return;
    }
    // It is cut to the field, which a sideways move of the camera moves too.
    noteDependency({Fact::ViewportCorners, Fact::Extents, Fact::CameraTarget});

    const PvGeMatrix3d& toEye = modelToView().modelToEyeMatrix();
    const PvGePoint3d start = toEye * base;
    PvGeVector3d direction = toEye * (through - base);
    direction.normalizeGetLength();

    // Seen end on in a parallel view it is a point, wherever along it.
    const bool isPerspective = m_view.isPerspective();
    const bool isEndOn = !isPerspective && direction.convert2d().isZeroLength();
    if (isEndOn)
        direction.x = direction.y = 0.0;

    const PvGeExtents2d field = m_view.viewportEyeCorners();
    const PvGiFrontAndBackClip planes = m_view.frontAndBackClip();
    LineSpan span{firstParameter, kInfinity};
    span.cutToSlab(start.z, direction.z, planes.back.value_or(-kInfinity), planes.front.value_or(kInfinity));
    if (isPerspective) {
        noteDependency({Fact::Perspective, Fact::CameraPosition, Fact::ViewDirection});
        cutToPyramid(span, start, direction, field, m_view.focalLength());
    } else {
        span.cutToSlab(start.x, direction.x, field.minPoint().x, field.maxPoint().x);
        span.cutToSlab(start.y, direction.y, field.minPoint().y, field.maxPoint().y);
    }
    if (!(span.first <= span.last) || span.last == -kInfinity)
        return;
    if (isEndOn)
        span.first = span.last = std::clamp(0.0, span.first, span.last);
    if (!std::isfinite(span.first) || !std::isfinite(span.last))
        return;

    const PvGePoint3d ends[] = {start + direction * span.first, start + direction * span.last};
    eyeConnector().destGeometry().polylineProc(ends);
}

void PvGsViewVectorizer::setExtents(const PvGeExtents3d& extents)
{
    if (beginPrimitive())
        modelGeometry().setExtentsProc(extents, true);
}

void PvGsViewVectorizer::pushModelTransform(const PvGeMatrix3d& transform)
{
    PvGiBaseVectorizer::pushModelTransform(transform);
    onModelTransformChanged();
}

void PvGsViewVectorizer::popModelTransform()
{
    PvGiBaseVectorizer::popModelTransform();
    onModelTransformChanged();
}

/// A nest of blocks pushes and pops many transforms through which nothing is drawn, and most of what is drawn has no
/// pattern: the stages that dash are placed under the new transform only once something dashed is drawn through it,
/// or at once while the model path runs through them.
void PvGsViewVectorizer::onModelTransformChanged()
{
    m_objectToDevice.reset();
    m_dashesInModel.reset();
    m_planeStretch.reset();
    m_linetypeStagesPlaced = false;
    if (m_modelPathDashes)
        placeLinetypeStages();
    PvGiTraitFlags changed = PvGiTrait::LineTypeScale;
    if (fillPlane())
        changed.set(PvGiTrait::Fill);
    onTraitsChanged(changed);
}

bool PvGsViewVectorizer::dashesInModel() const
{
    if (!m_dashesInModel)
        m_dashesInModel = stretchesUnequally(modelToView().modelToWorldMatrix());
    return *m_dashesInModel;
}

/// Asked for each entity's linetype: measured once for each transform, as most entities share their block's.
double PvGsViewVectorizer::planeStretch() const
{
    if (!m_planeStretch)
        m_planeStretch = planeScale(modelToView().modelToWorldMatrix());
    return *m_planeStretch;
}

void PvGsViewVectorizer::placeLinetypeStages()
{
    if (m_linetypeStagesPlaced)
        return;
    m_linetypeStagesPlaced = true;
    const auto& [toEye, origin] = modelToView().modelToEyeFromEyeOrigin();
    m_toEye.setTransform(toEye, origin);
    m_linetyper.setDrawableSpace(toEye);
    if (dashesInModel()) {
        const double stretch = planeStretch();
        const double toDashSpace = stretch > 0 ? stretch : 1.0;
        const PvGeMatrix3d dashesToEye = toEye * PvGeMatrix3d::scaling(1 / toDashSpace);
        const PvGePoint3d dashSpaceOrigin = PvGePoint3d::kOrigin + origin.asVector() * toDashSpace;
        m_toDashSpace.setTransform(PvGeMatrix3d::scaling(toDashSpace));
        m_dashesToEye.setTransform(dashesToEye, dashSpaceOrigin);
        m_dashSpaceDeviation.setScale(toDashSpace);
        // Measured from the eye's origin, as the dashes are, which lies in the plane of the target.
        const PvGeMatrix3d dashSpaceToEye =
            dashesToEye * PvGeMatrix3d::translation(PvGePoint3d::kOrigin - dashSpaceOrigin);
        m_modelLinetyper.setScreenStretch(PvGiScreenStretch(dashSpaceToEye, perspectiveDepthFactor()));
        m_modelLinetyper.setPictureSpace(dashSpaceToEye);
    }
}

/// The eye's space begins at the target, where the perspective shows lengths as they are.
double PvGsViewVectorizer::perspectiveDepthFactor() const
{
    return m_view.perspectiveMatrix()(3, 2);
}

const PvGeMatrix3d& PvGsViewVectorizer::objectToDeviceMatrix() const
{
    if (!m_objectToDevice)
        m_objectToDevice = m_view.worldToDeviceMatrix() * modelToView().modelToWorldMatrix();
    return *m_objectToDevice;
}

PvGeMatrix3d PvGsViewVectorizer::getModelToWorldTransform() const
{
    m_viewport.noteModelTransform();
    return PvGiBaseVectorizer::getModelToWorldTransform();
}

PvGeMatrix3d PvGsViewVectorizer::getWorldToModelTransform() const
{
    m_viewport.noteModelTransform();
    return PvGiBaseVectorizer::getWorldToModelTransform();
}

double PvGsViewVectorizer::modelToWorldScaleInPlane(const PvGeVector3d& normal) const
{
    return pvGeScaleInPlane(PvGiBaseVectorizer::getModelToWorldTransform(), normal);
}
