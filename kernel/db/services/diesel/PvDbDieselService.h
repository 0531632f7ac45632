/// DIESEL bound to a drawing: its system variables by name and its units, and the environment that the host allows.
#pragma once

#include "kernel/db/services/diesel/PvDieselEvaluator.h"
#include "kernel/db/sysvars/PvSysVarInfo.h"

#include <vector>

/// A drawing from outside chooses what GETENV asks for, and environments hold tokens and passwords: only the names
/// that the host lists are answered, and this host lists none.
class PvDbDieselService final : public PvDieselService
{
public:
    explicit PvDbDieselService(PvDbDatabase& database, std::vector<PvString> environmentNames = {});

    /// The variable's getter, then its resolver to the outside form; a text as it is, any other value through the
    /// PvSysVarFormat that the host put under its name in "PVDB_SETVARDICT", else pvDbDieselDefaultFormat. False for
    /// a name that is not registered, and for a value that cannot be read or shown.
    bool getVariable(PvStringView name, PvString& text) override;
    UnitSettings getUnitSettings() override;
    bool getEnvironment(PvStringView name, PvString& text) override;

private:
    PvResBufPtr outsideValue(const PvSysVarInfo& info);

    PvDbDatabase& m_database;
    std::vector<PvString> m_environmentNames;
};

/// The text of a value by its restype, "ON" or "OFF" for a bool, as the database's units formatter writes it.
PvString pvDbDieselDefaultFormat(PvDbDatabase* database, const PvResBuf& value);

/// Evaluates `input` for the drawing.
PvDieselResult pvDbDieselEvaluate(PvStringView input, PvDbDatabase& database);
