/// The table of font names that the oldest drawings have, and its records, which are no more than names.
#pragma once

#include "kernel/db/tables/PvDbSymbolTable.h"

/// Its name is a file name, which the rules for symbols do not bind.
class PvDbFontTableRecord : public PvDbSymbolTableRecord
{
    PV_DECLARE_CLASS(PvDbFontTableRecord, PvDbSymbolTableRecord);

    void auditName(PvDbAuditInfo&) override {}

protected:
    void validateName(const PvString&) const override {}
};

class PvDbFontTable : public PvDbSymbolTable
{
    PV_DECLARE_CLASS(PvDbFontTable, PvDbSymbolTable);

    /// Given the host's FONTALT. An empty name adds nothing.
    void addDefaultFontRecord(const PvString& alternateFont);
};
