/// Identifies a header or dimension variable.
#pragma once

#include "kernel/db/variables/PvDbDimVarList.h"
#include "kernel/db/variables/PvDbHeaderVarList.h"

#include <cstdint>

/// The header variables (`PvDbVar::LTSCALE`), followed by the dimension variables (`PvDbVar::Dimscale`).
enum class PvDbVar : std::uint16_t {
#define PV_HEADER_VAR(name, ...) name,
#define PV_DIM_VAR(field, name, ...) name,
    PV_DB_HEADER_VARS(PV_HEADER_VAR, PV_HEADER_VAR) PV_DB_DIM_VARS(PV_DIM_VAR)
#undef PV_HEADER_VAR
#undef PV_DIM_VAR
};

constexpr bool pvIsDimVar(PvDbVar var)
{
    return var >= PvDbVar::Dimadec;
}

/// What a variable holds. PvDbVarType gives the C++ type of each kind.
enum class PvDbVarKind : std::uint8_t {
    Flag,
    Int8,
    UInt8,
    Int16,
    Int32,
    UInt64,
    LineWeight,
    Units,
    CodePage,
    Real,
    Point2d,
    Point3d,
    Vector3d,
    Text,
    Color,
    Transparency,
    Date,
    Id,
};
