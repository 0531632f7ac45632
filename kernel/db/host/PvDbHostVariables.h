/// The settings of a host, which all its drawings share.
#pragma once

#include "kernel/db/host/PvDbHostVarList.h"
#include "kernel/runtime/PvLineWeight.h"
#include "kernel/runtime/PvString.h"

/// Every row of the list has a getter and a setter, `getTEXTFILL()` and `setTEXTFILL(false)`, which neither check nor
/// lock nor notify. PvDbRegistryVars.h has the checked access by name.
class PvDbHostVariables
{
public:
    // clang-format off
#define PV_ACCESSORS(name, Type, ...) \
    const Type& get##name() const { return m_##name; } \
    void set##name(Type value) { m_##name = std::move(value); }
    PV_DB_HOST_VARS(PV_ACCESSORS)
#undef PV_ACCESSORS

    /// The side of a preview picture in pixels, as THUMBSIZE chooses it.
    int thumbnailSize() const;

private:
#define PV_FIELD(name, Type, initial, rule) Type m_##name = initial;
    PV_DB_HOST_VARS(PV_FIELD)
#undef PV_FIELD
    // clang-format on
};
