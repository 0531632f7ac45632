// Before a save for an older version, a multiline text puts what that version's record cannot hold where the
// composition after loading takes it back: sections of its "ACAD" extended data and extended records.

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/explode/PvGiDrawObjectForExplode.h"
#include "kernel/db/entities/text/MTextRoundTrip.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/entities/text/PvDbOldText.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/db/entities/text/PvGiDrawObjectForExplodeMText.h"
#include "kernel/db/fields/PvDbField.h"
#include "kernel/db/objects/PvDbRoundTrip.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"

namespace {

using namespace mtext_round_trip;

/// Contents in an extended record are cut into groups of this many characters.
constexpr std::size_t kRecordPiece = 250;
constexpr double kZeroHeight = 1e-10;
/// Runs whose baselines lie closer than this part of the text height stand on one line.
constexpr double kSameLine = 1e-6;

/// Appends the code that turns a decoration on or off where a run's differs from the line's so far.
void appendDecorationCode(std::u16string& line, bool& current, bool wanted, std::u16string_view on,
                          std::u16string_view off)
{
    if (current == wanted)
        return;
    line += wanted ? on : off;
    current = wanted;
}

/// Appends one section to a chain of extended data: its markers, and each value after a 1070 with its DXF group.
class SectionWriter
{
public:
    SectionWriter(PvResBufChain& chain, PvStringView begin, PvStringView end) : m_chain(chain), m_end(end)
    {
        m_chain.append(kMarker, PvString(begin));
    }
    ~SectionWriter() { m_chain.append(kMarker, PvString(m_end)); }
    SectionWriter(const SectionWriter&) = delete;
    SectionWriter& operator=(const SectionWriter&) = delete;

    template <class T>
    SectionWriter& pair(std::int16_t group, int restype, const T& value)
    {
        m_chain.append(kInteger16, group);
        m_chain.append(restype, value);
        return *this;
    }

private:
    PvResBufChain& m_chain;
    PvStringView m_end;
};

/// The length of the escape of a character that `text` starts with, "\U+" or "\M+" with its letter in either case; 0
/// for none.
std::size_t escapeLengthAt(PvStringView text)
{
    constexpr std::size_t kUnicodeEscape = 7;
    constexpr std::size_t kCodePageEscape = 8;
    if (text.size() < 3 || text[0] != u'\\' || text[2] != u'+')
        return 0;
    if (text[1] == u'U' || text[1] == u'u')
        return kUnicodeEscape;
    if (text[1] == u'M' || text[1] == u'm')
        return kCodePageEscape;
    return 0;
}

/// Never in the middle of a surrogate pair, a "%%" code or a "\U+" or "\M+" escape.
std::size_t pieceEnd(PvStringView text, std::size_t start)
{
    std::size_t end = std::min(text.size(), start + kRecordPiece);
    const auto splits = [&](std::size_t at) {
        if (at >= text.size() || at == 0)
            return false;
        if (text[at] >= 0xDC00 && text[at] <= 0xDFFF)
            return true;
        // An escape of up to eight characters or a "%%" code that starts before the cut and runs past it.
        constexpr std::size_t kLongestEscape = 8;
        for (std::size_t back = 1; back <= kLongestEscape && back <= at; ++back) {
            const PvStringView from = text.substr(at - back);
            if (back < escapeLengthAt(from))
                return true;
            if (from.starts_with(u"%%") && back < 3)
                return true;
        }
        return false;
    };
    while (splits(end))
        ++end;
    return end;
}

/// A tab, or a paragraph code that sets something: a "\p" whose letters meet neither a code nor a group before its
/// ";", or one that runs to the end.
bool showsParagraphFormatting(PvStringView contents)
{
    if (contents.find(u'\t') != PvStringView::npos)
        return true;
    for (std::size_t at = contents.find(u"\\p"); at != PvStringView::npos; at = contents.find(u"\\p", at + 2)) {
        const std::size_t end = contents.find(u';', at + 2);
        if (end == PvStringView::npos)
            return true;
        const PvStringView letters = contents.substr(at + 2, end - at - 2);
        if (!letters.empty() && letters.find_first_of(u"\\{") == PvStringView::npos)
            return true;
    }
    return false;
}

/// The contents without the strike-through codes, which versions before 2013 do not know; "\\" stays.
PvString withoutStrikeThrough(PvStringView contents)
{
    constexpr char16_t kHeldBackslashes[] = {0xFFFE, 0xEFFE};
    const std::u16string_view held(kHeldBackslashes, 2);
    std::u16string text(contents);
    const auto replaceAll = [&](std::u16string_view from, std::u16string_view to) {
        for (std::size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    };
    replaceAll(u"\\\\", held);
    replaceAll(u"\\K", u"");
    replaceAll(u"\\k", u"");
    replaceAll(held, u"\\\\");
    return PvString(std::move(text));
}

} // namespace

PvArray<PvDbMText::SingleLine> PvDbMText::singleLines() const
{
    const Frame frame = ownFrame();
    const std::shared_ptr<const PvMTextLayout> laidOut = layOut(frame);
    const PvMTextLayout& layout = *laidOut;
    const PvGeVector3d x = frame.direction;
    const PvGeVector3d y = yAxis(x);
    PvArray<SingleLine> lines;
    std::optional<double> baseline;
    std::u16string text;
    bool underlined = false;
    bool overlined = false;
    const auto endLine = [&] {
        if (baseline)
            lines.back().text = PvString(std::exchange(text, {}));
        underlined = overlined = false;
    };
    for (const PvMTextFragment& fragment : layout.fragments) {
        if (fragment.text.isEmpty())
            continue;
        // The parts of a stack stand above and below the line that they belong to.
        const bool opensLine = !baseline || (!fragment.isStackPart &&
                                             std::abs(fragment.position.y - *baseline) > kSameLine * frame.textHeight);
        if (opensLine) {
            endLine();
            baseline = fragment.position.y;
            lines.push_back({.position = frame.location + x * fragment.position.x + y * fragment.position.y});
        }
        appendDecorationCode(text, underlined, fragment.format.underlined, u"%%U", u"%%u");
        appendDecorationCode(text, overlined, fragment.format.overlined, u"%%O", u"%%o");
        // The fragment's characters stand as it draws them.
        text += std::u16string_view(pvDbSingleLineOfRawText(fragment.text));
    }
    endLine();
    return lines;
}

PvDbObject::Replacement PvDbMText::replacementForSave(const PvDbConversion& to)
{
    if (to.version <= DwgVersion::R12) {
        PvGiDrawObjectForExplodeMText sink(textStyle());
        return pvDbDecomposeByExplode(*this, to.version, sink);
    }
    return {};
}

void PvDbMText::doDecomposeForSave(const PvDbConversion& to)
{
    // A version without multiline text takes what the text explodes into instead.
    if (to.version <= DwgVersion::R12)
        return;
    PvDbEntity::doDecomposeForSave(to);
    if (!isDBRO())
        return;
    PvResBufChain chain;
    // The sections follow the text's own extended data of the application, or a new head of it.
    const auto sections = [&]() -> PvResBufChain& {
        if (!chain.head()) {
            PvResBufPtr own = xData(kApplication);
            chain.append(own ? own : PvResBuf::create(1001, PvString(kApplication)));
        }
        return chain;
    };
    if (seldom().columns.type != PvMTextColumnSettings::Type::None) {
        appendColumnInfoXData(sections());
        splitColumns(sections());
    }
    if (to.version <= DwgVersion::R2004 && std::abs(m_definedHeight) > kZeroHeight)
        SectionWriter(sections(), u"ACAD_MTEXT_DEFINED_HEIGHT_BEGIN", u"ACAD_MTEXT_DEFINED_HEIGHT_END")
            .pair(46, kReal, m_definedHeight);
    if (to.version <= DwgVersion::R2010)
        keepStrikeThrough();
    const bool spacesLines = m_lineSpacingFactor != 1.0 || m_lineSpacingStyle != LineSpacingStyle::AtLeast;
    if (to.version <= DwgVersion::R14 && spacesLines)
        appendLineSpacingXData(sections());
    if (to.version <= DwgVersion::R2000) {
        if ((m_backgroundFlags & kBackgroundFill) != 0)
            appendBackgroundXData(sections());
        keepParagraphFormatting();
    }
    if (to.version <= DwgVersion::R2004)
        keepPreviousContents();
    if (chain.head())
        setXData(chain.head());
}

/// Contents in an extended record, with the checksum of the text that the older version is given instead.
void PvDbMText::keepContentsInRecord(PvStringView name, double checksum, PvStringView contents)
{
    PvResBufChain record;
    record.append(40, checksum);
    for (std::size_t at = 0; at < contents.size();) {
        const std::size_t end = pieceEnd(contents, at);
        record.append(1, PvString(contents.substr(at, end - at)));
        at = end;
    }
    createXrecord(name)->setFromResBufChain(record.head());
}

/// Versions before 2004 show no tabs and no paragraph formatting: they get the contents with blanks in their place
/// and with a paragraph break where each line wraps, and the record keeps what they stand for.
void PvDbMText::keepParagraphFormatting()
{
    if (!showsParagraphFormatting(m_contents))
        return;
    const PvDbDatabase& drawing = *database();
    const PvAnsiString narrow = pvDbMTextToAnsi(
        seldom().previousContents.isEmpty() ? m_contents : seldom().previousContents, drawing, m_styleId);
    const PvGiTextStyle style = baseStyle();
    PvGiContextForDbDatabase context(database());
    const PvMTextLayoutSettings settings{.textHeight = m_textHeight, .referenceWidth = m_referenceWidth};
    m_contents = pvMTextFlatten(seldom().previousContents.isEmpty() ? m_contents : seldom().previousContents, settings,
                                style, context);
    keepContentsInRecord(kFormattedContentsRecord,
                         pvTextNarrowChecksum(pvDbMTextToAnsi(m_contents, drawing, m_styleId).bytes()),
                         narrow.toWide());
}

/// A text that a round-trip record gave its contents on loading goes back to that version as it was there.
void PvDbMText::keepPreviousContents()
{
    if (seldom().previousContents.isEmpty())
        return;
    const PvDbDatabase& drawing = *database();
    keepContentsInRecord(
        kPreviousContentsRecord,
        pvTextNarrowChecksum(PvAnsiString(seldom().previousContents, drawing.header().getDWGCODEPAGE()).bytes()),
        m_contents);
    m_contents = seldom().previousContents;
}

void PvDbMText::appendLineSpacingXData(PvResBufChain& chain) const
{
    SectionWriter section(chain, u"MTEXTBEGIN", u"MTEXTEND");
    if (m_lineSpacingStyle != LineSpacingStyle::AtLeast)
        section.pair(73, kInteger16, static_cast<std::int16_t>(m_lineSpacingStyle));
    if (m_lineSpacingFactor != 1.0)
        section.pair(44, kReal, m_lineSpacingFactor);
}

void PvDbMText::appendBackgroundXData(PvResBufChain& chain) const
{
    SectionWriter(chain, u"ACAD_MTEXT_BBRT", u"ACAD_MTEXT_BERT")
        .pair(91, kInteger32, static_cast<std::int32_t>(m_backgroundFlags))
        .pair(46, kReal, seldom().backgroundScale)
        .pair(64, kInteger32, static_cast<std::int32_t>(seldom().backgroundColor.color()))
        .pair(65, kMarker, seldom().backgroundColor.colorName())
        .pair(66, kMarker, seldom().backgroundColor.bookName())
        .pair(442, kInteger32, seldom().backgroundTransparency);
}

void PvDbMText::appendColumnInfoXData(PvResBufChain& chain) const
{
    SectionWriter section(chain, u"ACAD_MTEXT_COLUMN_INFO_BEGIN", u"ACAD_MTEXT_COLUMN_INFO_END");
    section.pair(75, kInteger16, static_cast<std::int16_t>(seldom().columns.type))
        .pair(79, kInteger16, static_cast<std::int16_t>(seldom().columns.autoHeight ? 1 : 0))
        .pair(76, kInteger16, static_cast<std::int16_t>(seldom().columns.count))
        .pair(78, kInteger16, static_cast<std::int16_t>(seldom().columns.flowReversed ? 1 : 0))
        .pair(48, kReal, seldom().columns.width)
        .pair(49, kReal, seldom().columns.gutter);
    if (!seldom().columns.autoHeight && !seldom().columns.heights.empty()) {
        section.pair(50, kInteger16, static_cast<std::int16_t>(seldom().columns.heights.size()));
        for (const double height : seldom().columns.heights)
            chain.append(kReal, height);
    }
}

/// The contents that versions before 2013 can hold become the text's, and the full contents go into an extended
/// record with the checksum of what those versions hold, so that a text they leave alone gets them back.
void PvDbMText::keepStrikeThrough()
{
    const PvStringView contents = m_contents;
    if (contents.find(u"\\K") == PvStringView::npos)
        return;
    const PvString shown = withoutStrikeThrough(contents);
    if (shown == m_contents)
        return;
    keepContentsInRecord(kStrikeThroughRecord, pvTextChecksum(shown), contents);
    m_contents = shown;
}

/// The columns after the first become multiline texts of their own beside this one, each at its column's origin
/// with its column's contents; this text keeps the first column's, from the first column's origin. A text whose
/// contents come from a field gives each column a field of its own instead.
void PvDbMText::splitColumns(PvResBufChain& chain)
{
    const std::shared_ptr<const PvMTextLayout> laidOut = layOut(ownFrame());
    const PvMTextLayout& layout = *laidOut;
    const PvArray<PvString>& texts = layout.columnContents;
    if (texts.empty())
        return;
    const PvSmartPtr<PvDbField> mainField = takeTextField();
    const PvGeVector3d along = m_direction.normal();
    const double width = seldom().columns.width;
    switch ((std::clamp<int>(static_cast<int>(m_attachment), 1, 9) - 1) % 3) {
    case 1: setLocation(m_location + along * (width / 2 - seldom().columns.totalWidth() / 2)); break;
    case 2: setLocation(m_location + along * (width - seldom().columns.totalWidth())); break;
    default: break;
    }
    PvDbObjectIdArray created;
    std::vector<PvSmartPtr<PvDbMText>> columns;
    if (texts.size() > 1) {
        const auto block = ownerId().openObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        if (!block)
            return;
        PvGePoint3d origin = m_location;
        for (std::size_t i = 1; i < texts.size(); ++i) {
            origin += along * (seldom().columns.gutter + width);
            const PvSmartPtr<PvDbMText> column = pvCreate<PvDbMText>();
            column->copyFrom(*this);
            column->setSeldom(&Seldom::columns, PvMTextColumnSettings());
            column->m_location = origin;
            column->m_contents = texts[i];
            created.push_back(block->appendEntity(column));
            columns.push_back(column);
        }
        m_contents = texts[0];
    }
    if (mainField) {
        // The children of the whole text's field go to the columns' fields in the order of the columns.
        takeColumnField(*mainField);
        for (const PvSmartPtr<PvDbMText>& column : columns)
            column->takeColumnField(*mainField);
        // A child whose text a column break cut in two leaves its text in the contents.
        for (std::size_t i = mainField->childCount(); i-- > 0;) {
            if (const auto left = mainField->childAt(i, PvDbOpenMode::Write))
                left->erase();
        }
        mainField->erase();
    }
    if (created.empty())
        return;
    constexpr std::int16_t kColumnCountGroup = 47;
    {
        SectionWriter section(chain, u"ACAD_MTEXT_COLUMNS_BEGIN", u"ACAD_MTEXT_COLUMNS_END");
        section.pair(kColumnCountGroup, kInteger16, static_cast<std::int16_t>(created.size() + 1));
        for (const PvDbObjectId id : created) {
            PvResBufPtr handle = PvResBuf::create(kHandle);
            handle->setObjectId(id);
            chain.append(handle);
        }
    }
    pvDbAddToRecomposeList(*database(), objectId());
}

/// The field that gives the text its contents, taken from it; null when it has none.
PvSmartPtr<PvDbField> PvDbMText::takeTextField()
{
    const auto field = pvCast<PvDbField>(getField(PvDbField::kTextProperty, PvDbOpenMode::Write));
    if (field) {
        removeField(field->objectId());
        releaseExtensionDictionary();
    }
    return field;
}

/// A field of its own for a column's contents, which hold the text of the whole text's children in their order:
/// each child whose text stands in the column moves to the column's field, in a placeholder numbered from 0, so
/// that the field shows the column's contents. Earlier columns have taken theirs from the front of the list.
void PvDbMText::takeColumnField(PvDbField& whole)
{
    using Option = PvDbField::CodeOption;
    const auto field = pvCreate<PvDbField>();
    setField(PvDbField::kTextProperty, field.get());
    std::u16string code{std::u16string_view(m_contents)};
    std::size_t from = 0;
    for (std::size_t index = 0; whole.childCount() > 0; ++index) {
        const PvDbObjectId id = whole.childId(0);
        const auto child = id.openObject<PvDbField>(PvDbOpenMode::Write);
        const std::u16string shown{std::u16string_view(child ? child->fieldCode(Option::kEvaluatedText) : PvString())};
        const std::size_t at = shown.empty() ? from : code.find(shown, from);
        if (!child || at == std::u16string::npos)
            break;
        const PvString placeholder = pvFieldChildPlaceholder(index);
        code.replace(at, shown.size(), std::u16string_view(placeholder));
        from = at + placeholder.size();
        whole.removeField(id);
        field->setField({}, child.get());
    }
    field->setFieldCode(code, Option::kTextField | Option::kPreserveChildren);
}
