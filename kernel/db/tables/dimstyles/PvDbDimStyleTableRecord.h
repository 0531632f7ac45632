/// A dimension style: a name for one set of dimension variables.
#pragma once

#include "kernel/db/tables/PvDbSymbolTableRecord.h"
#include "kernel/db/variables/PvDbDimVars.h"

#include <span>

class PvResBufCursor;

/// Every variable has a getter and a setter: `dimscale()`, `setDimscale(2)`. A setter throws
/// PvError_InvalidSysvarValue for a value that the variable refuses. A new style has the imperial defaults.
class PvDbDimStyleTableRecord : public PvDbSymbolTableRecord
{
    PV_DECLARE_CLASS(PvDbDimStyleTableRecord, PvDbSymbolTableRecord);

#define PV_ACCESSORS(field, name, kind, ...) \
    PvDbVarArgument<PvDbVarType::kind> field() const \
    { \
        return dimVars().field; \
    } \
    void set##name(PvDbVarArgument<PvDbVarType::kind> value);
    PV_DB_DIM_VARS(PV_ACCESSORS)
#undef PV_ACCESSORS

    void set(PvDbVar var, const PvDbVarValue& value);
    const PvDbDimVars& dimVars() const
    {
        return checked(m_vars);
    }
    /// Takes the values unchecked.
    void setDimVars(const PvDbDimVars& vars);

    /// The block of the first (0) or second (1) arrowhead; null for the default arrowhead.
    PvDbObjectId arrowBlockId(int which) const;
    /// Two variables that only extended data holds: the height factor of a jog, and the text alignment switch.
    double dimjag() const;
    bool dimtaln() const;
    bool isAnnotative() const
    {
        return isAnnotativeByXData();
    }
    /// Whether the change that reactors are about to hear of is one of a variable.
    bool haveVariablesChanged() const
    {
        return m_haveVariablesChanged;
    }
    /// Grows with every setting and every read of the variables, so that what is laid out from them can tell when
    /// it is stale.
    std::uint32_t changeCount() const
    {
        return m_changeCount;
    }

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;

protected:
    int dxfHandleCode() const override
    {
        return 105;
    }
    void propagateModify() override;
    PvResult doErase(bool erasing) override;
    void doAudit(PvDbAuditInfo& info) override;
    void doComposeForLoad(const PvDbConversion& from) override;
    void doDecomposeForSave(const PvDbConversion& to) override;

private:
    /// Files before 2007 keep the suffixes as the bytes that the font of the text style reads.
    PvString suffixForFiler(const PvString& suffix, const PvDbFiler& filer) const;
    /// Extended data of one application per variable, for R2000 to R2004.
    void writeRoundTripXData();
    void restoreFromXData();
    /// Blocks of the round-trip record: one of what R14 lacks, one of what the 2010 format added.
    void writeRoundTripBlock(PvStringView marker, std::span<const std::pair<int, int>> variables);
    bool readRoundTripBlock(PvResBufCursor& items, std::span<const std::pair<int, int>> variables);
    void restoreFromRoundTripRecord(bool& hasR14Block);

    void variablesChanged();

    PvDbDimVars m_vars;
    bool m_haveVariablesChanged = false;
    std::uint32_t m_changeCount = 0;
};

using PvDbDimStyleTableRecordPtr = PvSmartPtr<PvDbDimStyleTableRecord>;

/// For a dimension that hears of a change: whether the object is a style whose variables have changed.
bool pvDbDimStyleChanged(const PvDbObject* object);
