/// What becomes of a single-line text in files of older versions, and back.
#include "kernel/db/entities/text/PvDbText.h"

#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/text/PvDbOldText.h"
#include "kernel/db/fields/PvDbField.h"
#include "kernel/db/objects/PvDbRoundTrip.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/text/PvAnsiString.h"

#include <cmath>
#include <optional>

namespace {

/// The round-trip entry of the whole string of a struck-through text.
constexpr PvStringView kStrikeThroughEntry = u"ACAD_STRIKETHROUGH_RT";
constexpr double kChecksumTolerance = 1e-10;

} // namespace

double pvTextNarrowChecksum(std::string_view bytes)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        sum += static_cast<std::int32_t>(i + 1) * static_cast<std::int32_t>(static_cast<std::int8_t>(bytes[i]));
    return sum;
}

double pvTextChecksum(PvStringView text)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < text.size(); ++i)
        sum += static_cast<std::int32_t>(i + 1) * static_cast<std::int32_t>(text[i]);
    return sum;
}

PvString pvTextWithoutStrikeThrough(PvStringView text)
{
    constexpr std::u16string_view kPercentSign = u"%%%";
    std::u16string kept;
    kept.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::u16string_view rest = text.substr(i);
        if (rest.starts_with(kPercentSign)) {
            kept += kPercentSign;
            i += kPercentSign.size();
        } else if (rest.size() >= 3 && rest.starts_with(u"%%") && (rest[2] == u'K' || rest[2] == u'k')) {
            i += 3;
        } else {
            kept += text[i++];
        }
    }
    return PvString(std::move(kept));
}

void PvDbText::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbEntity::doDecomposeForSave(to);
    if (isDBRO() && to.version <= DwgVersion::R2010)
        keepStrikeThrough();
}

void PvDbText::keepStrikeThrough()
{
    PvString shown = pvTextWithoutStrikeThrough(m_text);
    if (shown == m_text)
        return;
    checkWriteAccess();
    PvResBufChain entry;
    entry.append(102, PvString(kStrikeThroughEntry)).append(40, pvTextChecksum(shown)).append(1, m_text);
    pvDbAppendRoundTrip(*this, entry.head());
    m_text = std::move(shown);
}

void PvDbText::doComposeForLoad(const PvDbConversion& from)
{
    composeStringForLoad(from);
    // A file has its fields after its texts.
    if (mayHaveFields())
        takeLoadedFieldText();
}

void PvDbText::takeLoadedFieldText()
{
    const auto field = pvCast<PvDbField>(getField(PvDbField::kTextProperty, PvDbOpenMode::Read));
    if (field && field->hasValue())
        m_text = field->fieldCode(PvDbField::CodeOption::kEvaluatedText);
}

void PvDbText::composeStringForLoad(const PvDbConversion& from)
{
    PvDbEntity::doComposeForLoad(from);
    restoreStrikeThrough(from);
    // Files before 2007 keep the bytes of the drawing's code page, which a big font reads in its own.
    if (from.version <= DwgVersion::R2004 && database())
        m_text = pvDbAnsiInBigFont(m_text, *database(), m_styleId);
}

/// Where the string is still what the older version wrote, the whole string comes back. The entry goes in any case.
void PvDbText::restoreStrikeThrough(const PvDbConversion& from)
{
    if (!extensionDictionary())
        return;
    PvDbRoundTripReader reader(*this);
    if (!reader)
        return;
    std::optional<double> stored;
    std::optional<PvString> whole;
    reader.read(kStrikeThroughEntry, [&](PvResBufCursor& items) {
        while (items.peek() && !items.nextIs(102)) {
            const PvResBuf& item = items.take();
            if (item.restype() == 40)
                stored = item.getDouble();
            else if (item.restype() == 1)
                whole = item.getString();
            else if (item.restype() == 340)
                pvDbEraseEntityBeside(*this, reader.idOf(item));
        }
    });
    reader.finish();
    if (!whole || !stored)
        return;
    double shown = 0.0;
    if (from.version >= DwgVersion::R2007) {
        shown = pvTextChecksum(m_text);
    } else {
        const PvCodePageIndex codePage = database() ? database()->header().getDWGCODEPAGE() : PvCodePageIndex::Current;
        shown = pvTextNarrowChecksum(PvAnsiString(m_text, codePage).bytes());
    }
    // The whole string stays wide: narrowing it would lose what the code page cannot hold.
    if (std::abs(shown - *stored) <= kChecksumTolerance)
        m_text = std::move(*whole);
}
