#include "kernel/db/entities/text/PvGiDrawObjectForExplodeMText.h"

#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"

PvDbObjectId PvGiDrawObjectForExplodeMText::styleFor(const PvGiTextStyle& drawn)
{
    const PvDbObjectId own = m_textStyle || !database() ? m_textStyle : database()->header().getTEXTSTYLE();
    // A multiline text runs down or across as it flows, whatever way its style runs, and the parts of a stack run
    // across: a run drawn the other way than a text of the style would be takes a style of its fonts that runs its way.
    PvGiTextStyle ownStyle;
    if (!pvGiTextStyleFromDb(own, ownStyle) || PvDbText::readsDownwards(ownStyle) == PvDbText::readsDownwards(drawn))
        return own;
    return PvGiDrawObjectForExplode::styleFor(drawn);
}

PvDbObjectId PvGiDrawObjectForExplodeMTextGeometry::styleFor(const PvGiTextStyle& drawn)
{
    return PvGiDrawObjectForExplode::styleFor(drawn);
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
