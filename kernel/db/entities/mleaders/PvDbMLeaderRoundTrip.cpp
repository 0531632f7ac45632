// Saving a multileader for a version that cannot hold all of it, and taking back what such a save kept aside.

#include "kernel/db/entities/mleaders/PvDbMLeader.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/explode/PvGiDrawObjectForExplode.h"
#include "kernel/db/entities/mleaders/PvMLeaderVersions.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbRoundTrip.h"
#include "kernel/db/objects/mleaderstyles/PvDbMLeaderStyle.h"
#include "kernel/db/proxies/PvDbProxyReplacement.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/values/PvResBufCursor.h"
#include "kernel/runtime/PvError.h"

namespace {

constexpr int kSectionCode = 102;
constexpr PvStringView kSection2012 = u"ACAD_ROUNDTRIP_2012_MLEADER";
constexpr PvStringView kSection2010 = u"ACAD_ROUNDTRIP_2010_MLEADER";
constexpr PvStringView kContextSection = u"ROUNDTRIP_MLCONTEXT";
/// Followed by the number of such sections before it.
constexpr PvStringView kLineSectionPrefix = u"Leaderline";

/// The attachment that says "not set" for vertical attachment.
constexpr std::int16_t kNoAttachment = 9;
/// Vertical text attached at the middle of its top or bottom edge, with the leader running on to it.
constexpr std::int16_t kCenterAttachment = 10;
/// The horizontal attachments that stand in for the vertical ones: the middle of the top line, or its underline.
constexpr std::int16_t kMiddleOfTopLine = 4;
constexpr std::int16_t kMiddleOfBottomLine = 5;
constexpr std::int16_t kUnderlineBottomLine = 6;
constexpr std::int16_t kTopOfTopLine = 0;

/// The gap between text and leader, as a share of the text height.
constexpr double kGapPerTextHeight = 0.1;

/// The per-line values and the group that keeps each in a "Leaderline" section.
struct LineValueGroup {
    PvMLeaderLineOverride value;
    int code;
};
constexpr LineValueGroup kLineValueGroups[] = {
    {PvMLeaderLineOverride::LineType, 170}, {PvMLeaderLineOverride::LineColor, 92},
    {PvMLeaderLineOverride::Linetype, 340}, {PvMLeaderLineOverride::LineWeight, 171},
    {PvMLeaderLineOverride::ArrowSize, 40}, {PvMLeaderLineOverride::Arrowhead, 341},
};

void appendLineValue(PvResBufChain& chain, const ML_LeaderLine& line, const LineValueGroup& group)
{
    switch (group.code) {
    case 170: chain.append(170, line.lineType); break;
    case 92: chain.append(92, static_cast<std::int32_t>(line.lineColor.color())); break;
    case 340: chain.append(340, line.linetypeId); break;
    case 171: chain.append(171, static_cast<std::int16_t>(line.lineWeight)); break;
    case 40: chain.append(40, line.arrowSize); break;
    case 341: chain.append(341, line.arrowheadId); break;
    default: break;
    }
}

/// Where a vertically attached text lies: the corners of its box and the steps that the conversion takes.
struct TextBox {
    PvGePoint3d topLeft;
    PvGePoint3d bottomLeft;
    /// Along the top edge, of unit length, and its length; down the left edge, of unit length.
    PvGeVector3d across;
    double width = 0.0;
    PvGeVector3d down;

    PvGePoint3d topMiddle() const { return topLeft + across * (width / 2); }
    PvGePoint3d bottomMiddle() const { return bottomLeft + across * (width / 2); }
};

PvGeVector3d unitOrZero(const PvGeVector3d& vector, double* length = nullptr)
{
    // The sides of a text a trillionth high are sides too.
    const double size = vector.length();
    const bool hasLength = size > kPvTiny;
    if (length)
        *length = hasLength ? size : 0.0;
    return hasLength ? vector / size : vector;
}

/// The corners of the text that the context's content makes; a context without text has a box of no size at its
/// base point.
TextBox textBoxOf(const PvDbMLeader& leader, const PvDbMLeaderAnnotContext& context)
{
    TextBox box{.topLeft = context.contentBasePoint, .bottomLeft = context.contentBasePoint};
    const PvSmartPtr<PvDbMText> text = leader.createMText(context);
    if (!text)
        return box;
    const std::array<PvGePoint3d, 4> corners = text->boundingPoints();
    box.topLeft = corners[0];
    box.bottomLeft = corners[2];
    box.across = unitOrZero(corners[1] - corners[0], &box.width);
    box.down = unitOrZero(corners[2] - corners[0]);
    return box;
}

/// Whether some root meets the text nearer the middle of its bottom edge than of its top edge.
bool hasRootNearerTheBottom(const PvDbMLeaderAnnotContext& context, const TextBox& box)
{
    for (const ML_LeaderRoot& root : context.leaderRoots) {
        if ((root.connectionPoint - box.bottomMiddle()).lengthSqrd() <
            (root.connectionPoint - box.topMiddle()).lengthSqrd())
            return true;
    }
    return false;
}

bool attachesAtTheCenter(const PvDbMLeaderAnnotContext& context)
{
    return context.textBottomAttachment == kCenterAttachment || context.textTopAttachment == kCenterAttachment;
}

} // namespace

// Saving

PvDbObject::Replacement PvDbMLeader::replacementForSave(const PvDbConversion& to)
{
    if (to.version <= DwgVersion::R13) {
        // What it explodes into: its content stays an entity, its text included.
        PvGiDrawObjectForExplodeBlockRefGeometry sink;
        return pvDbDecomposeByExplode(*this, to.version, sink);
    }
    if (to.version <= DwgVersion::R14 && to.format != PvDbFileType::Dwg && database()->savesRoundTrip())
        return {.object = pvCreateProxyReplacement(*this, to.version)};
    return {};
}

/// R14 keeps the multileader as a proxy, or not at all; the 2000 to 2010 formats keep what they lack in the round-trip
/// record, having turned vertically attached text into text attached at the side for older versions.
void PvDbMLeader::doDecomposeForSave(const PvDbConversion& to)
{
    if (to.version <= DwgVersion::R13)
        return;
    const bool savesRoundTrip = database()->savesRoundTrip();
    if (to.version <= DwgVersion::R14) {
        if (!savesRoundTrip)
            erase();
        return;
    }
    if (to.version > DwgVersion::R2010 || !savesRoundTrip)
        return;
    PvDbEntity::doDecomposeForSave(to);
    if (!isDBRO())
        return;
    PvResBufChain chain;
    if (m_properties.extendLeaderToText)
        chain.append(kSectionCode, PvString(kSection2012)).append(295, true);
    if (!pvMLeaderFiles2010Fields(to.version)) {
        if (!m_context.leaderRoots.empty() && m_context.leaderRoots.front().attachmentDirection != 0) {
            appendContextSection(chain);
            // The file gets the flattened context as it is: laid out anew as the multileader closes, it would no
            // longer be what the load turns back.
            const bool wasModified = isModifiedGraphics();
            checkWriteAccess();
            flattenVerticalAttachment(m_context);
            setGraphicsModified(wasModified);
        }
        appendLineSections(chain);
        append2010Section(chain);
    }
    if (chain.head())
        createXrecord(kRoundTripRecordKey)->setFromResBufChain(chain.head());
}

/// The attachments and dogleg lengths as they were before the text was attached at the side.
void PvDbMLeader::appendContextSection(PvResBufChain& chain) const
{
    const PvDbMLeaderAnnotContext& context = m_context;
    chain.append(kSectionCode, PvString(kContextSection))
        .append(272, context.leaderRoots.front().attachmentDirection)
        .append(174, context.textLeftAttachment)
        .append(175, context.textRightAttachment);
    if (context.textTopAttachment != kNoAttachment)
        chain.append(273, context.textTopAttachment);
    if (context.textBottomAttachment != kNoAttachment)
        chain.append(274, context.textBottomAttachment);
    for (std::size_t i = 0; i < context.leaderRoots.size(); ++i)
        chain.append(91, static_cast<std::int32_t>(i)).append(40, context.leaderRoots[i].landingDistance);
}

/// One section for each line with values of its own, named after the number of such sections before it.
void PvDbMLeader::appendLineSections(PvResBufChain& chain) const
{
    std::int32_t position = 0;
    int written = 0;
    for (const ML_LeaderRoot& root : m_context.leaderRoots) {
        for (const ML_LeaderLine& line : root.leaderLines) {
            if (line.lineOverrideFlags != 0) {
                chain.append(kSectionCode, pvFormat(u"%ls%d", kLineSectionPrefix, written++)).append(91, position);
                for (const LineValueGroup& group : kLineValueGroups) {
                    if (line.overrides(group.value))
                        appendLineValue(chain, line, group);
                }
                chain.append(93, static_cast<std::int32_t>(line.lineOverrideFlags));
            }
            ++position;
        }
    }
}

void PvDbMLeader::append2010Section(PvResBufChain& chain) const
{
    chain.append(kSectionCode, PvString(kSection2010));
    if (m_properties.textAttachmentDirection != 0) {
        chain.append(272, m_properties.textAttachmentDirection)
            .append(173, m_context.textLeftAttachment)
            .append(174, m_context.textRightAttachment)
            .append(41, m_properties.doglegLength);
    }
    if (m_context.textBottomAttachment != kNoAttachment)
        chain.append(273, m_context.textBottomAttachment);
    if (m_context.textTopAttachment != kNoAttachment)
        chain.append(274, m_context.textTopAttachment);
}

/// The landings fold into the connection points, and the text is attached at its side, where versions before 2010
/// show it as the vertical attachment did.
void PvDbMLeader::flattenVerticalAttachment(PvDbMLeaderAnnotContext& context)
{
    for (ML_LeaderRoot& root : context.leaderRoots) {
        root.connectionPoint += root.direction * root.landingDistance;
        root.landingDistance = 0.0;
    }
    const TextBox box = textBoxOf(*this, context);
    const double gap = kGapPerTextHeight * context.textHeight;
    context.textLeftAttachment =
        context.textBottomAttachment == kCenterAttachment ? kMiddleOfBottomLine : kMiddleOfTopLine;
    context.textRightAttachment =
        context.textTopAttachment == kCenterAttachment && !hasRootNearerTheBottom(context, box) ? kUnderlineBottomLine
                                                                                                : kTopOfTopLine;
    m_properties.setOverride(PvMLeaderOverride::TextLeftAttachment, true);
    m_properties.setOverride(PvMLeaderOverride::TextRightAttachment, true);
    m_properties.doglegLength = 0.0;
    if (!attachesAtTheCenter(context))
        return;
    context.contentBasePoint -= box.across * (box.width / 2 + context.landingGap);
    if (context.textRightAttachment == kUnderlineBottomLine)
        context.contentBasePoint -= box.down * (2 * gap + context.textHeight);
}

/// Undoes `flattenVerticalAttachment` once the record has given back the attachments and landings.
void PvDbMLeader::restoreVerticalAttachment(PvDbMLeaderAnnotContext& context)
{
    if (attachesAtTheCenter(context)) {
        const TextBox box = textBoxOf(*this, context);
        const double gap = kGapPerTextHeight * context.textHeight;
        context.contentBasePoint += box.across * (box.width / 2 + context.landingGap);
        if (context.textTopAttachment == kCenterAttachment && !hasRootNearerTheBottom(context, box))
            context.contentBasePoint += box.down * (2 * gap + context.textHeight);
    }
    for (ML_LeaderRoot& root : context.leaderRoots)
        root.connectionPoint -= root.direction * root.landingDistance;
}

// Loading

void PvDbMLeader::doComposeForLoad(const PvDbConversion& from)
{
    PvDbEntity::doComposeForLoad(from);
    pvMLeaderVersionXData(*this);
    const PvDbObjectId dictionaryId = extensionDictionary();
    if (!dictionaryId)
        return;
    const auto dictionary = pvStrictCast<PvDbDictionary>(dictionaryId.openObject());
    const auto record = dictionary ? findXrecord(kRoundTripRecordKey, PvDbOpenMode::Write) : nullptr;
    if (!record)
        return;
    const PvResBufPtr chain = record->resBufChain();
    if (!readRoundTripSections(chain.get()))
        return;
    dictionaryId.safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write)->remove(kRoundTripRecordKey);
    record->erase();
    releaseExtensionDictionary();
}

/// Applies the sections in their order. False, keeping the record, at a section of another program's that begins
/// with "A"; a section of no known name is passed over.
bool PvDbMLeader::readRoundTripSections(const PvResBuf* first)
{
    PvResBufCursor items(first);
    const auto untilNextSection = [&](auto&& take) {
        while (items.peek() && !items.nextIs(kSectionCode))
            take(items.take());
    };
    while (items.nextIs(kSectionCode)) {
        const PvString name = items.take().getString();
        if (name == kSection2010) {
            untilNextSection([&](const PvResBuf& item) { read2010Value(item); });
        } else if (name == kSection2012) {
            untilNextSection([&](const PvResBuf& item) {
                if (item.restype() == 295)
                    m_properties.extendLeaderToText = item.getInteger() != 0;
            });
        } else if (name.startsWith(u"A")) {
            return false;
        } else if (name.startsWith(kLineSectionPrefix)) {
            if (items.nextIs(kSectionCode))
                continue;
            const PvResBuf* position = items.takeIf(91);
            ML_LeaderLine* line = position && position->getInteger() >= 0
                                      ? m_context.leaderLineAt(static_cast<std::size_t>(position->getInteger()))
                                      : nullptr;
            if (!line)
                return true; // The walk ends here, and the record goes as after the last section.
            untilNextSection([&](const PvResBuf& item) { readLineValue(item, *line); });
        } else if (name == kContextSection) {
            std::size_t root = 0;
            untilNextSection([&](const PvResBuf& item) { readContextValue(item, root); });
            restoreVerticalAttachment(m_context);
        } else {
            untilNextSection([](const PvResBuf&) {});
        }
    }
    return true;
}

void PvDbMLeader::read2010Value(const PvResBuf& item)
{
    switch (item.restype()) {
    case 41: m_properties.doglegLength = item.getDouble(); break;
    case 173: m_context.textLeftAttachment = item.getInt16(); break;
    case 174: m_context.textRightAttachment = item.getInt16(); break;
    case 272: m_properties.textAttachmentDirection = item.getInt16(); break;
    case 273: m_context.textBottomAttachment = item.getInt16(); break;
    case 274: m_context.textTopAttachment = item.getInt16(); break;
    default: break;
    }
}

void PvDbMLeader::readLineValue(const PvResBuf& item, ML_LeaderLine& line)
{
    switch (item.restype()) {
    case 170: line.lineType = item.getInt16(); break;
    case 40: line.arrowSize = item.getDouble(); break;
    case 92: line.lineColor = PvCmEntityColor::fromRawWord(static_cast<std::uint32_t>(item.getInteger())); break;
    case 93: line.lineOverrideFlags = static_cast<std::uint32_t>(item.getInteger()); break;
    case 171: line.lineWeight = item.getInt16(); break;
    case 340: line.linetypeId = item.getObjectId(database()); break;
    case 341: line.arrowheadId = item.getObjectId(database()); break;
    default: break;
    }
}

/// 91 chooses the root that a following 40 gives its landing.
void PvDbMLeader::readContextValue(const PvResBuf& item, std::size_t& root)
{
    switch (item.restype()) {
    case 91: root = static_cast<std::size_t>(std::max<std::int64_t>(item.getInteger(), 0)); break;
    case 40:
        if (root < m_context.leaderRoots.size())
            m_context.leaderRoots[root].landingDistance = item.getDouble();
        break;
    case 174: m_context.textLeftAttachment = item.getInt16(); break;
    case 175: m_context.textRightAttachment = item.getInt16(); break;
    case 272:
        for (ML_LeaderRoot& each : m_context.leaderRoots)
            each.attachmentDirection = item.getInt16();
        break;
    case 273: m_context.textTopAttachment = item.getInt16(); break;
    case 274: m_context.textBottomAttachment = item.getInt16(); break;
    default: break;
    }
}
