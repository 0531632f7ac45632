// The dimension variables of a dimension: its overrides, its style's values, and what an annotation scale keeps.
#include "kernel/db/annotation/PvDbDimensionObjectContextData.h"
#include "kernel/db/entities/dimensions/PvDbDimOverrides.h"
#include "kernel/db/entities/dimensions/PvDbDimRoundTrip.h"
#include "kernel/db/entities/dimensions/PvDbDimVarAccessors.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/variables/PvDbVarInfo.h"

#include <optional>

namespace {

using Data = PvDbDimensionObjectContextData;

/// The override bit of a variable that the data of an annotation scale may keep, or none.
std::optional<std::uint8_t> scaleOverride(PvDbVar var)
{
    switch (var) {
    case PvDbVar::Dimtofl: return Data::Dimtofl;
    case PvDbVar::Dimsoxd: return Data::Dimsoxd;
    case PvDbVar::Dimatfit: return Data::Dimatfit;
    case PvDbVar::Dimtix: return Data::Dimtix;
    case PvDbVar::Dimtmove: return Data::Dimtmove;
    default: return std::nullopt;
    }
}

PvDbVarValue scaleValue(const Data& data, PvDbVar var)
{
    switch (var) {
    case PvDbVar::Dimtofl: return data.getDimtofl();
    case PvDbVar::Dimsoxd: return data.getDimsoxd();
    case PvDbVar::Dimatfit: return data.getDimatfit();
    case PvDbVar::Dimtix: return data.getDimtix();
    default: return data.getDimtmove();
    }
}

void setScaleValue(Data& data, PvDbVar var, const PvDbVarValue& value)
{
    switch (var) {
    case PvDbVar::Dimtofl: data.setDimtofl(value.as<bool>()); break;
    case PvDbVar::Dimsoxd: data.setDimsoxd(value.as<bool>()); break;
    case PvDbVar::Dimatfit: data.setDimatfit(value.as<std::int16_t>()); break;
    case PvDbVar::Dimtix: data.setDimtix(value.as<bool>()); break;
    default: data.setDimtmove(value.as<std::int16_t>()); break;
    }
}

/// The dimension's linetype for a line, else the one its style record has of its own.
PvDbObjectId linetypeOf(const PvDbDimension& dimension, PvDbVar var)
{
    if (const PvDbObjectId own = dimension.getDimVar(var).as<PvDbObjectId>())
        return own;
    const auto style = dimension.dimensionStyle().openObject<PvDbDimStyleTableRecord>();
    return style ? style->dimVars().get(var).as<PvDbObjectId>() : PvDbObjectId();
}

} // namespace

PvDbVarValue PvDbDimension::getDimVar(PvDbVar var) const
{
    checkReadAccess();
    if (const std::optional<std::uint8_t> bit = scaleOverride(var)) {
        const PvSmartPtr<Data> scale = currentDimensionData();
        if (scale && !scale->isDefaultContextData() && !scale->hasOverride(*bit))
            return scaleValue(*scale, var);
    }
    return pvGetDimVar(m_dimStyle, *this, var);
}

/// At a scale with data of its own, a fit variable is that data's alone; the default data follow the dimension.
void PvDbDimension::setDimVar(PvDbVar var, const PvDbVarValue& value)
{
    checkWriteAccess();
    const std::optional<std::uint8_t> bit = scaleOverride(var);
    const PvSmartPtr<Data> scale = bit ? currentDimensionData() : nullptr;
    if (!scale || scale->isDefaultContextData())
        pvSetDimVar(*this, var, value, true);
    if (!scale)
        return;
    const PvDbVarValue converted = value.convertedTo(pvVarInfo(var).kind);
    if (!isUndoing())
        pvVarInfo(var).validate(converted, database());
    setScaleValue(*scale, var, converted);
    scale->setOverride(*bit, true);
}

void PvDbDimension::getDimstyleData(PvDbDimStyleTableRecord& record) const
{
    checkReadAccess();
    pvGetEffectiveDimVars(m_dimStyle, *this, record);
}

PvDbObjectId PvDbDimension::dimLinetype() const
{
    return linetypeOf(*this, PvDbVar::Dimltype);
}

PvDbObjectId PvDbDimension::dimExt1Linetype() const
{
    return linetypeOf(*this, PvDbVar::Dimltex1);
}

PvDbObjectId PvDbDimension::dimExt2Linetype() const
{
    return linetypeOf(*this, PvDbVar::Dimltex2);
}

std::int16_t PvDbDimension::textFill(PvCmColor& color) const
{
    color = getDimtfillclr();
    return getDimtfill();
}

bool PvDbDimension::getDimtaln() const
{
    checkReadAccess();
    return pvGetRoundTripDimtaln(*this);
}
