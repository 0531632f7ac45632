#include "kernel/db/entities/text/PvDbAttribute.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/annotation/PvDbCannoscale.h"
#include "kernel/db/annotation/PvDbContextDataForDraw.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/annotation/PvDbTextObjectContextData.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/fields/PvDbField.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/filers/PvDbXrecDxfFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbRoundTrip.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/runtime/PvError.h"

// Attributes are not the text's subclass in DXF: their records hold "AcDbText" and then their own.
PV_DEFINE_CLASS(PvDbAttribute, .name = u"AcDbAttribute", .dxfName = u"ATTRIB", .appName = kCoreAppName, .dwgType = 2,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDbAttributeDefinition, .name = u"AcDbAttributeDefinition", .dxfName = u"ATTDEF",
                .appName = kCoreAppName, .dwgType = 3, .version = DwgVersion::R13,
                .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kAttributeSubclass = u"AcDbAttribute";
constexpr PvStringView kDefinitionSubclass = u"AcDbAttributeDefinition";
constexpr PvStringView kTextSubclass = u"AcDbText";
/// DXF group 70 holds these; the lock has a group of its own.
constexpr std::uint8_t kFiledFlags = 0xF;

enum class AttributeMode : std::int16_t { None = 0, Normal = 1, All = 2 };

/// What files before multi-line attributes keep of one, in the attribute's extension dictionary.
constexpr PvStringView kMultilineRecord = u"ACAD_MLATT";
/// The record's first group: whose it is.
constexpr std::int16_t kAttributeRecord = 2;
constexpr std::int16_t kDefinitionRecord = 4;
constexpr PvStringView kEmbeddedObject = u"Embedded Object";
/// The field of a multi-line attribute's whole text, kept apart from its first line's while it is saved.
constexpr PvStringView kLinesField = u"MATT_ATTR_FIELDS";
/// The round-trip entry of the multiline text's height.
constexpr PvStringView kHeightEntry = u"ACAD_MATT_HEIGHT";
/// Extended data that holds the lock of an attribute for files that have no place for it.
constexpr PvStringView kLockApplication = u"AcDbAttr";
constexpr int kApplicationName = 1001;
constexpr int kXDataInteger16 = 1070;
/// How far a chain of referenced drawings is followed to the one that shows them all; a loop ends there.
constexpr int kMaxXrefDepth = 64;

/// The codes of multiline text that lose their argument, up to the ";" that ends it, on a single line.
bool isDroppedCode(char16_t code)
{
    constexpr std::u16string_view kDropped = u"ACHQTWachqtw";
    return kDropped.find(code) != std::u16string_view::npos;
}

/// The horizontal mode of single-line text in an attachment's column, and the vertical mode of its row.
PvDbText::HorizontalMode horizontalModeOf(PvDbMText::Attachment attachment)
{
    return static_cast<PvDbText::HorizontalMode>((static_cast<int>(attachment) - 1) % 3);
}

PvDbText::VerticalMode verticalModeOf(PvDbMText::Attachment attachment)
{
    constexpr PvDbText::VerticalMode kByRow[] = {PvDbText::VerticalMode::Top, PvDbText::VerticalMode::Middle,
                                                 PvDbText::VerticalMode::Bottom};
    return kByRow[(static_cast<int>(attachment) - 1) / 3 % 3];
}

/// The tag of one line of a multi-line attribute saved line by line, counted from 1.
PvString lineTag(PvStringView tag, std::size_t line)
{
    return pvFormat(u"%ls_%03d", tag, static_cast<int>(line));
}

void expectGroup(PvDbDxfFiler& filer, int code)
{
    if (filer.nextItem() != code)
        pvThrowError(PvResult::InvalidResBuf);
}

} // namespace

PvString pvMTextContentsToSingleLine(PvStringView contents)
{
    const std::u16string_view text = contents;
    std::u16string line;
    bool underline = false;
    bool overline = false;
    bool underlineCodeSeen = false;
    bool stacked = false;
    std::size_t sinceBrace = 0;
    // Where a decoration changes while characters of the group stand decorated, both codes close and reopen.
    const auto decorationCode = [&](std::u16string_view code) {
        if (sinceBrace != 0 && (underline || overline)) {
            line += u"%%U%%O";
            return;
        }
        line += code;
        sinceBrace = 0;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'{') {
            sinceBrace = 0;
            continue;
        }
        if (c == u'}') {
            underline = overline = underlineCodeSeen = false;
            if (stacked && i + 1 < text.size())
                line += u"\\P";
            stacked = false;
            continue;
        }
        if (c != u'\\' || i + 1 == text.size()) {
            line += c;
            ++sinceBrace;
            continue;
        }
        const char16_t code = text[++i];
        switch (code) {
        case u'L':
            underlineCodeSeen = true;
            decorationCode(u"%%U");
            underline = !underline;
            break;
        case u'l':
            if (!underlineCodeSeen) {
                line += u"%%O";
                underline = !underline;
            }
            break;
        case u'O':
            decorationCode(u"%%O");
            overline = !overline;
            break;
        case u'o':
            line += u"%%U";
            overline = !overline;
            break;
        case u'P':
            line += u"\\P";
            if (i + 2 < text.size() && text[i + 1] == u'\\' && (text[i + 2] == u'l' || text[i + 2] == u'u')) {
                underline = overline = false;
                sinceBrace = 0;
            } else if (sinceBrace != 0 && (underline || overline)) {
                line += u"%%U%%O";
            }
            break;
        case u'S':
            line += u"\\P";
            stacked = true;
            for (; i + 1 < text.size() && text[i + 1] != u'}'; ++i) {
                const char16_t part = text[i + 1];
                if (part == u';' && i + 2 < text.size() && text[i + 2] == u'}')
                    continue;
                if (part == u'#' || part == u'/' || part == u'^' || part == u'~')
                    line += u"\\P";
                else
                    line += part;
            }
            break;
        default:
            if (isDroppedCode(code)) {
                if (sinceBrace != 0 && overline)
                    line += u"%%O";
                while (i + 1 < text.size() && text[i + 1] != u';' && text[i + 1] != u'}')
                    ++i;
                if (i + 1 < text.size() && text[i + 1] == u';')
                    ++i;
                break;
            }
            // An escaped character, or a code that a single line keeps as it stands.
            line += c;
            line += code;
            sinceBrace += 2;
            break;
        }
    }
    return PvString(std::move(line));
}

void PvDbAttribute::setTag(PvString tag)
{
    checkWriteAccess();
    m_tag = std::move(tag);
}

void PvDbAttribute::setFieldLength(std::int16_t length)
{
    checkWriteAccess();
    m_fieldLength = length;
}

void PvDbAttribute::setFlag(Flag flag, bool on)
{
    checkWriteAccess();
    m_flags.set(flag, on);
}

bool PvDbAttribute::isShownByMode(const PvDbDatabase* drawing) const
{
    const auto mode = drawing ? static_cast<AttributeMode>(drawing->header().getATTMODE()) : AttributeMode::Normal;
    return mode == AttributeMode::All || (mode == AttributeMode::Normal && !isInvisible());
}

std::int16_t PvDbAttribute::filedFlags() const
{
    return static_cast<std::int16_t>(m_flags.bits() & kFiledFlags);
}

void PvDbAttribute::setMultilineText(PvSmartPtr<PvDbMText> text)
{
    checkWriteAccess();
    m_multilineText = std::move(text);
}

namespace {

/// The words of multiline contents on one line: "\P", "\L" and "\O" go, so do the braces that no backslash
/// escapes, and then "\\", "\{" and "\}" become the characters that they escape.
PvString wordsOnOneLine(PvStringView contents)
{
    constexpr std::u16string_view kDroppedCodes = u"PLO";
    constexpr std::u16string_view kEscaped = u"\\{}";
    const std::u16string_view text = contents;
    std::u16string kept;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            if (kDroppedCodes.find(text[i + 1]) == std::u16string_view::npos)
                kept += text.substr(i, 2);
            ++i;
        } else if (c != u'{' && c != u'}') {
            kept += c;
        }
    }
    std::u16string line;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (kept[i] == u'\\' && i + 1 < kept.size() && kEscaped.find(kept[i + 1]) != std::u16string_view::npos)
            ++i;
        line += kept[i];
    }
    return PvString(std::move(line));
}

} // namespace

void PvDbAttribute::setMultiline(bool on)
{
    checkWriteAccess();
    if (!on) {
        if (m_multilineText) {
            // The field, if any, stays: the words are still its.
            storeTextString(wordsOnOneLine(m_multilineText->contents()));
            m_multilineText = nullptr;
        }
        return;
    }
    if (m_multilineText)
        return;
    // An attribute without a style of its own takes the drawing's standard style, which the text shares.
    setTextStyle(textStyle());
    auto text = pvCreate<PvDbMText>();
    text->setDatabase(database());
    text->copyPropertiesFrom(*this);
    text->setContents(textString());
    text->setLocation(position() + upDirection(rotation()) * height());
    text->setAttachment(PvDbMText::Attachment::TopLeft);
    text->setNormal(normal());
    text->setRotation(rotation());
    text->setTextHeight(height());
    text->setTextStyle(textStyle());
    m_multilineText = std::move(text);
}

void PvDbAttribute::setTextString(PvString text)
{
    if (m_multilineText) {
        checkWriteAccess();
        m_multilineText->setContents(text);
    }
    PvDbText::setTextString(std::move(text));
}

PvGeVector3d PvDbAttribute::upDirection(double rotation) const
{
    PvGeVector3d up = PvGeVector3d::kYAxis;
    up.rotateBy(rotation, PvGeVector3d::kZAxis);
    if (normal() != PvGeVector3d::kZAxis)
        up = PvGeMatrix3d::planeToWorld(normal()) * up;
    return up;
}

void PvDbAttribute::setPosition(const PvGePoint3d& point, PvDbTextObjectContextData* context)
{
    PvDbText::setPosition(point, context);
    const Anchor own = ownAnchor();
    const PvGeVector3d up = upDirection(own.rotation);
    if (context) {
        auto* attributeData = pvStrictCast<PvDbMTextAttributeObjectContextData>(context);
        if (const PvDbMTextObjectContextDataPtr& mtextData = attributeData->mtextContextData()) {
            mtextData->setLocation(point + up * own.height);
            mtextData->setPlacedByAttribute(true);
        }
    }
    if (m_multilineText && (!context || context->isDefaultContextData()))
        m_multilineText->setLocation(alignmentPoint(context));
}

PvResult PvDbAttribute::doTransformBy(const PvGeMatrix3d& matrix)
{
    if (const PvResult result = PvDbText::doTransformBy(matrix); result != PvResult::Ok)
        return result;
    return transformMultilineText(matrix);
}

PvResult PvDbAttribute::transformMultilineText(const PvGeMatrix3d& matrix)
{
    if (!m_multilineText)
        return PvResult::Ok;
    const PvDbContextDataSubManager* scales =
        contextDataManager() ? contextDataManager()->getSubManager(kAnnotationScalesCollection) : nullptr;
    for (std::size_t i = 0; scales && i < scales->size(); ++i) {
        const auto data = pvCast<PvDbMTextAttributeObjectContextData>(scales->entryAt(i).data);
        if (data && data->mtextContextData())
            data->mtextContextData()->transformBy(matrix);
    }
    return m_multilineText->transformBy(matrix);
}

void PvDbAttribute::drawContent(PvGiWorldDraw& draw) const
{
    if (m_multilineText)
        draw.geometry().draw(*m_multilineText);
    else
        drawText(draw, draw.geometry(), textString(), ownAnchor(), nullptr);
}

void PvDbAttribute::drawContentAt(PvGiCommonDraw& draw, PvGiGeometry& geometry, const PvDbDrawnContextData& drawn) const
{
    if (!m_multilineText) {
        PvDbText::drawAt(draw, geometry, drawn);
        return;
    }
    const auto* data = pvStrictCast<PvDbMTextAttributeObjectContextData>(drawn.data.get());
    m_multilineText->drawAtScale(draw, geometry, data ? data->mtextContextData().get() : nullptr, drawn.scaleRatio);
}

bool PvDbAttribute::doWorldDraw(PvGiWorldDraw& draw) const
{
    if (!isShownByMode(database()))
        return true;
    if (drawsPerViewport(draw))
        return false;
    drawContent(draw);
    return true;
}

void PvDbAttribute::drawAt(PvGiCommonDraw& draw, PvGiGeometry& geometry, const PvDbDrawnContextData& drawn) const
{
    if (isShownByMode(database()))
        drawContentAt(draw, geometry, drawn);
}

void PvDbAttribute::doComposeForLoad(const PvDbConversion& from)
{
    composeStringForLoad(from);
    composeLock();
    composeMultilineText();
    composeLinesField();
    // A file has its fields after its texts. A definition keeps the default value that its record holds.
    if (mayHaveFields()) {
        if (m_multilineText)
            takeFieldText();
        else if (!pvCast<PvDbAttributeDefinition>(this))
            takeLoadedFieldText();
    }
    // Once the drawing's layers and the like are all there, the text takes the attribute's.
    if (m_multilineText)
        m_multilineText->copyPropertiesFrom(*this);
    releaseExtensionDictionary();
    // Putting the attribute together is not a change of it.
    setGraphicsModified(false);
}

void PvDbAttribute::doClose()
{
    PvDbText::doClose();
    if (!isModifiedGraphics())
        return;
    if (!hasState(State::Undoing))
        m_savedPosition.reset();
    takeFieldText();
}

void PvDbAttribute::takeFieldText()
{
    const auto field =
        m_multilineText ? pvCast<PvDbField>(getField(PvDbField::kTextProperty, PvDbOpenMode::Read)) : nullptr;
    if (field && field->hasValue())
        m_multilineText->setContents(field->fieldCode(PvDbField::CodeOption::kEvaluatedText));
}

void PvDbAttribute::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbText::doDecomposeForSave(to);
    if (!isDBRO())
        return;
    if (to.version <= DwgVersion::R2004 && lockPositionInBlock())
        decomposeLock();
    if (m_multilineText)
        decomposeMultilineText(to);
    setGraphicsModified(false);
}

/// Versions before 2007 keep the lock in extended data: the application's name, 0 and the lock.
void PvDbAttribute::decomposeLock()
{
    PvResBufChain items;
    items.append(kXDataInteger16, std::int16_t{0}).append(kXDataInteger16, std::int16_t{1});
    pvDbSetAppXData(*this, PvString(kLockApplication), items.head());
}

void PvDbAttribute::decomposeMultilineText(const PvDbConversion& to)
{
    if (const PvDbDictionaryPtr fields = getFieldDictionary(PvDbOpenMode::Write))
        fields->setName(PvDbField::kTextProperty, kLinesField);
    setHorizontalMode(HorizontalMode::Left);
    setVerticalMode(VerticalMode::Baseline);
    const PvSmartPtr<PvDbMText> text = std::exchange(m_multilineText, nullptr);
    PvArray<PvDbMText::SingleLine> lines = text->singleLines();
    // A line that wraps or a paragraph that ends the text leaves nothing on a last line of its own.
    if (lines.size() > 1 && lines.back().text.isEmpty())
        lines.pop_back();
    if (lines.empty())
        lines.push_back({.position = position()});
    const PvString tag = m_tag;
    m_tag = lineTag(tag, 1);
    storeTextString(lines.front().text);
    setPosition(m_savedPosition.value_or(lines.front().position));
    const PvDbObjectIdArray further = appendLineAttributes(std::span(lines).subspan(1), tag, to);
    writeMultilineRecord(*text, tag, further);
    splitLinesField(further);
    PvResBufChain height;
    height.append(102, PvString(kHeightEntry)).append(140, text->textHeight());
    pvDbAppendRoundTrip(*this, height.head());
}

PvDbObjectIdArray PvDbAttribute::appendLineAttributes(std::span<const PvDbMText::SingleLine> lines, PvStringView tag,
                                                      const PvDbConversion& to)
{
    PvDbObjectIdArray ids;
    if (lines.empty())
        return ids;
    const PvDbObjectPtr owner = ownerId().safeOpenObject(PvDbOpenMode::Write);
    auto* const reference = pvCast<PvDbBlockReference>(owner.get());
    auto* const block = pvCast<PvDbBlockTableRecord>(owner.get());
    if (!reference && !block)
        pvThrowError(PvResult::NotThatKindOfClass);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto line = pvStrictCast<PvDbAttribute>(rxClass()->create());
        line->copyFrom(*this);
        line->m_flags.set(Flag::LockedInBlock);
        line->m_tag = lineTag(tag, i + 2);
        line->storeTextString(lines[i].text);
        line->setPosition(lines[i].position);
        const PvDbObjectId id = reference ? reference->appendAttribute(line.get()) : block->appendEntity(line);
        line->decomposeForSave(to);
        ids.push_back(id);
    }
    return ids;
}

/// Each line shows its paragraph of the whole text's field, which stays under its own name beside the first line's.
void PvDbAttribute::splitLinesField(const PvDbObjectIdArray& further)
{
    const PvDbDictionaryPtr fields = getFieldDictionary(PvDbOpenMode::Read);
    const auto whole = fields ? fields->getAt<PvDbField>(kLinesField, PvDbOpenMode::Read) : nullptr;
    if (!whole)
        return;
    const PvArray<PvString> paragraphs = pvFieldCodeParagraphs(whole->storedCode());
    for (std::size_t i = 0; i < paragraphs.size() && i <= further.size(); ++i) {
        if (i == 0) {
            pvFieldSetPartOf(*this, PvDbField::kTextProperty, *whole, paragraphs[i]);
        } else if (const auto line = further[i - 1].openObject<PvDbAttribute>(PvDbOpenMode::Write)) {
            pvFieldSetPartOf(*line, PvDbField::kTextProperty, *whole, paragraphs[i]);
        }
    }
}

void PvDbAttribute::writeMultilineRecord(const PvDbMText& text, PvStringView tag, const PvDbObjectIdArray& lines)
{
    const PvSmartPtr<PvDbXrecord> record = createXrecord(kMultilineRecord);
    PvDbXrecDxfFiler filer(*record, database());
    filer.writeInt16(70, isKindOf<PvDbAttributeDefinition>() ? kDefinitionRecord : kAttributeRecord);
    filer.writeInt16(70, 0);
    filer.writeInt16(70, static_cast<std::int16_t>(lines.size()));
    for (const PvDbObjectId id : lines)
        filer.writeObjectId(340, id);
    filer.writeDouble(40, annotationScaleFactor());
    filer.writeString(2, tag);
    filer.writeString(1, kEmbeddedObject);
    text.writeOwnDxfGroups(filer);
}

/// For an annotative attribute, the current annotation scale's.
double PvDbAttribute::annotationScaleFactor() const
{
    double factor = 1.0;
    if (isAnnotative()) {
        if (const PvDbAnnotationScalePtr scale = pvDbGetCannoscale(*database()))
            scale->scaleFactor(factor);
    }
    return factor;
}

/// Its items are the application's name, 0 and the lock.
void PvDbAttribute::composeLock()
{
    const PvResBufPtr chain = xData(kLockApplication);
    if (!chain)
        return;
    const PvResBuf* lock = chain->next() ? chain->next()->next().get() : nullptr;
    if (lock && lock->restype() == kXDataInteger16)
        m_flags.set(Flag::LockedInBlock, lock->getInt16() != 0);
    setXData(PvResBuf::create(kApplicationName, PvString(kLockApplication)));
}

void PvDbAttribute::composeMultilineText()
{
    const PvSmartPtr<PvDbXrecord> record =
        extensionDictionary() ? findXrecord(kMultilineRecord, PvDbOpenMode::Write) : nullptr;
    if (!record)
        return;
    if (!m_multilineText) {
        m_multilineText = pvCreate<PvDbMText>();
        m_multilineText->setDatabase(database());
    }
    try {
        readMultilineRecord(*record);
        const PvString& contents = m_multilineText->contents();
        // An older program edits only the single line: where the two disagree, that edit is the later.
        if (textString().isEmpty() || contents.isEmpty() || pvMTextContentsToSingleLine(contents) != textString())
            m_multilineText->setContents(textString());
        m_savedPosition = position();
        alignToMultilineText();
    } catch (const PvError&) {
        // What could be read of it stays; the single line is there in any case.
    }
    record->erase();
}

/// The field of the whole text, which older files keep apart from the first line's, takes the first line's place and
/// the way that it was evaluated.
void PvDbAttribute::composeLinesField()
{
    const PvDbDictionaryPtr fields = extensionDictionary() ? getFieldDictionary(PvDbOpenMode::Write) : nullptr;
    if (!fields || !fields->has(kLinesField))
        return;
    constexpr std::int32_t kEveryEvaluation = 63;
    std::int32_t option = kEveryEvaluation;
    if (const auto line = pvCast<PvDbField>(getField(PvDbField::kTextProperty, PvDbOpenMode::Write))) {
        option = line->evaluationOption();
        fields->remove(PvDbField::kTextProperty);
        line->erase();
    }
    if (const auto whole = fields->getAt<PvDbField>(kLinesField, PvDbOpenMode::Write))
        pvFieldSetEvaluationOptionDeep(*whole, option);
    fields->setName(kLinesField, PvDbField::kTextProperty);
}

void PvDbAttribute::readMultilineRecord(PvDbXrecord& record)
{
    PvDbXrecDxfFiler filer(record, database());
    expectGroup(filer, 70); // Attribute or definition.
    expectGroup(filer, 70);
    expectGroup(filer, 70);
    if (filer.readInt16() != 0) {
        // Each further line is a single-line text of its own, which this one takes in.
        std::u16string text{std::u16string_view(textString())};
        while (filer.nextItem() == 340) {
            const auto line = filer.readObjectId().openObject<PvDbText>(PvDbOpenMode::Write);
            if (!line || line.get() == this)
                continue;
            text += u"\\P";
            text += std::u16string_view(line->textString());
            line->erase();
        }
        filer.pushBackItem();
        storeTextString(PvString(std::move(text)));
    }
    expectGroup(filer, 40);
    expectGroup(filer, 2);
    m_tag = filer.readString();
    expectGroup(filer, 1); // "Embedded Object"
    m_multilineText->readOwnDxfGroups(filer);
    setHeight(m_multilineText->textHeight());
}

void PvDbAttribute::readEmbeddedMultilineText(PvDbDxfFiler& filer)
{
    m_multilineText = pvCreate<PvDbMText>();
    m_multilineText->setDatabase(database() ? database() : filer.database());
    m_multilineText->readOwnDxfGroups(filer);
}

void PvDbAttribute::alignToMultilineText()
{
    const PvDbMText::Attachment attachment = m_multilineText->attachment();
    setHorizontalMode(horizontalModeOf(attachment));
    setVerticalMode(verticalModeOf(attachment));
    if (horizontalMode() != HorizontalMode::Left || verticalMode() != VerticalMode::Baseline) {
        setAlignmentPoint(m_multilineText->location());
        adjustAlignment();
    }
}

void PvDbAttribute::readAttributeDwg(PvDbDwgFiler& filer)
{
    if (filer.version() >= DwgVersion::R2010Beta)
        m_recordVersion = filer.readUInt8();
    m_tag = filer.readString();
    m_fieldLength = filer.readInt16();
    m_flags = PvFlags<Flag>::fromBits(filer.readUInt8() & kFiledFlags);
    if (filer.version() >= DwgVersion::R2007Beta)
        m_flags.set(Flag::LockedInBlock, filer.readBool());
    // Copies in memory carry the multiline text along; files keep it apart.
    if (filer.isFileFiler() || filer.version() < DwgVersion::R2007Beta)
        return;
    if (!filer.readBool()) {
        m_multilineText = nullptr;
        return;
    }
    if (!m_multilineText)
        m_multilineText = pvCreate<PvDbMText>();
    m_multilineText->setDatabase(filer.database());
    m_multilineText->readDwgFields(filer);
}

void PvDbAttribute::writeAttributeDwg(PvDbDwgFiler& filer) const
{
    if (filer.version() >= DwgVersion::R2010Beta)
        filer.writeUInt8(m_recordVersion);
    filer.writeString(m_tag);
    filer.writeInt16(m_fieldLength);
    filer.writeUInt8(static_cast<std::uint8_t>(m_flags.bits() & kFiledFlags));
    if (filer.version() >= DwgVersion::R2007Beta)
        filer.writeBool(m_flags.has(Flag::LockedInBlock));
    if (filer.isFileFiler() || filer.version() < DwgVersion::R2007Beta)
        return;
    filer.writeBool(m_multilineText != nullptr);
    if (m_multilineText)
        m_multilineText->writeDwgFields(filer);
}

/// A definition's record is an attribute's with the prompt after it.
void PvDbAttribute::setFromDefinition(const PvDbAttributeDefinition& definition, const PvGeMatrix3d& blockTransform)
{
    checkWriteAccess();
    PvDbDwgCopyFiler filer(definition.database());
    definition.writeDwgFields(filer);
    filer.seek(0);
    readDwgFields(filer);
    if (const PvResBufPtr xdata = definition.xData())
        setXData(xdata);
    if (blockTransform.isUniScaledOrtho()) {
        transformBy(blockTransform);
        return;
    }
    // The attribute of a block stretched unevenly, or flattened along its normal, stands where the stretch puts the
    // definition, its glyphs stretched alike.
    stretchBy(blockTransform);
    if (movesExtendedDataBy(blockTransform))
        xDataTransformBy(blockTransform);
    transformMultilineText(blockTransform);
}

void PvDbAttribute::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbText::readDwgFields(filer);
    readAttributeDwg(filer);
}

void PvDbAttribute::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbText::writeDwgFields(filer);
    writeAttributeDwg(filer);
}

PvStringView PvDbAttribute::attributeSubclass() const
{
    return kAttributeSubclass;
}

/// Groups of the attribute's own; in R12 files, which have no markers, they come among the text's.
bool PvDbAttribute::readTextGroup(PvDbDxfFiler& filer, int code)
{
    switch (code) {
    case 2: m_tag = filer.readString(); return true;
    case 70:
        m_flags = PvFlags<Flag>::fromBits(static_cast<std::uint8_t>(filer.readInt16() & kFiledFlags)) |
                  (m_flags & Flag::LockedInBlock);
        return true;
    case 73: m_fieldLength = filer.readInt16(); return true;
    case 74: readVerticalMode(filer); return true;
    case 280: m_flags.set(Flag::LockedInBlock, filer.readInt16() != 0); return true;
    default: return PvDbText::readTextGroup(filer, code);
    }
}

void PvDbAttribute::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbText::readDxfFields(filer);
    if (!filer.hasSubclass(attributeSubclass()))
        return;
    for (const int code : filer.groups(attributeSubclass())) {
        // Newer files embed the multiline text after group 101: the rest of the subclass is its own.
        if (code == 101) {
            readEmbeddedMultilineText(filer);
            break;
        }
        if (code == 11 || code == 210)
            continue;
        if (!readTextGroup(filer, code))
            readCommonDxfGroup(filer, code);
    }
}

/// Files hold no field length; copies through a bag of groups do. A definition's record before R14 ends at the
/// flags, and a bag of its groups always holds the vertical mode.
void PvDbAttribute::writeAttributeGroups(PvDbDxfFiler& filer) const
{
    filer.writeString(2, m_tag);
    filer.writeInt16(70, filedFlags());
    const bool isDefinition = isKindOf<PvDbAttributeDefinition>();
    if (isDefinition && filer.version() < DwgVersion::R14Beta)
        return;
    const bool isBag = filer.filerType() == PvDbFiler::kBagFiler;
    if (isBag)
        filer.writeInt16(73, m_fieldLength);
    if (isDefinition && isBag)
        filer.writeInt16(74, static_cast<std::int16_t>(verticalMode()));
    else
        filer.writeInt16Opt(74, static_cast<std::int16_t>(verticalMode()));
    if (filer.version() >= DwgVersion::R2007Beta)
        filer.writeInt16(280, m_flags.has(Flag::LockedInBlock) ? 1 : 0);
}

void PvDbAttribute::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kTextSubclass);
    writeDxfGroups(filer, false);
    filer.writeSubclassName(kAttributeSubclass);
    writeAttributeGroups(filer);
}

void PvDbAttribute::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFieldsR12(filer);
    writeDxfGroups(filer, true);
    filer.writeString(2, m_tag);
    filer.writeInt16(70, filedFlags());
    filer.writeInt16Opt(74, static_cast<std::int16_t>(verticalMode()));
}

void PvDbAttributeDefinition::setPrompt(PvString prompt)
{
    checkWriteAccess();
    m_prompt = std::move(prompt);
}

PvStringView PvDbAttributeDefinition::attributeSubclass() const
{
    return kDefinitionSubclass;
}

bool PvDbAttributeDefinition::readTextGroup(PvDbDxfFiler& filer, int code)
{
    if (code != 3)
        return PvDbAttribute::readTextGroup(filer, code);
    m_prompt = filer.readString();
    return true;
}

void PvDbAttributeDefinition::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbAttribute::readDwgFields(filer);
    if (filer.version() >= DwgVersion::R2010Beta)
        m_definitionVersion = filer.readUInt8();
    m_prompt = filer.readString();
}

void PvDbAttributeDefinition::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbAttribute::writeDwgFields(filer);
    if (filer.version() >= DwgVersion::R2010Beta)
        filer.writeUInt8(m_definitionVersion);
    filer.writeString(m_prompt);
}

void PvDbAttributeDefinition::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kTextSubclass);
    writeDxfGroups(filer, false);
    filer.writeSubclassName(kDefinitionSubclass);
    filer.writeString(3, m_prompt);
    writeAttributeGroups(filer);
}

void PvDbAttributeDefinition::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFieldsR12(filer);
    writeDxfGroups(filer, true);
    filer.writeString(3, m_prompt);
    filer.writeString(2, tag());
    filer.writeInt16(70, filedFlags());
    filer.writeInt16Opt(74, static_cast<std::int16_t>(verticalMode()));
}

bool pvAttDefHasValueField(const PvDbAttributeDefinition& definition)
{
    constexpr PvStringView kDefinitionValueKey = u"ACFD_FIELDTEXT_ATTDEF";
    const auto field = pvCast<PvDbField>(definition.getField(PvDbField::kTextProperty, PvDbOpenMode::Read));
    if (!field)
        return false;
    const std::optional<std::int32_t> marker = field->data(kDefinitionValueKey).getInt();
    return !marker || *marker == 0;
}

bool PvDbAttributeDefinition::standsInLayout(const PvDbDatabase* drawing) const
{
    const auto owner = ownerId().openObject<PvDbBlockTableRecord>();
    return owner && owner->isLayout() && owner->database() == drawing;
}

/// In a layout a definition shows its tag, or its text where that is a field's value and the draw is not for the
/// extents only; inside a block, a constant one shows its value as the drawing's ATTMODE allows, and others nothing.
PvDbAttributeDefinition::Shown PvDbAttributeDefinition::shown(const PvGiCommonDraw* draw) const
{
    if (!ownerId())
        return Shown::Tag;
    const auto* contextDrawing = draw ? pvCast<PvDbDatabase>(draw->context().database()) : nullptr;
    const PvDbDatabase* drawing = contextDrawing ? contextDrawing : database();
    if (standsInLayout(drawing)) {
        if (!draw || draw->regenType() == PvGiRegenType::Extents || !pvAttDefHasValueField(*this))
            return Shown::Tag;
        return Shown::Text;
    }
    return isConstant() && isShownByMode(drawing) ? Shown::Text : Shown::Nothing;
}

/// The graphics system passes over a definition that shows nothing: one inside a block, unless it is constant and
/// the ATTMODE of the drawing that it is shown in lets it show.
PvGiAttributes PvDbAttributeDefinition::doSetAttributes(PvGiDrawableTraits* traits) const
{
    PvGiAttributes attributes = PvDbAttribute::doSetAttributes(traits);
    if (attributes.has(PvGiAttribute::Invisible) || !ownerId())
        return attributes;
    // A referenced drawing shows as part of the drawing that refers to it, up to the outermost.
    const PvDbDatabase* drawing = database();
    for (int depth = 0; drawing && drawing->xrefBlockId() && depth < kMaxXrefDepth; ++depth) {
        const PvDbDatabase* host = drawing->xrefBlockId().database();
        if (!host || host == drawing)
            break;
        drawing = host;
    }
    if (standsInLayout(drawing) || (isConstant() && isShownByMode(drawing)))
        return attributes;
    return attributes.set(PvGiAttribute::Invisible);
}

bool PvDbAttributeDefinition::doWorldDraw(PvGiWorldDraw& draw) const
{
    const Shown what = shown(&draw);
    if (what == Shown::Nothing)
        return true;
    if (drawsPerViewport(draw))
        return false;
    if (what == Shown::Tag)
        drawString(draw.geometry(), tag(), ownAnchor());
    else
        drawContent(draw);
    return true;
}

void PvDbAttributeDefinition::drawAt(PvGiCommonDraw& draw, PvGiGeometry& geometry,
                                     const PvDbDrawnContextData& drawn) const
{
    const Shown what = shown(&draw);
    if (what == Shown::Tag)
        drawString(geometry, tag(), anchorFor(drawn), pvDbPaperOrientedViewport(draw, *this));
    else if (what == Shown::Text)
        drawContentAt(draw, geometry, drawn);
}
