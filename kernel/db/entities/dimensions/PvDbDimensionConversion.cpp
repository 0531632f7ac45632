// How a dimension converts itself for file versions that lack some of its variables and properties: back into the
// current ones after it was read from such a file, and into what the file can hold before it is written to one.
#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/dimensions/PvDbArrowBlocks.h"
#include "kernel/db/entities/dimensions/PvDbDimOverrides.h"
#include "kernel/db/entities/dimensions/PvDbDimRoundTrip.h"
#include "kernel/db/entities/dimensions/PvDbDimVarAccessors.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/text/PvDbOldText.h"
#include "kernel/db/filers/PvDbFiler.h"
#include "kernel/db/objects/PvDbRoundTrip.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbLegacyDimVars.h"
#include "kernel/db/variables/PvDbVarInfo.h"

#include <cmath>

namespace {

/// The override groups of files up to R14 that stand for two variables each.
constexpr int kDimunitGroup = 270;
constexpr int kDimfitGroup = 287;

/// Files up to R14 name an arrowhead's block in an override of its own, where later ones give its handle.
struct ArrowOverride {
    PvDbVar var;
    int nameGroup;
};
constexpr ArrowOverride kArrowOverrides[] = {
    {PvDbVar::Dimblk, 5},
    {PvDbVar::Dimblk1, 6},
    {PvDbVar::Dimblk2, 7},
};

/// The round-trip entries of a struck-through text and of a dimensional constraint.
constexpr PvStringView kStruckTextKey = u"ACAD_STRIKETHROUGH_RT";
constexpr PvStringView kConstraintKey = u"ISDYNAMIC";
/// Codes that switch struck-through text on and off; files up to R2010 have none.
constexpr PvStringView kStrikeOn = u"\\K";
constexpr char16_t kEscape = u'\\';
constexpr double kChecksumTolerance = 1e-10;

/// The files that keep some variables in extended data: R2000 to R2004.
bool keepsVariablesApart(DwgVersion version)
{
    return version >= DwgVersion::R2000Beta && version <= DwgVersion::R2004;
}

/// The text without its strike-through codes; an escaped backslash followed by K is no code.
PvString withoutStrikeThrough(PvStringView text)
{
    PvString plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == kEscape && i + 1 < text.size()) {
            const char16_t next = text[i + 1];
            if (next == u'K' || next == u'k') {
                ++i;
                continue;
            }
            if (next == kEscape) {
                plain += text[i];
                ++i;
            }
        }
        plain += text[i];
    }
    return plain;
}

bool isAngular(const PvDbDimension& dimension)
{
    return dimension.isKindOf<PvDb2LineAngularDimension>() || dimension.isKindOf<PvDb3PointAngularDimension>();
}

} // namespace

void PvDbDimension::doComposeForLoad(const PvDbConversion& from)
{
    PvDbEntity::doComposeForLoad(from);
    const bool wasModified = isModifiedGraphics();
    if (hasXData()) {
        restoreLegacyVariables(from);
        if (from.version <= DwgVersion::R2004) {
            restoreRoundTripVariables();
            restoreTextFill();
        }
    }
    if (from.version <= DwgVersion::R2010 && extensionDictionary())
        restoreStruckText();
    if (from.version <= DwgVersion::R2007 && extensionDictionary())
        restoreConstraintVisibility();
    if (from.version < DwgVersion::R2007)
        decodeOldText();
    // What a file kept elsewhere is no change to the dimension's graphics.
    setGraphicsModified(wasModified);
}

void PvDbDimension::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbEntity::doDecomposeForSave(to);
    if (!database())
        return;
    // Old DXF files have no dimension without its block.
    if (to.format != PvDbFileType::Dwg && to.version < DwgVersion::R13 && m_block.isErased() &&
        !pvDimIsOnConstraintsLayer(*this))
        recomputeDimBlock(true);
    const bool wasModified = isModifiedGraphics();
    if (to.version <= DwgVersion::R14)
        saveLegacyVariables();
    if (keepsVariablesApart(to.version)) {
        saveRoundTripVariables();
        saveTextFill();
    }
    if (to.version <= DwgVersion::R2010 && PvStringView(m_text).find(kStrikeOn) != PvStringView::npos)
        saveStruckText();
    if (to.version <= DwgVersion::R2007 && pvDimIsOnConstraintsLayer(*this))
        saveConstraintVisibility();
    setGraphicsModified(wasModified);
}

PvDbObjectId PvDbDimension::oldTextStyle() const
{
    const PvDbObjectId style = pvGetDimtxsty(m_dimStyle, *this);
    return style.isNull() ? database()->getTextStyleStandardId() : style;
}

/// Before 2007, files of either format kept the text as bytes of the drawing's code page, whatever the font of its
/// style reads.
void PvDbDimension::decodeOldText()
{
    if (m_text.isEmpty() || !database())
        return;
    m_text = pvDbAnsiToMText(m_text, *database(), oldTextStyle());
}

PvAnsiString PvDbDimension::textForOldVersion() const
{
    checkReadAccess();
    if (m_text.isEmpty() || !database())
        return PvAnsiString(m_text, database() ? database()->header().getDWGCODEPAGE() : PvCodePageIndex::Undefined);
    return pvDbMTextToAnsi(m_text, *database(), oldTextStyle());
}

/// A filer of text without Unicode narrows it in the drawing's code page, which gives back the bytes of the old form.
/// Copies within the program keep the text as it is.
PvString PvDbDimension::textForFiler(const PvDbFiler& filer) const
{
    if (filer.hasUnicodeText() || !filer.isFileFiler() || !database())
        return m_text;
    return textForOldVersion().toWide();
}

/// DIMUNIT of R13 and R14 (R12's has no meaning for the pair), DIMFIT up to R14, and the angular precision and zero
/// suppression that R14 angular dimensions of DWG files took from the linear ones.
void PvDbDimension::restoreLegacyVariables(const PvDbConversion& from)
{
    if (const PvResBufPtr dimunit = pvGetDimOverride(*this, kDimunitGroup)) {
        if (from.version > DwgVersion::R12) {
            const std::int16_t unit = dimunit->getInt16();
            if (const std::int16_t lunit = pvDimlunitFromDimunit(unit); lunit != getDimlunit())
                setDimlunit(lunit);
            if (const std::int16_t frac = pvDimfracFromDimunit(unit); frac != getDimfrac())
                setDimfrac(frac);
        }
        pvRemoveDimOverride(*this, kDimunitGroup);
    }
    if (from.version > DwgVersion::R14)
        return;
    if (const PvResBufPtr dimfit = pvGetDimOverride(*this, kDimfitGroup)) {
        const std::int16_t fit = dimfit->getInt16();
        if (const std::int16_t atfit = pvDimatfitFromDimfit(fit); atfit != getDimatfit())
            setDimatfit(atfit);
        if (const std::int16_t tmove = pvDimtmoveFromDimfit(fit); tmove != getDimtmove())
            setDimtmove(tmove);
        pvRemoveDimOverride(*this, kDimfitGroup);
    }
    if (from.format != PvDbFileType::Dwg || !isAngular(*this))
        return;
    if (!pvHasDimOverride(*this, PvDbVar::Dimadec))
        setDimadec(pvHasDimOverride(*this, PvDbVar::Dimdec) ? getDimdec() : database()->header().getDimdec());
    constexpr int kZeroSuppressionShift = 2;
    if (const std::int16_t zin = getDimzin(); !pvHasDimOverride(*this, PvDbVar::Dimazin) && zin > 3)
        setDimazin(static_cast<std::int16_t>(zin >> kZeroSuppressionShift));
}

/// Arrowheads by name, and the pairs of variables as DIMUNIT and DIMFIT beside them, which stay for later readers.
void PvDbDimension::saveLegacyVariables()
{
    for (const ArrowOverride& arrow : kArrowOverrides) {
        const int handleGroup = pvVarInfo(arrow.var).dxfGroup;
        try {
            const PvResBufPtr handle = pvGetDimOverride(*this, handleGroup);
            if (!handle)
                continue;
            const PvString name = pvDbGetArrowName(handle->getObjectId(database())).upper();
            pvSetDimOverride(*this, arrow.nameGroup, PvResBuf::create(1000, name));
            pvRemoveDimOverride(*this, handleGroup);
        } catch (const PvError& error) {
            if (error.code() != PvResult::InvalidResBuf)
                throw;
        }
    }
    if (pvHasDimOverride(*this, PvDbVar::Dimlunit) || pvHasDimOverride(*this, PvDbVar::Dimfrac))
        pvSetDimOverride(*this, kDimunitGroup, PvResBuf::create(1070, pvDimunitFromNew(getDimlunit(), getDimfrac())));
    if (pvHasDimOverride(*this, PvDbVar::Dimtmove) || pvHasDimOverride(*this, PvDbVar::Dimatfit))
        pvSetDimOverride(*this, kDimfitGroup, PvResBuf::create(1070, pvDimfitFromNew(getDimatfit(), getDimtmove())));
}

/// The codes come back unless the text was edited by a program that knew none of them.
void PvDbDimension::restoreStruckText()
{
    PvDbRoundTripReader reader(*this);
    if (!reader)
        return;
    reader.read(kStruckTextKey, [&](PvResBufCursor& items) {
        const PvResBuf* checksum = items.takeIf(40);
        const PvResBuf* text = checksum ? items.takeIf(1) : nullptr;
        while (const PvResBuf* part = items.takeIf(340)) {
            if (const PvDbObjectPtr object = reader.idOf(*part).openObject(PvDbOpenMode::Write))
                object->erase();
        }
        if (text && std::abs(checksum->getDouble() - pvStringChecksum(m_text)) <= kChecksumTolerance) {
            checkWriteAccess();
            m_text = text->getString();
        }
    });
    reader.finish();
}

void PvDbDimension::saveStruckText()
{
    const PvString plain = withoutStrikeThrough(m_text);
    if (plain == m_text)
        return;
    pvDbAppendRoundTrip(*this, PvResBufChain()
                                   .append(102, kStruckTextKey)
                                   .append(40, pvStringChecksum(plain))
                                   .append(1, PvStringView(m_text))
                                   .head());
    checkWriteAccess();
    m_text = plain;
}

/// Files before R2010 hide a dimensional constraint, which they cannot evaluate.
void PvDbDimension::restoreConstraintVisibility()
{
    PvDbRoundTripReader reader(*this);
    if (!reader)
        return;
    reader.read(kConstraintKey, [&](PvResBufCursor& items) {
        if (const PvResBuf* shown = items.takeIf(70); shown && shown->getInteger() != 0)
            setVisibility(PvDbVisibility::Visible);
    });
    reader.finish();
}

void PvDbDimension::saveConstraintVisibility()
{
    pvDbAppendRoundTrip(*this, PvResBufChain().append(102, kConstraintKey).append(70, 1).head());
    setVisibility(PvDbVisibility::Invisible);
}
