// What a multileader takes from its style, and the audit of what it refers to.

#include "kernel/db/entities/mleaders/PvDbMLeader.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvDbObjectIterator.h"
#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/objects/mleaderstyles/PvDbMLeaderStyle.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/db/tables/PvDbSymbolTableRecord.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTableRecord.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/runtime/PvMessage.h"

using Override = PvMLeaderOverride;

namespace {

/// Any error in opening counts as not opening.
template <class Record>
bool opensAs(PvDbObjectId id)
{
    try {
        return static_cast<bool>(id.openObject<Record>());
    } catch (const PvError&) {
        return false;
    }
}

} // namespace

void PvDbMLeader::doApplyDatabaseDefaults(PvDbDatabase& database)
{
    m_properties.styleId = pvDbCurrentMLeaderStyle(database);
    applyStyle();
}

void PvDbMLeader::applyStyle()
{
    checkWriteAccess();
    if (m_properties.styleId.isNull())
        return;
    PvDbObjectPtr opened;
    if (m_properties.styleId.openObject(opened) != PvResult::Ok)
        return;
    const auto style = pvCast<PvDbMLeaderStyle>(opened);
    if (!style)
        throw PvError(PvResult::NotThatKindOfClass);
    const PvMLeaderStyleProperties& s = style->properties();
    PvMLeaderProperties& p = m_properties;
    PvDbMLeaderAnnotContext& context = m_context;
    const auto fromStyle = [&](Override property) { return !p.overrides(property); };

    p.enableAnnotationScale = s.annotative;
    if (fromStyle(Override::LeaderLinetype))
        p.leaderLinetypeId = s.leaderLinetypeId;
    if (fromStyle(Override::LeaderLineWeight))
        p.leaderLineWeight = s.leaderLineweight;
    if (fromStyle(Override::LeaderLineColor))
        p.leaderLineColor = s.leaderLineColor;
    if (fromStyle(Override::EnableLanding))
        p.enableLanding = s.landingEnabled;
    if (fromStyle(Override::EnableDogleg))
        p.enableDogleg = s.doglegEnabled;
    if (fromStyle(Override::DoglegLength))
        p.doglegLength = s.doglegLength;
    if (fromStyle(Override::ArrowheadSize))
        context.arrowheadSize = s.arrowSize;
    p.arrowheadSize = context.arrowheadSize;

    if (fromStyle(Override::Arrowhead))
        p.arrowheadId = s.arrowSymbolId;
    if (fromStyle(Override::TextStyle))
        p.textStyleId = s.textStyleId;
    if (fromStyle(Override::TextAngleType))
        p.textAngleType = s.textAngleType;
    if (fromStyle(Override::TextColor))
        p.textColor = s.textColor;
    if (fromStyle(Override::EnableFrameText))
        p.enableFrameText = s.frameText;
    if (fromStyle(Override::BlockContent))
        p.blockContentId = s.blockId;
    if (fromStyle(Override::BlockContentScale))
        p.blockContentScale = s.blockScale;
    if (fromStyle(Override::BlockContentColor))
        p.blockContentColor = s.blockColor;
    if (fromStyle(Override::BlockContentRotation))
        p.blockContentRotation = s.blockRotation;
    if (fromStyle(Override::TextAttachmentDirection))
        p.textAttachmentDirection = s.textAttachmentDirection;

    if (fromStyle(Override::ContentType)) {
        p.contentType = s.contentType;
        context.setContentKind(s.contentType);
        context.contentBasePoint = PvGePoint3d(-s.landingGap, 0, 0);
        if (p.contentType == CMLContent::Block) {
            setBlockAttributesFromBlock(p.blockContentId);
            if (MLContent_Block* block = context.blockContent()) {
                block->scale = p.blockContentScale;
                block->blockColor = p.blockContentColor;
                block->blockId = p.blockContentId;
            }
        }
    }

    if (fromStyle(Override::TextLeftAttachment))
        context.textLeftAttachment = s.leftTextAttachment;
    if (fromStyle(Override::TextRightAttachment))
        context.textRightAttachment = s.rightTextAttachment;
    if (fromStyle(Override::TextTopAttachment))
        context.textTopAttachment = s.topTextAttachment;
    if (fromStyle(Override::TextBottomAttachment))
        context.textBottomAttachment = s.bottomTextAttachment;
    if (fromStyle(Override::TextAlignmentType))
        context.textAlignmentType = s.textAlignmentType;
    if (fromStyle(Override::BlockConnectionType))
        context.blockConnectionType = s.blockConnectionType;
    if (fromStyle(Override::TextHeight))
        context.textHeight = s.textHeight;
    if (fromStyle(Override::Scale))
        context.overallScale = s.scale;
    if (fromStyle(Override::LandingGap))
        context.landingGap = s.landingGap;
    if (fromStyle(Override::ExtendLeaderToText))
        p.extendLeaderToText = s.flag298;

    if (fromStyle(Override::DefaultTextContents) && context.textContent())
        setTextFromMText(context, *style->makeDefaultMText());
}

void PvDbMLeader::setBlockAttributesFromBlock(PvDbObjectId blockId)
{
    checkWriteAccess();
    const auto block = blockId.openObject<PvDbBlockTableRecord>();
    if (!block)
        return;
    m_blockAttributes.clear();
    if (!block->hasAttributeDefinitions())
        return;
    std::int16_t index = 0;
    for (PvDbObjectIterator it = block->newIterator(); !it.done(); it.step()) {
        const auto definition = it.objectId().openObject<PvDbAttributeDefinition>();
        if (!definition)
            continue;
        m_blockAttributes.push_back(
            {.attDefId = it.objectId(), .text = definition->textString(), .index = ++index, .width = 0.0});
    }
}

void PvDbMLeader::setTextFromMText(PvDbMLeaderAnnotContext& context, const PvDbMText& text)
{
    MLContent_Text* content = context.textContent();
    if (!content)
        throw PvError(PvResult::NotApplicable);
    checkWriteAccess();
    content->normal = text.normal();
    content->direction = text.direction();
    content->textStyleId = text.textStyle();
    m_properties.textStyleId = text.textStyle();
    content->textColor = text.color();
    // The content's alignment counts the attachment's columns from 1.
    const int column = (static_cast<int>(text.attachment()) - 1) % 3;
    content->alignment = static_cast<std::int16_t>(column + 1);
    context.textHeight = text.textHeight();
    content->flowDirection = static_cast<std::int16_t>(text.flowDirection());
    content->lineSpacingFactor = text.lineSpacingFactor();
    content->lineSpacingStyle = static_cast<std::int16_t>(text.lineSpacingStyle());
    content->boundaryWidth = text.width();
    content->contents = text.contents();
    const std::uint8_t background = text.backgroundFlags();
    content->useBackgroundColor = (background & PvDbMText::kBackgroundDrawingColor) != 0;
    content->backgroundFill = (background & PvDbMText::kBackgroundFill) != 0;
    content->backgroundColor = text.backgroundColor();
    content->backgroundScaleFactor = text.backgroundScale();
    content->location = context.contentPlane().closestPointTo(text.location());
    const PvGeVector3d up = content->normal.crossProduct(content->direction).normal();
    context.contentBasePoint =
        content->location - content->direction * context.landingGap - up * (context.textHeight / 2);
}

void PvDbMLeader::doAudit(PvDbAuditInfo& info)
{
    PvDbEntity::doAudit(info);
    PvDbDatabase* drawing = database();
    const PvDbObjectId linetype = m_properties.leaderLinetypeId;
    if (!opensAs<PvDbLinetypeTableRecord>(linetype) &&
        info.report(this, pvFormatMessage(PvMessage::LineTypeId, pvDbObjectIdName(linetype)),
                    pvMessageText(PvMessage::Invalid),
                    pvFormatMessage(PvMessage::SetToDefaultLineType, PvDbSymbolName::kByLayer)) &&
        drawing && upgradeToWrite() == PvResult::Ok) {
        m_properties.leaderLinetypeId = drawing->getLinetypeByLayerId();
    }

    if (m_properties.contentType != CMLContent::Text)
        return;
    MLContent_Text* text = getContextData().textContent();
    if (!text)
        return;
    const PvDbObjectId style = text->textStyleId;
    if (!opensAs<PvDbTextStyleTableRecord>(style) &&
        info.report(this, pvFormatMessage(PvMessage::TextStyle, style.getHandle().toString()),
                    pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::SetToDefault)) &&
        drawing && upgradeToWrite() == PvResult::Ok) {
        text->textStyleId = drawing->getTextStyleStandardId();
    }
}
