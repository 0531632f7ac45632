#include "kernel/db/entities/text/PvGiDrawObjectForExplodeMText.h"

#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/variables/PvDbHeader.h"

PvDbObjectId PvGiDrawObjectForExplodeMText::styleFor(const PvGiTextStyle&)
{
    if (m_textStyle || !database())
        return m_textStyle;
    return database()->header().getTEXTSTYLE();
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
