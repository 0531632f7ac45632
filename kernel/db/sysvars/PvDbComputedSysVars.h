/// The system variables that no header field holds: read from the active viewport of the current space, from the
/// header variable of that space, from the layout, the file name, the machine and the clock, and set the same way.
///
/// PvDbComputedSysVars.cpp holds the getters and the registration, PvDbComputedSysVarSetters.cpp the apply steps and
/// the setters that announce each change.
#pragma once

#include "kernel/db/PvDbHandle.h"
#include "kernel/db/PvDbObjectId.h"
#include "kernel/db/sysvars/PvSysVarInfo.h"

#include <vector>

class PvDbObject;

/// The viewport on which the viewport variables live: the first "*Active" record while model space is current, else
/// the active viewport of the paper layout. Throws why it cannot be opened, or NotThatKindOfClass.
PvSmartPtr<PvDbObject> pvDbActiveViewportObject(PvDbDatabase& database, PvDbOpenMode mode = PvDbOpenMode::Read);
/// What shows the viewport: the graphics view linked to it while one is, else the viewport itself.
const PvRxObject& pvDbViewForViewport(const PvDbObject& viewport);
/// Whether the model-space twin of a header variable applies (EXTMIN rather than PEXTMIN): model space is current,
/// or a viewport other than the paper's overall one is active.
bool pvDbUsesModelSpaceVariables(PvDbDatabase& database);
/// The handles of every "*Active" record of the viewport table, ascending; with `firstActive`, also the id of the
/// first of them in table order, the one that is active.
std::vector<PvDbHandle> pvDbActiveViewportHandles(PvDbDatabase& database, PvDbObjectId* firstActive = nullptr);

/// One computed variable: its getter; the checks that its new value must pass before anything is announced; the
/// step that applies it. A null apply step makes the variable read only.
struct PvDbComputedSysVar {
    /// How a new value is compared with the current one: a change is announced and applied, an equal value is not.
    enum class Compare : std::uint8_t { Id, Text, Real, Point2d, Point3d, Switch, Int8, Int16 };
    using Step = void (*)(PvDbDatabase& database, const PvResBuf& value);
    /// Who tells of the change: the setter, or the header setter of the same name that the apply step calls, which
    /// INSBASE and the limits call only in model space. Reactors hear of each change once.
    enum class Teller : std::uint8_t { Setter, HeaderSetter, HeaderSetterInModelSpace };

    const char16_t* name;
    PvSysVarGetter getter;
    PvSysVarResolver resolver;
    Compare compare;
    Step check;
    Step apply;
    Teller teller = Teller::Setter;
};

/// The getters of the variables that depend on the current space, in the order of their registration; the setters'
/// checks and apply steps come from PvDbComputedSysVarSetters.cpp.
std::span<const PvDbComputedSysVar> pvDbComputedSysVars();

/// Reads the current value, and does nothing more for an equal one. Otherwise checks the new value, tells the
/// database's reactors and the application that the variable will change, applies it and tells them that it did.
/// A check that fails throws before anything is told. A failure of the apply step puts the old value back, as far
/// as it can, and still sends the changed notifications before it throws.
void pvDbSetComputedSysVar(const PvDbComputedSysVar& var, PvDbDatabase& database, const PvResBuf& value);

/// The CTAB check: the id must be an entry of the layout dictionary. Throws PvError_InvalidSysvarValue with the name.
void pvDbValidateLayoutId(PvStringView name, PvDbDatabase& database, PvDbObjectId id);
