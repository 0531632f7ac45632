/// Describes the header and dimension variables to code that treats them all alike: readers, audits, access by name.
#pragma once

#include "kernel/db/variables/PvDbVar.h"
#include "kernel/db/variables/PvDbVarRule.h"

#include <span>
#include <string_view>

/// What becomes of a variable's value in the HEADER section of a DXF file.
enum class PvDbVarDxfUse : std::uint8_t {
    Absent,  ///< The section does not have the variable.
    Set,     ///< Goes through the setter.
    Stored,  ///< Is stored unchecked.
    ByName,  ///< Names a record, which can be found only once the tables are read.
    Dropped, ///< Is read and thrown away.
};

/// Where files whose header has no room for a variable keep it, under its `fileKey`.
enum class PvDbVarRoundTrip : std::uint8_t {
    None,
    Record,        ///< An xrecord of ACDBHEADERROUNDTRIPXREC, up to R14.
    PackedRecord,  ///< Bits of the xrecord LWETCUNION there.
    Dictionary,    ///< An entry of AcDbVariableDictionary, in every version.
    OldDictionary, ///< An entry of AcDbVariableDictionary, up to R2000.
    Record2007,    ///< An xrecord of ACAD_2007HEADERVARS_RT, before R2007.
};

/// One row of the variable lists.
struct PvDbVarInfo {
    PvDbVar var;
    std::u16string_view name;      ///< "LTSCALE", "dimscale"
    std::u16string_view title;     ///< "LTSCALE", "Dimscale": as the errors of styles and dimensions have it
    std::u16string_view upperName; ///< "LTSCALE", "DIMSCALE": as reactors hear it
    std::u16string_view fileKey;   ///< The DXF name without its "$", and the key in round-trip dictionaries.
    PvDbVarKind kind;
    bool isReadOnly;
    PvDbVarRule rule;
    PvDbVarDxfUse dxfUse;
    std::int16_t dxfGroup; ///< In the HEADER section; of a dimension variable, in styles and overrides.
    PvDbVarRoundTrip roundTrip;

    /// For styles and dimensions: throws PvError_InvalidSysvarValue, with the `title`, unless the rule is met.
    void validate(const PvDbVarValue& value, PvDbDatabase* database) const;
};

const PvDbVarInfo& pvVarInfo(PvDbVar var);

/// The header variables, followed by the dimension variables.
std::span<const PvDbVarInfo> pvAllVars();
std::span<const PvDbVarInfo> pvHeaderVars();
std::span<const PvDbVarInfo> pvDimVars();

/// The variable of that name, in any letter case, or null.
const PvDbVarInfo* pvFindVar(std::u16string_view name);

/// The variable with that `fileKey`, in any letter case, or null.
const PvDbVarInfo* pvFindVarByFileKey(std::u16string_view key);

/// The dimension variable that styles and overrides keep under that DXF group, or null.
const PvDbVarInfo* pvFindDimVar(int group);
