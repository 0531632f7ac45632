// Which context a multileader shows, the values it draws with, the entities that stand for its content, and the
// recompute that makes its leaders meet the content.

#include "kernel/db/entities/mleaders/PvDbMLeaderLayout.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbContextDataForDraw.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/annotation/PvDbMLeaderObjectContextData.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/mleaders/PvDbMLeader.h"
#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/objects/mleaderstyles/PvDbMLeaderStyle.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/PvGiCommonDraw.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <cmath>

using Override = PvMLeaderOverride;

namespace {

/// A descent below this share of its line's height is none.
constexpr double kLeastDescent = 1e-10;

PvDbMText::FlowDirection textFlowOf(std::int32_t flow)
{
    using enum PvDbMText::FlowDirection;
    switch (flow) {
    case 0:
    case 3:
    case 4: return TopToBottom;
    case 1:
    case 2: return LeftToRight;
    default: return ByStyle;
    }
}

/// How the content's text says its alignment: the attachment's column counted from 1.
int attachmentColumnOf(std::int16_t alignment)
{
    return std::clamp(alignment - 1, 0, 2);
}

bool hasDescent(const PvMTextLayout& layout)
{
    return std::abs(layout.firstLineDescent) > kLeastDescent * std::abs(layout.firstLineHeight);
}

/// The space below the first line: what the layout gives, else a fifth of the line's height.
double spaceBelowFirstLine(const PvMTextLayout& layout)
{
    return hasDescent(layout) ? layout.firstLineDescent : 0.2 * layout.firstLineHeight;
}

/// A line moves to a root that points the way its end lies from the content.
struct MisplacedLines {
    std::vector<ML_LeaderLine> before; ///< End before the centre, on a root that points forward.
    std::vector<ML_LeaderLine> after;  ///< End past the centre, on a root that points back.
};

MisplacedLines collectMisplacedLines(PvDbMLeaderAnnotContext& context, const PvGeVector3d& axis,
                                     const PvGePoint3d& centre)
{
    MisplacedLines moved;
    for (ML_LeaderRoot& root : context.leaderRoots) {
        const double facing = axis.dotProduct(root.direction);
        std::erase_if(root.leaderLines, [&](ML_LeaderLine& line) {
            if (line.points.empty())
                return false;
            const double side = (line.points.back() - centre).dotProduct(axis);
            if (side < 0 && facing < 0)
                moved.before.push_back(std::move(line));
            else if (side > 0 && facing > 0)
                moved.after.push_back(std::move(line));
            else
                return false;
            return true;
        });
    }
    return moved;
}

/// The smallest index that no root uses.
std::int32_t freeRootIndex(const PvDbMLeaderAnnotContext& context)
{
    for (std::int32_t index = 0;; ++index) {
        if (std::ranges::none_of(context.leaderRoots,
                                 [&](const ML_LeaderRoot& root) { return root.leaderIndex == index; }))
            return index;
    }
}

} // namespace

// --- The text box and the attachments ---

std::array<PvGePoint3d, 4> pvMLeaderTextBox(const PvDbMText& text)
{
    std::array<PvGePoint3d, 4> box = text.boundingPoints();
    const PvGeVector3d direction = text.direction();
    const double slack = box[1].distanceTo(box[0]) - text.actualWidth();
    switch ((static_cast<int>(text.attachment()) - 1) % 3) {
    case 0:
        box[1] -= direction * slack;
        box[3] -= direction * slack;
        break;
    case 1:
        box[0] += direction * (slack / 2);
        box[2] += direction * (slack / 2);
        box[1] -= direction * (slack / 2);
        box[3] -= direction * (slack / 2);
        break;
    default:
        box[0] += direction * slack;
        box[2] += direction * slack;
        break;
    }
    std::swap(box[2], box[3]);
    return box;
}

double pvMLeaderAttachmentDepth(const PvMTextLayout& layout, std::int16_t attachment)
{
    const double height = layout.height;
    const double firstLine = layout.firstLineHeight;
    const double below = spaceBelowFirstLine(layout);
    switch (attachment) {
    case PvMLeaderAttachment::Top: return 0.0;
    case PvMLeaderAttachment::MiddleOfTopLine: return (firstLine + below) / 2;
    case PvMLeaderAttachment::Middle: return height / 2;
    case PvMLeaderAttachment::MiddleOfBottomLine: return height - (firstLine + below) / 2;
    case PvMLeaderAttachment::Bottom:
    case PvMLeaderAttachment::BottomLineUnderlined: return hasDescent(layout) ? height : height + 0.2 * firstLine;
    case PvMLeaderAttachment::TopLineBottom:
    case PvMLeaderAttachment::TopLineUnderlined:
    case PvMLeaderAttachment::AllUnderlined: return firstLine + below;
    default: return 0.0;
    }
}

void pvMLeaderAttachmentOffset(const PvMTextLayout& layout, PvGePoint3d& point, const PvGeVector3d& up,
                               std::int16_t attachment)
{
    point -= up * pvMLeaderAttachmentDepth(layout, attachment);
}

bool pvMLeaderUnderlinesText(std::int16_t attachment)
{
    return attachment == PvMLeaderAttachment::AllUnderlined;
}

// --- Which context ---

PvSmartPtr<PvDbMLeaderObjectContextData> PvDbMLeader::scaleData(const PvGiCommonDraw* draw) const
{
    PvDbDatabase* drawing = database();
    if (!m_properties.enableAnnotationScale || !drawing)
        return nullptr;
    const PvDbContextDataSubManager* scales = annotationScales();
    if (!scales)
        return nullptr;
    // Explode, proxies and extents take the drawing's current scale, as a draw of model space does.
    const PvGiCommonDraw* viewportDraw = draw && draw->regenType() < PvGiRegenType::Explode ? draw : nullptr;
    const PvDbAnnotationScalePtr scale = pvDbAnnotationScaleForDraw(viewportDraw, *drawing);
    PvDbObjectContextDataPtr data = scale ? scales->getContextData(*scale) : nullptr;
    if (!data)
        data = scales->getDefaultContextData();
    return data ? pvStrictCast<PvDbMLeaderObjectContextData>(data) : nullptr;
}

const PvDbContextDataSubManager* PvDbMLeader::annotationScales() const
{
    const PvDbContextDataManager* manager = contextDataManager();
    return manager ? manager->getSubManager(kAnnotationScalesCollection) : nullptr;
}

bool PvDbMLeader::isDefaultScaleContext(const PvDbMLeaderAnnotContext& context) const
{
    const PvDbContextDataSubManager* scales = annotationScales();
    for (std::size_t i = 0; scales && i < scales->size(); ++i) {
        const auto data = pvCast<PvDbMLeaderObjectContextData>(scales->entryAt(i).data);
        if (data && &data->context() == &context)
            return data->isDefaultContextData();
    }
    return false;
}

const PvDbMLeaderAnnotContext& PvDbMLeader::getContextData(const PvGiCommonDraw* draw) const
{
    checkReadAccess();
    const PvSmartPtr<PvDbMLeaderObjectContextData> data = scaleData(draw);
    return data ? data->context() : m_context;
}

const PvDbMLeaderAnnotContext* PvDbMLeader::contextForDraw(const PvGiCommonDraw& draw) const
{
    if (!m_properties.enableAnnotationScale)
        return &m_context;
    if (!pvDbContextDataForDraw(draw, *this))
        return nullptr;
    return &getContextData(&draw);
}

PvDbObjectId PvDbMLeader::arrowheadBlock(std::int32_t lineIndex) const
{
    const std::span<const ML_ArrowheadOverride> overrides = arrowheadOverrides();
    const PvDbObjectId own = properties().arrowheadId;
    if (overrides.empty() || lineIndex < 0 || lineIndex > 1)
        return own;
    // One entry names the first line's arrowhead, or the second's when it is flagged as the default; with more, each
    // of the first two lines takes its own.
    if (overrides.size() == 1)
        return overrides[0].isDefault == (lineIndex == 1) ? overrides[0].arrowheadId : own;
    return overrides[static_cast<std::size_t>(lineIndex)].arrowheadId;
}

std::vector<PvDbObjectId> PvDbMLeader::blocksToDraw() const
{
    checkReadAccess();
    std::vector<PvDbObjectId> blocks;
    const auto add = [&](PvDbObjectId block) {
        if (block && std::ranges::find(blocks, block) == blocks.end())
            blocks.push_back(block);
    };
    const auto addContentOf = [&](const PvDbMLeaderAnnotContext& context) {
        if (const MLContent_Block* content = context.blockContent())
            add(content->blockId);
    };
    // An annotative multileader shows the context of each viewport's scale, else the default one, else its own.
    addContentOf(m_context);
    const PvDbContextDataSubManager* scales = m_properties.enableAnnotationScale ? annotationScales() : nullptr;
    for (std::size_t i = 0; scales && i < scales->size(); ++i) {
        if (const auto data = pvCast<PvDbMLeaderObjectContextData>(scales->entryAt(i).data))
            addContentOf(data->context());
    }
    if (m_properties.leaderLineType != PvMLeaderLineType::Invisible) {
        add(m_properties.arrowheadId);
        for (const ML_ArrowheadOverride& arrowhead : m_arrowheadOverrides)
            add(arrowhead.arrowheadId);
    }
    return blocks;
}

// --- The style ---

namespace {

/// The multileader style that the id names; none where it names nothing or, as damaged files have it, an object of
/// another kind, which then counts as missing.
PvSmartPtr<PvDbMLeaderStyle> openedStyle(const PvDbObjectId& id)
{
    PvDbObjectPtr opened;
    if (id.openObject(opened) != PvResult::Ok)
        return nullptr;
    return pvCast<PvDbMLeaderStyle>(opened);
}

} // namespace

PvSmartPtr<PvDbMLeaderStyle> PvDbMLeader::effectiveStyle() const
{
    const auto style = pvCreate<PvDbMLeaderStyle>();
    PvMLeaderStyleProperties s = style->properties();
    if (PvDbDatabase* drawing = database()) {
        if (const auto current = openedStyle(drawing->header().getCMLEADERSTYLE()))
            s = current->properties();
    }
    const PvMLeaderProperties& p = m_properties;
    const PvDbMLeaderAnnotContext& context = getContextData();
    const auto own = [&](Override property) { return p.overrides(property); };
    if (own(Override::LeaderLineType))
        s.leaderLineType = p.leaderLineType;
    if (own(Override::LeaderLineColor))
        s.leaderLineColor = p.leaderLineColor;
    if (own(Override::LeaderLinetype))
        s.leaderLinetypeId = p.leaderLinetypeId;
    if (own(Override::LeaderLineWeight))
        s.leaderLineweight = p.leaderLineWeight;
    if (own(Override::EnableLanding))
        s.landingEnabled = p.enableLanding;
    if (own(Override::LandingGap))
        s.landingGap = context.landingGap;
    if (own(Override::EnableDogleg))
        s.doglegEnabled = p.enableDogleg && p.doglegLength > 0;
    if (own(Override::DoglegLength))
        s.doglegLength = p.doglegLength;
    if (own(Override::Arrowhead))
        s.arrowSymbolId = p.arrowheadId;
    if (own(Override::ArrowheadSize))
        s.arrowSize = context.arrowheadSize;
    if (own(Override::ContentType))
        s.contentType = context.contentKind();
    if (own(Override::TextStyle))
        s.textStyleId = p.textStyleId;
    if (own(Override::TextLeftAttachment))
        s.leftTextAttachment = context.textLeftAttachment;
    if (own(Override::TextAngleType))
        s.textAngleType = p.textAngleType;
    if (own(Override::TextAlignmentType))
        s.textAlignmentType = context.textAlignmentType;
    if (own(Override::TextColor))
        s.textColor = p.textColor;
    if (own(Override::TextHeight))
        s.textHeight = context.textHeight;
    if (own(Override::EnableFrameText))
        s.frameText = p.enableFrameText;
    if (own(Override::DefaultTextContents)) {
        if (const PvSmartPtr<PvDbMText> text = mtext())
            s.defaultText = text->contents();
    }
    if (own(Override::BlockContent))
        s.blockId = p.blockContentId;
    if (own(Override::BlockContentColor))
        s.blockColor = blockContentColor();
    if (own(Override::BlockContentScale))
        s.blockScale = blockContentScale();
    if (own(Override::BlockContentRotation))
        s.blockRotation = blockContentRotation();
    if (own(Override::BlockConnectionType))
        s.blockConnectionType = context.blockConnectionType;
    if (own(Override::Scale))
        s.scale = p.scaleFactor;
    if (own(Override::TextRightAttachment))
        s.rightTextAttachment = context.textRightAttachment;
    if (own(Override::TextAttachmentDirection))
        s.textAttachmentDirection = p.textAttachmentDirection;
    if (own(Override::TextTopAttachment))
        s.topTextAttachment = context.textTopAttachment;
    if (own(Override::TextBottomAttachment))
        s.bottomTextAttachment = context.textBottomAttachment;
    if (own(Override::ExtendLeaderToText))
        s.flag298 = p.extendLeaderToText;
    style->setProperties(s);
    return style;
}

PvSmartPtr<PvDbMLeaderStyle> PvDbMLeader::styleForDraw() const
{
    if (auto style = openedStyle(m_properties.styleId))
        return style;
    return effectiveStyle();
}

// --- The entities of the content ---

PvSmartPtr<PvDbMText> PvDbMLeader::createMText(const PvDbMLeaderAnnotContext& context) const
{
    const MLContent_Text* content = context.textContent();
    if (!content)
        return nullptr;
    const auto text = pvCreate<PvDbMText>();
    text->setNormal(content->drawnNormal());
    if (!content->direction.isZeroLength(PvGeGlobals::zeroTolerance))
        text->setDirection(content->direction);
    text->setLocation(content->location);
    text->setTextStyle(content->textStyleId.isNull() ? m_properties.textStyleId : content->textStyleId);
    text->setColor(content->textColor);
    text->setAttachment(
        PvDbMText::withHorizontalMode(PvDbMText::Attachment::TopLeft, attachmentColumnOf(content->alignment)));
    if (context.textHeight > 0)
        text->setTextHeight(context.textHeight);
    // What a file gives and the text refuses leaves the text's default, but for the flow, which the text draws as
    // the one of the three that it stands for.
    text->setFlowDirection(textFlowOf(content->flowDirection));
    if (content->lineSpacingFactor >= PvDbMText::kFewestLineSpacing &&
        content->lineSpacingFactor <= PvDbMText::kMostLineSpacing)
        text->setLineSpacingFactor(content->lineSpacingFactor);
    if (const auto spacing = static_cast<PvDbMText::LineSpacingStyle>(content->lineSpacingStyle);
        spacing == PvDbMText::LineSpacingStyle::AtLeast || spacing == PvDbMText::LineSpacingStyle::Exactly)
        text->setLineSpacingStyle(spacing);
    if (content->boundaryWidth > 0)
        text->setWidth(content->boundaryWidth);
    const bool underlined =
        m_properties.textAttachmentDirection == 0 &&
        (pvMLeaderUnderlinesText(context.textLeftAttachment) || pvMLeaderUnderlinesText(context.textRightAttachment));
    text->setContents(underlined ? PvString(u"\\L") + content->contents : content->contents);
    std::uint8_t background = 0;
    if (content->backgroundFill)
        background |= PvDbMText::kBackgroundFill;
    if (content->useBackgroundColor)
        background |= PvDbMText::kBackgroundDrawingColor;
    text->setBackground(background, content->backgroundColor,
                        content->backgroundScaleFactor > 0 ? content->backgroundScaleFactor : text->backgroundScale());
    text->setLayer(layerId(), false);
    if (content->columnType != 0) {
        PvMTextColumnSettings columns;
        columns.type = static_cast<PvMTextColumnSettings::Type>(content->columnType);
        columns.flowReversed = content->columnFlowReversed;
        columns.width = content->columnWidth;
        columns.gutter = content->columnGutter;
        columns.autoHeight = content->columnAutoHeight;
        columns.count = static_cast<int>(content->columnSizes.size());
        if (columns.type == PvMTextColumnSettings::Type::Dynamic && !columns.autoHeight)
            columns.heights.assign(content->columnSizes.begin(), content->columnSizes.end());
        text->setColumns(columns);
    }
    return text;
}

PvSmartPtr<PvDbBlockReference> PvDbMLeader::createBlockReference(const MLContent_Block& content,
                                                                 const PvDbMLeaderStyle* style) const
{
    const PvMLeaderProperties& p = m_properties;
    const auto fromStyle = [&](Override property) { return style && !p.overrides(property); };
    const auto reference = pvCreate<PvDbBlockReference>();
    reference->setBlockTableRecord(content.blockId);
    reference->setColor(fromStyle(Override::BlockContentColor) ? style->properties().blockColor : content.blockColor,
                        false);
    reference->setNormal(content.drawnNormal());
    reference->setPosition(content.location);
    reference->setLayer(layerId(), false);
    reference->setScaleFactors(fromStyle(Override::BlockContentScale) ? style->properties().blockScale : content.scale);
    reference->setRotation(fromStyle(Override::BlockContentRotation) ? style->properties().blockRotation
                                                                     : content.rotation);
    return reference;
}

PvGeExtents3d pvMLeaderEmptyExtents()
{
    constexpr double kFar = 1e20;
    return {{kFar, kFar, kFar}, {-kFar, -kFar, -kFar}};
}

PvGeExtents3d PvDbMLeader::blockContentExtents(const MLContent_Block& content) const
{
    const PvSmartPtr<PvDbMLeaderStyle> style = openedStyle(m_properties.styleId);
    PvGeExtents3d extents = pvMLeaderEmptyExtents();
    if (const auto box = createBlockReference(content, style.get())->getGeomExtents())
        extents.addExt(*box);
    return extents;
}

PvSmartPtr<PvDbMText> PvDbMLeader::mtext() const
{
    checkReadAccess();
    return createMText(getContextData());
}

namespace {

/// The block content of the current scale's data, when both it and the context in force have one.
const MLContent_Block* currentBlockContent(const PvDbMLeader& leader)
{
    const MLContent_Block* current = leader.getContextData().blockContent();
    return current ? current : nullptr;
}

} // namespace

PvCmColor PvDbMLeader::blockContentColor() const
{
    checkReadAccess();
    const MLContent_Block* block = currentBlockContent(*this);
    return block ? block->blockColor : m_properties.blockContentColor;
}

PvGeScale3d PvDbMLeader::blockContentScale() const
{
    checkReadAccess();
    const MLContent_Block* block = currentBlockContent(*this);
    return block ? block->scale : m_properties.blockContentScale;
}

double PvDbMLeader::blockContentRotation() const
{
    checkReadAccess();
    const MLContent_Block* block = currentBlockContent(*this);
    return block ? block->rotation : m_properties.blockContentRotation;
}

PvSmartPtr<PvDbAttribute> pvMLeaderBlockAttribute(const PvDbMLeader& leader, const ML_BlockAttribute& value,
                                                  const PvGeMatrix3d& placement)
{
    PvDbObjectPtr opened;
    if (value.attDefId.openObject(opened) != PvResult::Ok)
        return nullptr;
    const auto definition = pvCast<PvDbAttributeDefinition>(opened);
    if (!definition)
        throw PvError(PvResult::NotThatKindOfClass);
    auto attribute = pvCreate<PvDbAttribute>();
    if (PvDbDatabase* drawing = leader.database())
        attribute->applyDatabaseDefaults(drawing);
    attribute->setFromDefinition(*definition, placement);
    attribute->setTextString(value.text);
    attribute->adjustAlignment();
    return attribute;
}

// --- The recompute ---

namespace {

/// The lines go to the first root that points against v, or to a new one that does.
void moveLinesToRoot(const PvDbMLeader& leader, PvDbMLeaderAnnotContext& context, std::vector<ML_LeaderLine>&& lines,
                     const PvGeVector3d& v)
{
    if (lines.empty())
        return;
    auto root = std::ranges::find_if(
        context.leaderRoots, [&](const ML_LeaderRoot& candidate) { return candidate.direction.dotProduct(v) < 0; });
    if (root == context.leaderRoots.end()) {
        ML_LeaderRoot added;
        added.leaderIndex = freeRootIndex(context);
        added.hasDirection = true;
        added.direction = -v;
        added.landingDistance = leader.properties().doglegLength;
        added.attachmentDirection = leader.properties().textAttachmentDirection;
        context.leaderRoots.push_back(std::move(added));
        root = context.leaderRoots.end() - 1;
    }
    root->hasConnectionPoint = true;
    for (ML_LeaderLine& line : lines)
        root->leaderLines.push_back(std::move(line));
    for (ML_LeaderLine& line : root->leaderLines)
        line.rootIndex = root->leaderIndex;
}

void regroupLines(const PvDbMLeader& leader, PvDbMLeaderAnnotContext& context, const PvGeVector3d& axis,
                  const PvGePoint3d& centre, const PvGeVector3d& towardsBefore)
{
    MisplacedLines moved = collectMisplacedLines(context, axis, centre);
    moveLinesToRoot(leader, context, std::move(moved.before), towardsBefore);
    moveLinesToRoot(leader, context, std::move(moved.after), -towardsBefore);
    std::erase_if(context.leaderRoots, [](const ML_LeaderRoot& root) { return root.leaderLines.empty(); });
}

} // namespace

void PvDbMLeader::recompute(PvDbMLeaderAnnotContext& context)
{
    if (m_properties.contentType == CMLContent::Text) {
        const PvSmartPtr<PvDbMText> text = createMText(context);
        if (!text)
            return;
        const MLContent_Text& content = *context.textContent();
        const PvGeVector3d up = text->normal().crossProduct(text->direction()).normal();
        const std::array<PvGePoint3d, 4> box = pvMLeaderTextBox(*text);
        const bool horizontal = m_properties.textAttachmentDirection == 0;
        const PvGeVector3d axis = horizontal ? content.direction : up;
        regroupLines(*this, context, axis, pvMidpoint(box[0], box[2]), horizontal ? -content.direction : up);
        const PvMTextLayout layout = *text->currentLayout();
        for (ML_LeaderRoot& root : context.leaderRoots) {
            const bool leftSide = content.direction.dotProduct(root.direction) >= 0;
            if (horizontal) {
                PvGePoint3d corner = leftSide ? box[0] : box[1];
                corner -= root.direction * (root.landingDistance + context.landingGap);
                pvMLeaderAttachmentOffset(layout, corner, up,
                                          leftSide ? context.textLeftAttachment : context.textRightAttachment);
                root.connectionPoint = corner;
            } else if (leftSide) {
                root.connectionPoint = pvMidpoint(box[2], box[3]) - up * context.landingGap;
            } else {
                root.connectionPoint = pvMidpoint(box[0], box[1]) + up * context.landingGap;
            }
        }
    } else if (m_properties.contentType == CMLContent::Block) {
        MLContent_Block* content = context.blockContent();
        if (!content || content->blockId.isNull())
            return;
        PvDbObjectPtr opened;
        if (content->blockId.openObject(opened) != PvResult::Ok)
            return;
        const auto block = pvCast<PvDbBlockTableRecord>(opened);
        if (!block)
            throw PvError(PvResult::NotThatKindOfClass);
        const PvGeExtents3d extents = blockContentExtents(*content);
        const double halfWidth = (extents.maxPoint().x - extents.minPoint().x) / 2;
        const PvGePoint3d base =
            context.blockConnectionType == 0 ? extents.center() : content->location + context.planeXDir * halfWidth;
        regroupLines(*this, context, context.planeXDir, base, -context.planeXDir);
        for (ML_LeaderRoot& root : context.leaderRoots)
            root.connectionPoint = base - root.direction * (root.landingDistance + halfWidth);
        content->transform = pvMLeaderBlockTransform(*content, *block, context.planeXDir);
    } else {
        return;
    }
    if (&context != &m_context && isDefaultScaleContext(context))
        m_context = context;
}

/// The block's base point to the origin, scaled, turned into the content's plane and about its normal; then moved so
/// that the block's extents keep their place against the plane's X axis.
PvGeMatrix3d pvMLeaderBlockTransform(const MLContent_Block& content, const PvDbBlockTableRecord& block,
                                     const PvGeVector3d& planeXDir)
{
    const PvGePoint3d origin = block.basePoint();
    PvGeMatrix3d m = PvGeMatrix3d::translation(-origin.asVector()) * PvGeMatrix3d::scaling(content.scale);
    m = m * PvGeMatrix3d::planeToWorld(content.drawnNormal());
    m = m * PvGeMatrix3d::rotation(content.rotation, PvGeVector3d::kZAxis);
    PvGeExtents3d extents = pvMLeaderEmptyExtents();
    if (const auto box = block.getGeomExtents())
        extents.addExt(*box);
    extents.set(extents.minPoint() + origin.asVector(), extents.maxPoint() + origin.asVector());
    const PvGePoint3d p = extents.center() - planeXDir * ((extents.maxPoint().x - extents.minPoint().x) / 2);
    PvGeMatrix3d linear = m;
    linear.setTranslation(PvGeVector3d());
    const PvGePoint3d moved = linear * p;
    return PvGeMatrix3d::translation(p - moved) * m;
}

// --- Closing ---

void PvDbMLeader::doClose()
{
    PvDbDatabase* drawing = database();
    const bool loading = drawing && drawing->isDatabaseLoading();
    if (isDBRO() && !loading && !isErased()) {
        if (isNewObject()) {
            pvMLeaderVersionXData(*this);
            recomputeCurrentContext();
        } else if (isModifiedGraphics() && !isUndoing() && !isCloned()) {
            recomputeCurrentContext();
        }
    }
    PvDbEntity::doClose();
}

void PvDbMLeader::recomputeCurrentContext()
{
    recompute(currentContextForWrite());
}

PvDbMLeaderAnnotContext& PvDbMLeader::currentContextForWrite()
{
    checkWriteAccess();
    const PvSmartPtr<PvDbMLeaderObjectContextData> data = scaleData(nullptr);
    return data ? data->contextForWrite() : m_context;
}
