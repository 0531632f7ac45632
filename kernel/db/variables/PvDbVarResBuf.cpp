#include "kernel/db/variables/PvDbVarResBuf.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbCannoscale.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbVarInfo.h"
#include "kernel/runtime/PvNumbers.h"

#include <algorithm>

namespace {

using Kind = PvDbVarKind;

constexpr int kFullPercentage = 100;
constexpr int kMostTransparentPercentage = 90;

/// By name, these flags come as bools, like those of dimensions; the others come as integers.
constexpr PvDbVar kBoolVars[] = {PvDbVar::DIMSHO, PvDbVar::LWDISPLAY, PvDbVar::INTERSECTIONDISPLAY, PvDbVar::HIDETEXT,
                                 PvDbVar::REALWORLDSCALE};

constexpr PvDbVar kAngleVars[] = {PvDbVar::ANGBASE,  PvDbVar::CHAMFERD,  PvDbVar::LOFTANG1,       PvDbVar::LOFTANG2,
                                  PvDbVar::LATITUDE, PvDbVar::LONGITUDE, PvDbVar::NORTHDIRECTION, PvDbVar::Dimjogang};

bool isAmong(PvDbVar var, std::span<const PvDbVar> vars)
{
    return std::find(vars.begin(), vars.end(), var) != vars.end();
}

/// An index that is no colour stands for ByBlock.
PvCmColor colorFromResBuf(const PvResBuf& item)
{
    constexpr int kLastIndex = 257;
    if (item.restype() == PvResBuf::kColor)
        return item.getColor();
    const int index = item.getInt16();
    return PvCmColor::fromIndex(index >= 0 && index <= kLastIndex ? index : PvCmEntityColor::kAciByBlock);
}

/// The setter refuses -1, which by name means "as many places as lengths have".
PvDbVarValue resolveDimadec(const PvDbHeader& header, const PvDbVarValue& places)
{
    constexpr int kLikeDimdec = -1;
    const PvDbVarInfo& info = pvVarInfo(PvDbVar::Dimadec);
    PvDbVarRule::range(kLikeDimdec, info.rule.upper).validate(info.name, places);
    return places.as<int>() == kLikeDimdec ? header.get(PvDbVar::Dimdec) : places;
}

} // namespace

PvDbVarValue pvVarFromResBuf(PvDbVar var, const PvResBuf& item, PvDbDatabase* database)
{
    switch (pvVarInfo(var).kind) {
    case Kind::Flag: return item.getBool();
    case Kind::Int8: return item.getInt8();
    case Kind::UInt8: return static_cast<std::uint8_t>(item.getInt8());
    case Kind::Int16:
    case Kind::Int32:
    case Kind::LineWeight:
    case Kind::Units:
    case Kind::CodePage: return item.getInt16();
    case Kind::UInt64: return item.getInt64();
    case Kind::Real: return item.getDouble();
    case Kind::Point2d: return item.getPoint2d();
    case Kind::Point3d: return item.getPoint3d();
    case Kind::Vector3d: return item.getVector3d();
    case Kind::Text: return item.getString();
    case Kind::Color: return colorFromResBuf(item);
    case Kind::Transparency: return pvDbTransparencyFromResBuf(item);
    case Kind::Id: return item.getObjectId(database);
    case Kind::Date: break; // Every date is read only.
    }
    throw PvError(PvResult::InvalidInput);
}

std::optional<PvDbVarValue> pvDimVarFromResBuf(PvDbVar var, const PvResBuf& item, PvDbDatabase* database)
{
    try {
        return pvVarFromResBuf(var, item, database);
    } catch (const PvError& error) {
        if (error.code() != PvResult::InvalidResBuf || pvVarInfo(var).kind == Kind::Color)
            throw;
        return std::nullopt;
    }
}

PvResBufPtr pvDimVarToResBuf(PvDbVar var, const PvDbVarValue& value)
{
    switch (const Kind kind = pvVarInfo(var).kind) {
    case Kind::Text: return PvResBuf::create(1000, value.as<PvString>());
    case Kind::Id: return PvResBuf::create(1005, value.as<PvDbObjectId>().getHandle());
    case Kind::Real: return PvResBuf::create(1040, value.as<double>());
    case Kind::Color: return PvResBuf::create(1070, value.as<PvCmColor>().colorIndex());
    default: return PvResBuf::create(1070, value.convertedTo(kind).as<std::int16_t>());
    }
}

PvCmTransparency pvDbTransparencyFromResBuf(const PvResBuf& item)
{
    if (item.restype() != PvResBuf::kString)
        throw PvError(PvResult::InvalidResBuf);

    const PvString text = item.getString().trimmed();
    if (text.equalsNoCase(u"ByLayer"))
        return PvCmTransparency::byLayer();
    if (text.equalsNoCase(u"ByBlock"))
        return PvCmTransparency::byBlock();
    if (text.isEmpty())
        throw PvError(PvResult::InvalidInput);

    const std::int64_t percentage = pvStrToInt64(text.view());
    if (text.view().find_first_not_of(u"0123456789") != PvStringView::npos || percentage > kMostTransparentPercentage)
        throw PvError(PvResult::OutOfRange);
    return PvCmTransparency::fromOpacity(static_cast<double>(kFullPercentage - percentage) / kFullPercentage);
}

PvResBufPtr pvDbTransparencyToResBuf(PvCmTransparency transparency)
{
    PvString text;
    if (transparency.isByLayer())
        text = u"ByLayer";
    else if (transparency.isByBlock())
        text = u"ByBlock";
    else if (transparency.isByAlpha())
        text = pvFormat(u"%d", kFullPercentage - pvRoundToLong(transparency.opacity() * kFullPercentage));
    return PvResBuf::create(PvResBuf::kString, text);
}

int pvDbSysVarRestype(PvDbVar var)
{
    switch (pvVarInfo(var).kind) {
    case Kind::Flag: return pvIsDimVar(var) || isAmong(var, kBoolVars) ? 290 : PvResBuf::kInt16;
    case Kind::Int8:
    case Kind::UInt8: return 280;
    case Kind::Int16:
    case Kind::Int32:
    case Kind::LineWeight:
    case Kind::Units:
    case Kind::CodePage: return PvResBuf::kInt16;
    case Kind::UInt64: return 160;
    case Kind::Real: return isAmong(var, kAngleVars) ? PvResBuf::kOrientation : PvResBuf::kDouble;
    case Kind::Point2d: return PvResBuf::kPoint2d;
    case Kind::Point3d:
    case Kind::Vector3d: return PvResBuf::kPoint3d;
    case Kind::Text:
    case Kind::Transparency: return PvResBuf::kString;
    case Kind::Color: return PvResBuf::kColor;
    case Kind::Date: return PvResBuf::kDouble;
    case Kind::Id: return 330;
    }
    throw PvError(PvResult::InvalidInput);
}

PvResBufPtr pvDbGetSysVar(const PvDbDatabase& database, PvDbVar var)
{
    const PvDbVarValue value = database.header().get(var);
    const int restype = pvDbSysVarRestype(var);
    switch (pvVarInfo(var).kind) {
    case Kind::Flag: return PvResBuf::create(restype, value.as<int>());
    case Kind::Int8:
    case Kind::UInt8: return PvResBuf::create(restype, value.as<std::int8_t>());
    case Kind::Int16:
    case Kind::Int32:
    case Kind::LineWeight:
    case Kind::Units:
    case Kind::CodePage: return PvResBuf::create(restype, value.as<std::int16_t>());
    case Kind::UInt64: return PvResBuf::create(restype, value.as<std::int64_t>());
    case Kind::Real: return PvResBuf::create(restype, value.as<double>());
    case Kind::Point2d: return PvResBuf::create(restype, value.as<PvGePoint2d>());
    case Kind::Point3d: return PvResBuf::create(restype, value.as<PvGePoint3d>());
    case Kind::Vector3d: return PvResBuf::create(restype, value.as<PvGeVector3d>());
    case Kind::Text: return PvResBuf::create(restype, value.as<PvString>());
    case Kind::Color: return PvResBuf::create(restype, value.as<PvCmColor>());
    case Kind::Transparency: return pvDbTransparencyToResBuf(value.as<PvCmTransparency>());
    case Kind::Date: return PvResBuf::create(restype, value.as<PvTimeStamp>().packedDate());
    case Kind::Id: return PvResBuf::create(restype, value.as<PvDbObjectId>());
    }
    throw PvError(PvResult::InvalidInput);
}

void pvDbSetSysVar(PvDbDatabase& database, PvDbVar var, const PvResBuf& item)
{
    PvDbHeader& header = database.header();
    const PvDbVarValue value = pvVarFromResBuf(var, item, &database);
    // The name stands for a scale, which may belong to a viewport rather than to model space.
    if (var == PvDbVar::CANNOSCALE)
        return pvDbSetSysVarCannoscale(database, value.as<PvString>());
    header.set(var, var == PvDbVar::Dimadec ? resolveDimadec(header, value) : value);
}
