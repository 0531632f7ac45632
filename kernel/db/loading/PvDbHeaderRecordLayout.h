/// The layout of the header round-trip record "ACDBHEADERROUNDTRIPXREC", which its reader (PvDbHeaderRoundTrip.h) and
/// its writer (PvDbSaveConversion.h) share, so that neither can leave an entry out that the other has.
#pragma once

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/variables/PvDbHeaderValues.h"
#include "kernel/db/variables/PvDbVar.h"
#include "kernel/runtime/PvString.h"

inline constexpr PvStringView kHeaderRecordKey = u"ACDBHEADERROUNDTRIPXREC";
/// The dimension variables that differ from their defaults: "DSTYLE", "{", pairs of a 1070 code and a value, "}".
inline constexpr PvStringView kDimensionDataKey = u"DIMSTYLEDATA";
inline constexpr PvStringView kDimensionDataWord = u"DSTYLE";
inline constexpr int kDimensionDataGroup = 1000;
inline constexpr int kDimensionBraceGroup = 1002;
inline constexpr int kDimensionCodeGroup = 1070;

/// How an entry of the record holds its variable. Each entry is an xrecord whose first item, of the entry's group,
/// holds the value.
enum class PvDbHeaderEntryForm : std::uint8_t {
    Value,      ///< the variable's value; a handle names an object of the entry's class
    Dictionary, ///< the handle of a dictionary that the database keeps instead of looking it up
    Packed,     ///< LWETCUNION: the bits of kPackedHeaderVars
    KeptId,     ///< the handle of a UCS record that the header keeps without a variable
};

/// What the object that a handle names must be; an entry that names anything else leaves its variable as it is.
enum class PvDbHeaderEntryTarget : std::uint8_t { None, Dictionary, PlaceHolder, Ucs };

struct PvDbHeaderEntry {
    PvStringView key;
    int group;
    PvDbHeaderEntryForm form = PvDbHeaderEntryForm::Value;
    PvDbVar var = PvDbVar::TSTACKALIGN;
    PvDbHeaderEntryTarget target = PvDbHeaderEntryTarget::None;
    PvDbWellKnown dictionary = PvDbWellKnown::LayoutDictionary;
    PvDbHeaderValues::KeptId kept = PvDbHeaderValues::KeptId::UcsOrthoRef;
};

namespace pvDbHeaderRecord {

inline constexpr int kHandleGroup = 340;

constexpr PvDbHeaderEntry value(PvStringView key, PvDbVar var, int group)
{
    return {key, group, PvDbHeaderEntryForm::Value, var};
}

constexpr PvDbHeaderEntry reference(PvStringView key, PvDbVar var, PvDbHeaderEntryTarget target)
{
    return {key, kHandleGroup, PvDbHeaderEntryForm::Value, var, target};
}

constexpr PvDbHeaderEntry dictionary(PvStringView key, PvDbWellKnown which)
{
    return {key, kHandleGroup, PvDbHeaderEntryForm::Dictionary, {}, PvDbHeaderEntryTarget::Dictionary, which};
}

constexpr PvDbHeaderEntry kept(PvStringView key, PvDbHeaderValues::KeptId which)
{
    return {key, kHandleGroup, PvDbHeaderEntryForm::KeptId, {}, PvDbHeaderEntryTarget::Ucs, {}, which};
}

} // namespace pvDbHeaderRecord

/// In the order in which the record is written and read.
inline constexpr PvDbHeaderEntry kHeaderRecordEntries[] = {
    pvDbHeaderRecord::value(u"TSTACKALIGN", PvDbVar::TSTACKALIGN, 90),
    pvDbHeaderRecord::value(u"TSTACKSIZE", PvDbVar::TSTACKSIZE, 90),
    pvDbHeaderRecord::value(u"HYPERLINKBASE", PvDbVar::HYPERLINKBASE, 1),
    pvDbHeaderRecord::value(u"STYLESHEET", PvDbVar::STYLESHEET, 1),
    pvDbHeaderRecord::dictionary(u"LAYOUTDICT", PvDbWellKnown::LayoutDictionary),
    pvDbHeaderRecord::dictionary(u"PLOTSETDICT", PvDbWellKnown::PlotSettingsDictionary),
    pvDbHeaderRecord::dictionary(u"PLOTSTYLNAMDICT", PvDbWellKnown::PlotStyleNameDictionary),
    {u"LWETCUNION", 90, PvDbHeaderEntryForm::Packed},
    pvDbHeaderRecord::value(u"INSUNITS", PvDbVar::INSUNITS, 90),
    pvDbHeaderRecord::value(u"CEPSNTYPE", PvDbVar::CEPSNTYPE, 90),
    pvDbHeaderRecord::reference(u"CEPSNID", PvDbVar::CEPSNID, PvDbHeaderEntryTarget::PlaceHolder),
    pvDbHeaderRecord::value(u"FINGERPRINTGUID", PvDbVar::FINGERPRINTGUID, 1),
    pvDbHeaderRecord::value(u"VERSIONGUID", PvDbVar::VERSIONGUID, 1),
    pvDbHeaderRecord::value(u"PSVPSCALE", PvDbVar::PSVPSCALE, 40),
    pvDbHeaderRecord::kept(u"PUCSORTHOREF", PvDbHeaderValues::KeptId::PaperUcsOrthoRef),
    pvDbHeaderRecord::value(u"PUCSORTHOVIEW", PvDbVar::PUCSORTHOVIEW, 70),
    pvDbHeaderRecord::reference(u"PUCSBASE", PvDbVar::PUCSBASE, PvDbHeaderEntryTarget::Ucs),
    pvDbHeaderRecord::value(u"PUCSORGTOP", PvDbVar::PUCSORGTOP, 10),
    pvDbHeaderRecord::value(u"PUCSORGBOTTOM", PvDbVar::PUCSORGBOTTOM, 10),
    pvDbHeaderRecord::value(u"PUCSORGLEFT", PvDbVar::PUCSORGLEFT, 10),
    pvDbHeaderRecord::value(u"PUCSORGRIGHT", PvDbVar::PUCSORGRIGHT, 10),
    pvDbHeaderRecord::value(u"PUCSORGFRONT", PvDbVar::PUCSORGFRONT, 10),
    pvDbHeaderRecord::value(u"PUCSORGBACK", PvDbVar::PUCSORGBACK, 10),
    pvDbHeaderRecord::kept(u"UCSORTHOREF", PvDbHeaderValues::KeptId::UcsOrthoRef),
    pvDbHeaderRecord::value(u"UCSORTHOVIEW", PvDbVar::UCSORTHOVIEW, 70),
    pvDbHeaderRecord::reference(u"UCSBASE", PvDbVar::UCSBASE, PvDbHeaderEntryTarget::Ucs),
    pvDbHeaderRecord::value(u"UCSORGTOP", PvDbVar::UCSORGTOP, 10),
    pvDbHeaderRecord::value(u"UCSORGBOTTOM", PvDbVar::UCSORGBOTTOM, 10),
    pvDbHeaderRecord::value(u"UCSORGLEFT", PvDbVar::UCSORGLEFT, 10),
    pvDbHeaderRecord::value(u"UCSORGRIGHT", PvDbVar::UCSORGRIGHT, 10),
    pvDbHeaderRecord::value(u"UCSORGFRONT", PvDbVar::UCSORGFRONT, 10),
    pvDbHeaderRecord::value(u"UCSORGBACK", PvDbVar::UCSORGBACK, 10),
};

/// A variable packed into bits of LWETCUNION: its field is (bits >> shift) & mask. An inverted flag is set while its
/// bit is clear. CELWEIGHT's field is the index of its lineweight (pvLineWeightToIndex).
struct PvDbPackedHeaderVar {
    PvDbVar var;
    int shift;
    std::uint32_t mask;
    bool isInverted = false;
};

/// Lowest bits first. Bit 12 and the bits from 15 up are 0.
inline constexpr PvDbPackedHeaderVar kPackedHeaderVars[] = {
    {PvDbVar::CELWEIGHT, 0, 0x1F},      {PvDbVar::ENDCAPS, 5, 0x3},      {PvDbVar::JOINSTYLE, 7, 0x3},
    {PvDbVar::LWDISPLAY, 9, 0x1, true}, {PvDbVar::XEDIT, 10, 0x1, true}, {PvDbVar::EXTNAMES, 11, 0x1},
    {PvDbVar::PSTYLEMODE, 13, 0x1},     {PvDbVar::OLESTARTUP, 14, 0x1},
};
