#include "kernel/db/entities/text/PvGiDrawObjectForExplodeMText.h"

#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/db/tables/PvDbSymbolTableIterator.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/PvGiTextStyle.h"

#include <cmath>

namespace {

constexpr char16_t kPercent = u'%';
/// What a single-line text reads as one percent sign.
constexpr PvStringView kPercentSignCode = u"%%%";
/// The name of a style made for the fonts of an exploded text, numbered on from 1 until it is new.
constexpr PvStringView kMadeStyleName = u"MTextExplode";

PvStringView withoutTrailingBlanks(PvStringView text)
{
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == u' ')
        --end;
    return text.substr(0, end);
}

/// The angle of the direction in the plane of the normal.
double rotationIn(const PvGeVector3d& normal, const PvGeVector3d& direction)
{
    const PvGeVector3d inPlane = PvGeMatrix3d::worldToPlane(normal) * direction;
    return std::atan2(inPlane.y, inPlane.x);
}

bool hasFontsOf(const PvDbTextStyleTableRecord& record, const PvGiTextStyle& drawn)
{
    return !record.isShapeFile() && PvNoCaseEqual()(record.fileName(), drawn.fileName()) &&
           PvNoCaseEqual()(record.bigFontFileName(), drawn.bigFontFileName()) &&
           PvNoCaseEqual()(record.font().typeface, drawn.descriptor().typeface) &&
           record.font().isBold() == drawn.descriptor().isBold() &&
           record.font().isItalic() == drawn.descriptor().isItalic();
}

} // namespace

PvString pvDbSingleLineOfRawText(PvStringView text)
{
    PvString result;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] != kPercent) {
            result += text[at++];
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && text[end] == kPercent)
            ++end;
        // Two percent signs begin a code, and so may one at either end of the text with what it is joined to.
        const bool mayBeginCode = end - at > 1 || at == 0 || end == text.size();
        for (; at < end; ++at)
            result += mayBeginCode ? kPercentSignCode : PvStringView(&kPercent, 1);
    }
    return result;
}

void PvGiDrawObjectForExplodeMText::text(const PvGePoint3d& position, const PvGeVector3d& normal,
                                         const PvGeVector3d& direction, PvStringView characters, bool raw,
                                         const PvGiTextStyle& style)
{
    const PvStringView shown = withoutTrailingBlanks(characters);
    if (shown.empty())
        return;
    PvString string = raw ? pvDbSingleLineOfRawText(shown) : PvString(shown);
    if (style.isUnderlined())
        string = PvString(u"%%U") + string;
    if (style.isOverlined())
        string = PvString(u"%%O") + string;

    const auto text = pvCreate<PvDbText>();
    text->setDatabase(database());
    text->setTextStyle(styleFor(style));
    text->setNormal(normal);
    text->setPosition(position);
    text->setRotation(rotationIn(normal, direction));
    text->setHeight(style.textSize());
    text->setWidthFactor(style.xScale());
    text->setOblique(style.obliquingAngle());
    text->setMirroredInX(style.isBackward());
    text->setMirroredInY(style.isUpsideDown());
    text->setTextString(std::move(string));
    addEntity(text);
}

PvDbObjectId PvGiDrawObjectForExplodeMText::styleFor(const PvGiTextStyle&)
{
    if (m_textStyle || !database())
        return m_textStyle;
    return database()->header().getTEXTSTYLE();
}

PvDbObjectId PvGiDrawObjectForExplodeMTextGeometry::styleFor(const PvGiTextStyle& drawn)
{
    if (!database())
        return {};
    const auto table = database()->getTextStyleTableId().openObject<PvDbTextStyleTable>(PvDbOpenMode::Write);
    if (!table)
        return {};
    for (PvDbSymbolTableIterator next(*table); !next.done(); next.step()) {
        const auto record = pvCast<PvDbTextStyleTableRecord>(next.getRecord());
        if (record && hasFontsOf(*record, drawn))
            return record->objectId();
    }
    PvString name(kMadeStyleName);
    for (int number = 1; table->has(name); ++number)
        name = PvString(kMadeStyleName) + PvString::fromUtf8(std::to_string(number));
    const auto made = pvCreate<PvDbTextStyleTableRecord>();
    made->setName(name);
    made->setFileName(drawn.fileName());
    made->setBigFontFileName(drawn.bigFontFileName());
    const PvTtfDescriptor& font = drawn.descriptor();
    if (!font.typeface.isEmpty())
        made->setFont(font.typeface, font.isBold(), font.isItalic(), font.charset(), font.pitchAndFamily());
    return table->add(made.get());
}

PvResult PvDbMText::doExplode(PvDbEntityPtrArray& pieces) const
{
    checkReadAccess();
    return PvGiDrawObjectForExplodeMText(textStyle()).explode(*this, pieces);
}

PvResult PvDbMText::explodeGeometry(PvDbEntityPtrArray& pieces) const
{
    checkReadAccess();
    return PvGiDrawObjectForExplodeMTextGeometry().explode(*this, pieces);
}

PvDbObject::Replacement pvDbTextReplacementForSave(const PvDbEntity& entity, const PvDbConversion& to)
{
    if (to.version > DwgVersion::R14)
        return {};
    PvGiDrawObjectForExplodeMTextGeometry sink;
    return pvDbDecomposeByExplode(entity, to.version, sink);
}
