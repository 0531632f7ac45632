// After a load, a multiline text takes back what files keep apart from its record: settings that older records lack,
// kept in sections of its "ACAD" extended data, and the columns after the first, which files keep as multiline
// texts of their own.

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/text/MTextRoundTrip.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/entities/text/PvDbOldText.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/db/fields/PvDbField.h"
#include "kernel/db/filers/PvDbXrecDxfFiler.h"
#include "kernel/db/objects/PvDbRoundTrip.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/text/PvAnsiString.h"

namespace {

using namespace mtext_round_trip;

/// Walks the pairs of one section, each a 1070 with the DXF group code of the value that follows it.
class SectionReader
{
public:
    SectionReader(PvResBufPtr first, PvStringView endMarker) : m_item(std::move(first)), m_end(endMarker) {}

    /// The next pair's code item; null at the section's end marker, which it moves past, or at the chain's end.
    const PvResBuf* nextCode()
    {
        if (!m_item || isEnd(*m_item)) {
            if (m_item)
                m_item = m_item->next();
            return nullptr;
        }
        const PvResBuf& item = take();
        if (item.restype() != kInteger16 && item.restype() != kHandle)
            pvThrowError(PvResult::InvalidResBuf);
        return &item;
    }
    /// A value item; throws InvalidResBuf at the end and for another type.
    const PvResBuf& value(std::optional<int> restype = {})
    {
        if (!m_item || (restype && m_item->restype() != *restype))
            pvThrowError(PvResult::InvalidResBuf);
        return take();
    }
    /// Moves past the end marker without reading.
    void skip()
    {
        while (m_item && !isEnd(*m_item))
            m_item = m_item->next();
        if (m_item)
            m_item = m_item->next();
    }
    /// The item after the section.
    const PvResBufPtr& rest() const { return m_item; }

private:
    bool isEnd(const PvResBuf& item) const { return item.restype() == kMarker && item.getString() == m_end; }
    const PvResBuf& take()
    {
        const PvResBuf& item = *m_item;
        m_item = m_item->next();
        return item;
    }

    PvResBufPtr m_item;
    PvStringView m_end;
};

constexpr double kChecksumTolerance = 1e-10;

} // namespace

/// "\U+" and four hexadecimal digits stand for the character of that code; "u" serves as well as "U".
PvString pvMTextDecodeUnicodeEscapes(PvStringView text)
{
    constexpr std::size_t kEscapeLength = 7;
    if (text.find(u"\\U+") == PvStringView::npos && text.find(u"\\u+") == PvStringView::npos)
        return PvString(text);
    std::u16string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + kEscapeLength <= text.size() && (text[i + 1] == u'U' || text[i + 1] == u'u') &&
            text[i + 2] == u'+') {
            int code = 0;
            std::size_t digit = 3;
            for (; digit < kEscapeLength && pvHexDigitValue(text[i + digit]) >= 0; ++digit)
                code = code * 16 + pvHexDigitValue(text[i + digit]);
            if (digit == kEscapeLength) {
                decoded.push_back(static_cast<char16_t>(code));
                i += kEscapeLength - 1;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    return PvString(std::move(decoded));
}

void PvDbMText::doComposeForLoad(const PvDbConversion& from)
{
    PvDbEntity::doComposeForLoad(from);
    const PvCodePageIndex codePage = database() ? database()->header().getDWGCODEPAGE() : PvCodePageIndex::Current;
    const double loadedChecksum = pvTextNarrowChecksum(PvAnsiString(m_contents, codePage).bytes());
    // Files before 2007, DXF as well as DWG, hold bytes of the drawing's code page, which a font code's character set
    // or a big font reads in its own.
    if (from.version < DwgVersion::R2007)
        refreshContents();
    else if (mayHaveFields())
        takeFieldText(); // As an older file's text takes it above; a file has its fields after its texts.
    restoreRoundTripContents(from, loadedChecksum);
    PvDbObjectIdArray columnEntities;
    readRoundTripXData(from, columnEntities);
    if (seldom().columns.type != PvMTextColumnSettings::Type::None) {
        PvMTextColumnSettings& columns = ensureSeldom().columns;
        // Older files lose dynamic columns of manual height whose first column could hold no line.
        constexpr double kSmallestFirstHeight = 0.5; // Of the text height.
        if (columnEntities.empty() && from.version <= DwgVersion::R2000 &&
            columns.type == PvMTextColumnSettings::Type::Dynamic && !columns.autoHeight &&
            (columns.heights.empty() || columns.heights[0] < kSmallestFirstHeight * m_textHeight))
            columns.type = PvMTextColumnSettings::Type::None;
        if (columns.type != PvMTextColumnSettings::Type::None && !columnEntities.empty())
            mergeColumnEntities(from, columnEntities);
    }
    fitDynamicColumnWidth();
    m_contents = pvMTextDecodeUnicodeEscapes(m_contents);
    // Putting the text together is not a change of it: closing must not take a field's text over the contents.
    setGraphicsModified(false);
}

/// Each section that the text knows is read and cut out of the chain; one that cannot be read resets what it
/// carries.
void PvDbMText::readRoundTripXData(const PvDbConversion& from, PvDbObjectIdArray& columnEntities)
{
    const PvResBufPtr chain = xData(kApplication);
    if (!chain)
        return;
    struct Section {
        PvStringView begin;
        PvStringView end;
        void (*read)(PvDbMText&, SectionReader&, PvDbObjectIdArray&);
        void (*reset)(PvDbMText&, PvDbObjectIdArray&);
    };
    static const Section kSections[] = {
        {u"MTEXTBEGIN", u"MTEXTEND",
         [](PvDbMText& text, SectionReader& reader, PvDbObjectIdArray&) {
             while (const PvResBuf* code = reader.nextCode()) {
                 const PvResBuf& value = reader.value();
                 switch (code->getInt16()) {
                 case 44: text.m_lineSpacingFactor = value.getDouble(); break;
                 case 73: text.m_lineSpacingStyle = static_cast<LineSpacingStyle>(value.getInt16()); break;
                 default: break;
                 }
             }
         },
         [](PvDbMText& text, PvDbObjectIdArray&) {
             text.m_lineSpacingFactor = 1.0;
             text.m_lineSpacingStyle = LineSpacingStyle::AtLeast;
         }},
        {u"ACAD_MTEXT_BBRT", u"ACAD_MTEXT_BERT",
         [](PvDbMText& text, SectionReader& reader, PvDbObjectIdArray&) {
             PvString colorName;
             PvString bookName;
             PvCmColor colour = text.seldom().backgroundColor;
             while (const PvResBuf* code = reader.nextCode()) {
                 const PvResBuf& value = reader.value();
                 switch (code->getInt16()) {
                 case 46: text.setSeldom(&Seldom::backgroundScale, value.getDouble()); break;
                 case 64: colour.setColor(static_cast<std::uint32_t>(value.getInt32())); break;
                 case 65: colorName = value.getString(); break;
                 case 66: bookName = value.getString(); break;
                 case 91: text.m_backgroundFlags = static_cast<std::uint8_t>(value.getInt32()); break;
                 case 442: text.setSeldom(&Seldom::backgroundTransparency, value.getInt32()); break;
                 default: break;
                 }
             }
             colour.setNames(colorName, bookName);
             text.setSeldom(&Seldom::backgroundColor, colour);
         },
         [](PvDbMText& text, PvDbObjectIdArray&) {
             text.setSeldom(&Seldom::backgroundColor, PvCmColor());
             text.setSeldom(&Seldom::backgroundScale, Seldom().backgroundScale);
             text.setSeldom(&Seldom::backgroundTransparency, Seldom().backgroundTransparency);
             text.m_backgroundFlags = 0;
         }},
        {u"ACAD_MTEXT_COLUMN_INFO_BEGIN", u"ACAD_MTEXT_COLUMN_INFO_END",
         [](PvDbMText& text, SectionReader& reader, PvDbObjectIdArray&) {
             PvMTextColumnSettings& columns = text.ensureSeldom().columns;
             while (const PvResBuf* code = reader.nextCode()) {
                 const PvResBuf& value = reader.value();
                 switch (code->getInt16()) {
                 case 48: columns.width = value.getDouble(); break;
                 case 49: columns.gutter = value.getDouble(); break;
                 case 50:
                     for (int i = value.getInt16(); i > 0; --i)
                         columns.heights.push_back(reader.value(kReal).getDouble());
                     break;
                 case 75:
                     columns.type = static_cast<PvMTextColumnSettings::Type>(std::clamp<int>(value.getInt16(), 0, 2));
                     break;
                 case 76: columns.count = value.getInt16(); break;
                 case 78: columns.flowReversed = value.getInt16() == 1; break;
                 case 79: columns.autoHeight = value.getInt16() == 1; break;
                 default: break;
                 }
             }
         },
         [](PvDbMText& text, PvDbObjectIdArray&) { text.setSeldom(&Seldom::columns, PvMTextColumnSettings()); }},
        {u"ACAD_MTEXT_COLUMNS_BEGIN", u"ACAD_MTEXT_COLUMNS_END",
         [](PvDbMText& text, SectionReader& reader, PvDbObjectIdArray& entities) {
             while (const PvResBuf* code = reader.nextCode()) {
                 if (code->restype() == kHandle) {
                     if (const PvDbObjectId id = code->getObjectId(text.database()))
                         entities.push_back(id);
                 } else {
                     reader.value();
                 }
             }
         },
         [](PvDbMText&, PvDbObjectIdArray& entities) { entities.clear(); }},
        {u"ACAD_MTEXT_DEFINED_HEIGHT_BEGIN", u"ACAD_MTEXT_DEFINED_HEIGHT_END",
         [](PvDbMText& text, SectionReader& reader, PvDbObjectIdArray&) {
             while (const PvResBuf* code = reader.nextCode()) {
                 if (code->getInt16() == 46)
                     text.m_definedHeight = reader.value(kReal).getDouble();
                 else
                     reader.value();
             }
         },
         [](PvDbMText&, PvDbObjectIdArray&) {}},
    };

    // Records of newer files carry line spacing and background themselves; their sections only repeat them.
    bool readsLineSpacing = true;
    bool readsBackground = from.version <= DwgVersion::R2000;
    const bool readsDefinedHeight = from.version <= DwgVersion::R2004;
    bool changed = false;
    PvResBuf* previous = chain.get();
    while (const PvResBufPtr item = previous->next()) {
        const Section* section = nullptr;
        if (item->restype() == kMarker) {
            for (const Section& known : kSections) {
                if (item->getString() == known.begin)
                    section = &known;
            }
        }
        if (!section) {
            previous = item.get();
            continue;
        }
        bool applies = true;
        const bool isLineSpacing = section == &kSections[0];
        const bool isBackground = section == &kSections[1];
        if (isLineSpacing)
            applies = readsLineSpacing;
        else if (isBackground)
            applies = readsBackground;
        else if (section == &kSections[4])
            applies = readsDefinedHeight;
        const double factor = m_lineSpacingFactor;
        const LineSpacingStyle style = m_lineSpacingStyle;

        SectionReader reader(item->next(), section->end);
        try {
            if (applies)
                section->read(*this, reader, columnEntities);
            else
                reader.skip();
        } catch (const PvError&) {
            reader = SectionReader(item->next(), section->end);
            reader.skip();
            section->reset(*this, columnEntities);
        }
        if (isLineSpacing) {
            readsLineSpacing = false;
            if (from.version > DwgVersion::R14 || from.format == PvDbFileType::Dxf) {
                m_lineSpacingFactor = factor;
                m_lineSpacingStyle = style;
            }
        } else if (isBackground) {
            readsBackground = false;
        }
        previous->setNext(reader.rest());
        changed = true;
    }
    if (changed)
        setXData(chain);
}

/// The column entities' contents follow the first column's, and the entities go: this text holds all columns again.
void PvDbMText::mergeColumnEntities(const PvDbConversion& from, const PvDbObjectIdArray& columnEntities)
{
    std::u16string contents{std::u16string_view(m_contents)};
    // A text whose contents come from a field takes each column's field, or contents, into the field's code.
    const auto mainField = pvCast<PvDbField>(getField(PvDbField::kTextProperty, PvDbOpenMode::Write));
    std::u16string code;
    if (mainField)
        code = std::u16string_view(mainField->storedCode());
    for (const PvDbObjectId id : columnEntities) {
        // One that is open already lists this text among its own columns: a file's cycle, which stops here.
        PvDbObjectPtr object;
        if (id == objectId() || id.openObject(object, PvDbOpenMode::Write) != PvResult::Ok)
            continue;
        const PvSmartPtr<PvDbMText> column = pvStrictCast<PvDbMText>(object);
        column->composeForLoad(from);
        contents += std::u16string_view(column->m_contents);
        if (mainField)
            code += std::u16string_view(column->fieldCodeFor(*mainField));
        column->erase();
    }
    m_contents = PvString(std::move(contents));
    if (mainField)
        mainField->setFieldCode(code, PvDbField::CodeOption::kTextField | PvDbField::CodeOption::kPreserveChildren);
    // Files place the text at its first column's origin.
    const double room = seldom().columns.totalWidth() - seldom().columns.width;
    const int horizontal = (std::clamp<int>(static_cast<int>(m_attachment), 1, 9) - 1) % 3;
    if (horizontal == 1)
        m_location += m_direction * (room / 2);
    else if (horizontal == 2)
        m_location += m_direction * room;
}

/// The code that this column's part takes in the field of the text that it joins: the code of its own field, whose
/// children go over to that field, numbered on after the children that it has; its contents when it has no field.
PvString PvDbMText::fieldCodeFor(PvDbField& joined)
{
    using Option = PvDbField::CodeOption;
    const auto field = pvCast<PvDbField>(getField(PvDbField::kTextProperty, PvDbOpenMode::Write));
    if (!field)
        return m_contents;
    if (field->childCount() == 0)
        return field->fieldCode(Option::kObjectReference);
    std::u16string code{std::u16string_view(field->fieldCode(Option::kAddMarkers | Option::kObjectReference))};
    std::vector<PvDbObjectId> children;
    for (std::size_t i = 0; i < field->childCount(); ++i)
        children.push_back(field->childId(i));
    for (const PvDbObjectId id : children) {
        const auto child = id.openObject<PvDbField>(PvDbOpenMode::Write);
        field->removeField(id);
        if (!child)
            continue;
        const std::u16string childCode{
            std::u16string_view(child->fieldCode(Option::kAddMarkers | Option::kObjectReference))};
        const PvString placeholder = pvFieldChildPlaceholder(joined.childCount());
        if (const std::size_t at = code.find(childCode); at != std::u16string::npos && !childCode.empty())
            code.replace(at, childCode.size(), std::u16string_view(placeholder));
        joined.setField({}, child.get());
    }
    return PvString(std::move(code));
}

/// The reference width of dynamic columns is their column width; the location moves to keep the attachment.
void PvDbMText::fitDynamicColumnWidth()
{
    constexpr double kTolerance = 1e-10;
    if (seldom().columns.type != PvMTextColumnSettings::Type::Dynamic ||
        std::abs(m_referenceWidth - seldom().columns.width) <= kTolerance)
        return;
    double shift = m_referenceWidth - seldom().columns.width;
    switch ((std::clamp<int>(static_cast<int>(m_attachment), 1, 9) - 1) % 3) {
    case 1: shift /= 2; break;
    case 2: break;
    default: return;
    }
    if (std::abs(shift) <= kTolerance)
        return;
    m_referenceWidth = seldom().columns.width;
    m_location -= m_direction * shift;
}

/// Older versions keep the contents that they could not show in extended records, with a checksum of what they
/// showed instead: where the text is still what they wrote, the full contents come back. Each record goes.
void PvDbMText::restoreRoundTripContents(const PvDbConversion& from, double loadedChecksum)
{
    if (!extensionDictionary())
        return;
    const auto takeRecord = [&](PvStringView name, bool reads) {
        const PvSmartPtr<PvDbXrecord> record = findXrecord(name, PvDbOpenMode::Write);
        if (!record)
            return false;
        const bool applied = reads && readRoundTripText(*record, from, loadedChecksum);
        record->erase();
        releaseExtensionDictionary();
        return applied;
    };
    if (findXrecord(kStrikeThroughRecord)) {
        takeRecord(kStrikeThroughRecord, true);
        eraseStrikeLines();
        return;
    }
    const bool hasPrevious = takeRecord(kPreviousContentsRecord, true);
    takeRecord(kFormattedContentsRecord, !hasPrevious);
}

/// The lines that an older version drew for struck-through text. Only entities beside this text go: a record that
/// names anything else is not one of those.
void PvDbMText::eraseStrikeLines()
{
    const PvSmartPtr<PvDbXrecord> record = findXrecord(kStrikeLinesRecord, PvDbOpenMode::Write);
    if (!record)
        return;
    for (const PvResBuf& item : PvResBufChain(record->resBufChain())) {
        if (item.restype() == 340)
            pvDbEraseEntityBeside(*this, item.getObjectId(database()));
    }
    record->erase();
    releaseExtensionDictionary();
}

/// True when the record held contents, whether or not they still fit the text; `m_contents` takes them if they do.
bool PvDbMText::readRoundTripText(PvDbXrecord& record, const PvDbConversion& from, double loadedChecksum)
{
    if (!record.resBufChain())
        return false;
    std::optional<double> stored;
    std::u16string full;
    // The contents come in pieces, which join as the pieces of the text's own groups do.
    PvDbXrecDxfFiler filer(record, database());
    for (const int code : filer.groups()) {
        if (code == 40)
            stored = filer.readDouble();
        else if (code == 1)
            full += std::u16string_view(filer.readStringInRunOf(1, 1));
    }
    if (full.empty())
        return true;
    const auto matches = [&](double checksum) { return stored && std::abs(*stored - checksum) <= kChecksumTolerance; };
    const bool isOlder = from.version < DwgVersion::R2007;
    const bool fits = matches(pvTextChecksum(m_contents)) || (isOlder && matches(loadedChecksum));
    // Unicode contents stay wide: narrowing them would lose what the code page cannot hold. An older file's text
    // is kept as it showed there, for a save back to that version, and the full contents are read by their fonts.
    if (fits) {
        if (isOlder)
            setSeldom(&Seldom::previousContents, m_contents);
        m_contents = PvString(std::move(full));
        if (isOlder)
            refreshContents();
    }
    return true;
}

void PvDbMText::refreshContents()
{
    if (!database())
        return;
    if (const auto field = pvCast<PvDbField>(getField(PvDbField::kTextProperty, PvDbOpenMode::Write))) {
        field->convertCodeForStyle(textStyle());
        if (field->hasValue()) {
            m_contents = field->fieldCode(PvDbField::CodeOption::kEvaluatedText);
            return;
        }
    }
    m_contents = pvDbMTextConvertForStyle(m_contents, *database(), textStyle());
}
