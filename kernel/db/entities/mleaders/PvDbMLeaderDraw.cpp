// How a multileader draws: its content, the frame or underlines of its text, and its leaders, each piece under a
// marker of its own.

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/dimensions/PvDbArrowBlocks.h"
#include "kernel/db/entities/mleaders/PvDbMLeader.h"
#include "kernel/db/entities/mleaders/PvDbMLeaderLayout.h"
#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/objects/mleaderstyles/PvDbMLeaderStyle.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/gi/PvGiViewportDraw.h"
#include "kernel/gi/PvGiWorldDraw.h"

#include <cmath>
#include <numbers>

using Override = PvMLeaderOverride;
using LineOverride = PvMLeaderLineOverride;

namespace {

/// A landing shorter than this share of the reach of its leader lines draws no dogleg.
constexpr double kShortestLanding = 1e-8;
/// Below this a laid-out text has no size to frame.
constexpr double kNoSize = 1e-100;
/// A block content's scale below this mirrors the block along that axis.
constexpr double kMirroringScale = -1e-10;

/// Vertical attachment types that draw a line over or under the text.
constexpr std::int16_t kOverOrUnderLine = 10;

/// Sides of the text frame.
namespace Side {
constexpr int Left = 0x1;
constexpr int Top = 0x2;
constexpr int Right = 0x4;
constexpr int Bottom = 0x8;
constexpr int All = 0xF;
} // namespace Side

PvGiMarker markerOf(PvGiMarker base, std::int32_t index)
{
    return base + static_cast<PvGiMarker>(index);
}

/// Whether the leader line runs on through this arrowhead to its tip.
bool keepsLine(const PvDbBlockTableRecord& block)
{
    return pvDbArrowKeepsLine(block.getName());
}

/// How far the root's leader lines reach from where they meet the content: what its landing is measured against, so
/// that a multileader of any size has the dogleg that it has at the size of a unit.
double reachOf(const ML_LeaderRoot& root)
{
    double reach = 0.0;
    for (const ML_LeaderLine& line : root.leaderLines) {
        for (const PvGePoint3d& point : line.points)
            reach = std::max(reach, point.distanceTo(root.connectionPoint));
    }
    return reach;
}

} // namespace

// --- Landings ---

/// Where a root's leader lines end, where its landing ends, and whether a dogleg joins them.
PvMLeaderLanding pvMLeaderLanding(const PvDbMLeader& leader, const ML_LeaderRoot& root)
{
    if (root.attachmentDirection == kMLeaderVerticalAttachment)
        return {root.connectionPoint, root.connectionPoint, false};
    const PvGePoint3d far = root.connectionPoint + root.direction * root.landingDistance;
    const PvMLeaderProperties& p = leader.properties();
    const bool dogleg = p.enableDogleg && std::abs(root.landingDistance) > kShortestLanding * reachOf(root) &&
                        p.leaderLineType != PvMLeaderLineType::Spline;
    return {dogleg ? root.connectionPoint : far, far, dogleg};
}

// --- Drawing ---

bool PvDbMLeader::doWorldDraw(PvGiWorldDraw& draw) const
{
    checkReadAccess();
    if (draw.regenType() == PvGiRegenType::Extents) {
        PvGeExtents3d extents = pvMLeaderEmptyExtents();
        addLeaderExtents(getContextData(&draw), false, extents);
        if (extents.isValidExtents())
            draw.geometry().setExtents(extents);
        return true;
    }
    if (m_properties.enableAnnotationScale && draw.regenType() < PvGiRegenType::ProxyGraphics)
        return false;
    this->draw(draw, draw.geometry());
    return true;
}

void PvDbMLeader::doViewportDraw(PvGiViewportDraw& draw) const
{
    checkReadAccess();
    this->draw(draw, draw.geometry());
}

namespace {

/// What the drawing of one multileader needs at every step.
class MLeaderPainter
{
public:
    MLeaderPainter(const PvDbMLeader& leader, const PvDbMLeaderAnnotContext& context, const PvDbMLeaderStyle& style,
                   PvGiCommonDraw& draw, PvGiGeometry& geometry)
        : m_leader(leader), m_p(leader.properties()), m_s(style.properties()), m_style(style), m_context(context),
          m_draw(draw), m_geometry(geometry), m_traits(draw.subEntityTraits()), m_entityColor(m_traits.trueColor()),
          m_exploding(draw.regenType() == PvGiRegenType::Explode)
    {}

    void drawContent()
    {
        if (const MLContent_Block* block = m_context.blockContent())
            drawBlock(*block);
        else if (m_context.textContent())
            drawText();
    }

    void drawLeaders()
    {
        if (m_p.leaderLineType == PvMLeaderLineType::Invisible)
            return;
        const PvGeVector3d normal = m_context.contentPlane().normal();
        for (const ML_LeaderRoot& root : m_context.leaderRoots) {
            const PvMLeaderLanding landing = pvMLeaderLanding(m_leader, root);
            m_traits.setSelectionMarker(markerOf(PvDbMLeader::Marker::kRoot, root.leaderIndex));
            for (const ML_LeaderLine& line : root.leaderLines)
                drawLeaderLine(root, line, landing, normal);
            if (landing.hasDogleg) {
                m_traits.setSelectionMarker(markerOf(PvDbMLeader::Marker::kRoot, root.leaderIndex));
                const PvGePoint3d dogleg[] = {landing.end, landing.far};
                m_geometry.polyline(dogleg, &normal);
            }
        }
    }

private:
    PvCmEntityColor orEntityColor(const PvCmColor& color) const
    {
        return color.isByBlock() ? m_entityColor : color.entityColor();
    }

    void drawBlock(const MLContent_Block& content)
    {
        const auto reference = m_leader.createBlockReference(content, &m_style);
        if (reference->color().isByBlock())
            reference->setColor(PvCmColor(m_entityColor), false);
        const PvGeMatrix3d placement = reference->blockTransform();
        for (const ML_BlockAttribute& record : m_leader.blockAttributes())
            addAttribute(*reference, record, content, placement);
        m_traits.setSelectionMarker(PvDbMLeader::Marker::kBlock);
        m_geometry.draw(*reference);
    }

    /// A block mirrored by its scale has its attributes read as the multileader's text direction says.
    void addAttribute(PvDbBlockReference& reference, const ML_BlockAttribute& value, const MLContent_Block& content,
                      const PvGeMatrix3d& placement) const
    {
        const PvSmartPtr<PvDbAttribute> attribute = pvMLeaderBlockAttribute(m_leader, value, placement);
        if (!attribute)
            return;
        if (!m_exploding) {
            if ((content.scale.sx < kMirroringScale) != m_p.textDirectionNegative)
                attribute->setMirroredInX(!attribute->isMirroredInX());
            if ((content.scale.sy < kMirroringScale) != m_p.textDirectionNegative)
                attribute->setMirroredInY(!attribute->isMirroredInY());
        }
        reference.appendAttribute(attribute.get());
    }

    void drawText()
    {
        const PvSmartPtr<PvDbMText> text = m_leader.createMText(m_context);
        text->setLinetype(m_leader.linetypeId(), false);
        text->setLineWeight(m_leader.lineWeight(), false);
        text->setLinetypeScale(m_leader.linetypeScale(), false);
        text->setTransparency(m_leader.transparency(), false);
        const PvCmColor color = m_p.overrides(Override::TextColor) ? m_context.textContent()->textColor : m_s.textColor;
        text->setColor(color.isByBlock() ? PvCmColor(m_entityColor) : color, false);
        m_traits.setSelectionMarker(PvDbMLeader::Marker::kText);
        m_geometry.draw(*text);

        setLeaderColor();
        if (m_p.leaderLineType == PvMLeaderLineType::Invisible || text->contents().isEmpty())
            return;
        const PvMTextLayout layout = *text->currentLayout();
        if (std::abs(layout.width) <= kNoSize || std::abs(layout.height) <= kNoSize)
            return;
        if (m_p.enableFrameText) {
            if (m_exploding) {
                m_traits.setColor(PvCmEntityColor::kAciByBlock);
                m_traits.setLineWeight(PvLineWeight::ByBlock);
            }
            m_traits.setSelectionMarker(PvDbMLeader::Marker::kTextFrame);
            drawTextFrame(*text, Side::All, m_context.landingGap);
        } else {
            drawTextLines(*text, layout.width);
        }
    }

    /// The leader colour of the entity or the style, as its method says.
    void setLeaderColor()
    {
        if (m_p.overrides(Override::LeaderLineColor))
            return m_traits.setTrueColor(orEntityColor(m_p.leaderLineColor));
        const PvCmColor& color = m_s.leaderLineColor;
        if (color.isByLayer())
            m_traits.setColor(PvCmEntityColor::kAciByLayer);
        else if (color.isByBlock())
            m_traits.setTrueColor(m_entityColor);
        else if (color.colorMethod() == PvCmEntityColor::Method::None)
            m_traits.setColor(PvCmEntityColor::kAciNone);
        else
            m_traits.setTrueColor(color.entityColor());
    }

    /// The underlines that the attachments ask for, and the lines over or under vertically attached text.
    void drawTextLines(const PvDbMText& text, double textWidth)
    {
        const MLContent_Text& content = *m_context.textContent();
        std::optional<std::array<PvGePoint3d, 2>> bottomLine;
        std::optional<std::array<PvGePoint3d, 2>> topLine;
        int sides = 0;
        for (const ML_LeaderRoot& root : m_context.leaderRoots) {
            if (root.attachmentDirection != 0) {
                sides |= overOrUnderSide(text, root);
                continue;
            }
            const bool leftSide = root.direction.isCodirectionalTo(content.direction);
            const std::int16_t type = leftSide ? m_context.textLeftAttachment : m_context.textRightAttachment;
            const std::array<PvGePoint3d, 2> segment{
                root.connectionPoint + root.direction * root.landingDistance,
                root.connectionPoint + root.direction * (textWidth + root.landingDistance + m_context.landingGap)};
            if (type == PvMLeaderAttachment::BottomLineUnderlined)
                bottomLine = segment;
            else if (type == PvMLeaderAttachment::TopLineBottom || pvMLeaderUnderlinesText(type))
                topLine = segment;
        }
        if (!bottomLine && !topLine && sides == 0)
            return;
        setLeaderLinetypeAndWeight(nullptr);
        m_traits.setSelectionMarker(PvDbMLeader::Marker::kTextFrame);
        const PvGeVector3d normal = content.drawnNormal();
        for (const auto& line : {topLine, bottomLine}) {
            if (line)
                m_geometry.polyline(*line, &normal);
        }
        if (sides != 0)
            drawTextFrame(text, sides, m_context.landingGap);
    }

    int overOrUnderSide(const PvDbMText& text, const ML_LeaderRoot& root) const
    {
        const bool top = m_context.textTopAttachment == kOverOrUnderLine;
        const bool bottom = m_context.textBottomAttachment == kOverOrUnderLine;
        if (!top && !bottom)
            return 0;
        const std::array<PvGePoint3d, 4> box = pvMLeaderTextBox(text);
        const PvGePoint3d topMiddle = pvMidpoint(box[0], box[1]);
        const PvGePoint3d bottomMiddle = pvMidpoint(box[2], box[3]);
        if (root.connectionPoint.distanceTo(bottomMiddle) > root.connectionPoint.distanceTo(topMiddle))
            return top ? Side::Top : 0;
        return bottom ? Side::Bottom : 0;
    }

    void drawTextFrame(const PvDbMText& text, int sides, double gap)
    {
        const std::array<PvGePoint3d, 5> frame = pvMLeaderEnlargeTextBox(text, gap);
        const PvGeVector3d& normal = text.normal();
        if (sides == Side::All)
            return m_geometry.polyline(frame, &normal);
        // The corners run top left, top right, bottom right, bottom left: the sides top, right, bottom, left.
        constexpr int kSideOrder[] = {Side::Top, Side::Right, Side::Bottom, Side::Left};
        for (std::size_t i = 0; i < 4; ++i) {
            if (sides & kSideOrder[i])
                m_geometry.polyline(std::span(frame).subspan(i, 2), &normal);
        }
    }

    void drawLeaderLine(const ML_LeaderRoot& root, const ML_LeaderLine& line, const PvMLeaderLanding& landing,
                        const PvGeVector3d& normal)
    {
        const bool ownColor = line.overrides(LineOverride::LineColor);
        PvCmColor color = ownColor                                   ? line.lineColor
                          : m_p.overrides(Override::LeaderLineColor) ? m_p.leaderLineColor
                                                                     : m_s.leaderLineColor;
        m_traits.setTrueColor(orEntityColor(color));
        m_traits.setSelectionMarker(markerOf(PvDbMLeader::Marker::kArrowhead, line.lineIndex));
        PvArray<PvGePoint3d> points(line.points.begin(), line.points.end());
        const std::int16_t type = line.overrides(LineOverride::LineType) ? line.lineType : m_p.leaderLineType;
        if (type == PvMLeaderLineType::Straight || type == PvMLeaderLineType::Spline)
            points.push_back(landing.end);
        m_traits.setLineType(m_leader.linetypeId().stub());
        m_traits.setLineWeight(m_leader.lineWeight());
        const double size = line.overrides(LineOverride::ArrowSize) ? line.arrowSize : m_context.arrowheadSize;
        drawArrowhead(size, ownColor ? line.lineColor : m_p.leaderLineColor, points, line.lineIndex, normal);

        m_traits.setSelectionMarker(markerOf(PvDbMLeader::Marker::kLeaderLine, line.lineIndex));
        setLeaderLinetypeAndWeight(&line);
        if (type == PvMLeaderLineType::Straight) {
            m_geometry.polyline(points, &normal);
        } else if (type == PvMLeaderLineType::Spline) {
            drawSpline(root, points);
        }
    }

    /// The line's own linetype where it says so, else the entity's or the style's; ByBlock is left to the traits
    /// but when exploding, so that the pieces carry it.
    void setLeaderLinetypeAndWeight(const ML_LeaderLine* line)
    {
        const PvDbObjectId linetype = line && line->overrides(LineOverride::Linetype) ? line->linetypeId
                                      : m_p.overrides(Override::LeaderLinetype)       ? m_p.leaderLinetypeId
                                                                                      : m_s.leaderLinetypeId;
        const PvDbDatabase* drawing = m_leader.database();
        if (!drawing || m_exploding || linetype != drawing->getLinetypeByBlockId())
            m_traits.setLineType(linetype.stub());
        const std::int32_t weight =
            m_p.overrides(Override::LeaderLineWeight) ? m_p.leaderLineWeight : m_s.leaderLineweight;
        const auto lineWeight = static_cast<PvLineWeight>(weight);
        if (lineWeight != PvLineWeight::ByBlock || m_exploding)
            m_traits.setLineWeight(lineWeight);
    }

    /// A line whose points all lie in one place has no curve, and the lines after it still draw.
    void drawSpline(const ML_LeaderRoot& root, PvArray<PvGePoint3d>& points)
    {
        pvMLeaderRemoveDuplicatePoints(points);
        if (points.size() < 2)
            return;
        // The points are distinct in their digits, however close: each chord has a direction. A root that files give
        // without a direction leaves the line to end along its last chord, as a vertical root's does.
        const PvGeVector3d start = (points[1] - points[0]).normal(PvGeGlobals::zeroTolerance);
        const bool endsAlongRoot =
            root.attachmentDirection == 0 && !root.direction.isZeroLength(PvGeGlobals::zeroTolerance);
        const PvGeVector3d end = endsAlongRoot
                                     ? root.direction.normal(PvGeGlobals::zeroTolerance)
                                     : (points.back() - points[points.size() - 2]).normal(PvGeGlobals::zeroTolerance);
        PvGeNurbCurve3d curve;
        curve.setFitData(points, start, end);
        m_geometry.nurbs(curve);
        if (m_exploding)
            return;
        const PvDbDatabase* drawing = m_leader.database();
        if (!drawing)
            drawing = pvStrictCast<PvDbDatabase>(m_draw.context().database());
        if (!drawing || !drawing->header().getSPLFRAME())
            return;
        const PvGeNurbDefinition definition = curve.getDefinitionData();
        if (definition.controlPoints.empty())
            return;
        m_traits.setLineType(drawing->getLinetypeContinuousId().stub());
        m_geometry.polyline(definition.controlPoints);
    }

    /// The block or the closed arrow at the first point, which then moves to the arrowhead's base unless the line
    /// runs through the arrowhead.
    void drawArrowhead(double size, const PvCmColor& color, PvArray<PvGePoint3d>& points, std::int32_t lineIndex,
                       const PvGeVector3d& normal)
    {
        if (size == 0.0 || points.size() < 2)
            return;
        const PvGeVector3d v = points[0] - points[1];
        if (v.length() < 2 * size)
            return;
        const PvGeVector3d axis =
            normal == PvGeVector3d::kZAxis ? PvGeVector3d::kXAxis : PvGeMatrix3d::planeToWorld(normal).getCsXAxis();
        const double angle = axis.angleTo(v, normal);
        const auto block = m_leader.arrowheadBlock(lineIndex).openObject<PvDbBlockTableRecord>();
        // Longer than two arrowheads, however small they are.
        const PvGeVector3d back = -v.normal(PvGeGlobals::zeroTolerance);
        if (!block) {
            const PvGeMatrix3d frame = pvDbArrowHeadFrame(points[0], v, normal, size);
            pvDbDrawClosedArrow(m_geometry, m_traits, frame, drawingOf());
            points[0] += back * size;
            return;
        }
        const auto reference = pvCreate<PvDbBlockReference>();
        reference->setBlockTableRecord(block->objectId());
        reference->setLayer(m_leader.layerId(), false);
        reference->setColor(color.isByBlock() ? PvCmColor(m_traits.trueColor()) : color, false);
        reference->setNormal(normal);
        reference->setPosition(points[0]);
        reference->setScaleFactors(PvGeScale3d(size));
        reference->setRotation(angle);
        m_geometry.draw(*reference);
        if (!keepsLine(*block))
            points[0] += back * size;
    }

    const PvDbDatabase* drawingOf() const
    {
        if (const PvDbDatabase* drawing = m_leader.database())
            return drawing;
        return pvCast<PvDbDatabase>(m_draw.context().database());
    }

    const PvDbMLeader& m_leader;
    const PvMLeaderProperties& m_p;
    const PvMLeaderStyleProperties& m_s;
    const PvDbMLeaderStyle& m_style;
    const PvDbMLeaderAnnotContext& m_context;
    PvGiCommonDraw& m_draw;
    PvGiGeometry& m_geometry;
    PvGiSubEntityTraits& m_traits;
    /// The colour that the multileader itself is drawn in: what ByBlock stands for.
    const PvCmEntityColor m_entityColor;
    const bool m_exploding;
};

} // namespace

void PvDbMLeader::draw(PvGiCommonDraw& draw, PvGiGeometry& geometry) const
{
    const PvSmartPtr<PvDbMLeaderStyle> style = styleForDraw();
    const PvDbMLeaderAnnotContext* context = contextForDraw(draw);
    if (!context)
        return;
    MLeaderPainter painter(*this, *context, *style, draw, geometry);
    painter.drawContent();
    painter.drawLeaders();
}

std::array<PvGePoint3d, 5> pvMLeaderEnlargeTextBox(const PvDbMText& text, double gap)
{
    std::array<PvGePoint3d, 4> box = pvMLeaderTextBox(text);
    const PvGeVector3d direction = text.direction();
    const PvGeVector3d& normal = text.normal();
    const double diagonal = gap * std::numbers::sqrt2;
    const auto turned = [&](double degrees) {
        PvGeVector3d v = direction;
        return v.rotateBy(degrees * std::numbers::pi / 180, normal) * diagonal;
    };
    box[0] -= turned(-45);
    box[1] += turned(45);
    box[2] += turned(-45);
    box[3] -= turned(45);
    return {box[0], box[1], box[2], box[3], box[0]};
}

void pvMLeaderRemoveDuplicatePoints(PvArray<PvGePoint3d>& points)
{
    const auto last = std::unique(points.begin(), points.end(),
                                  [](const PvGePoint3d& a, const PvGePoint3d& b) { return a.coincidesInItsDigits(b); });
    points.erase(last, points.end());
}
