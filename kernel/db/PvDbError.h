/// An error about one database object, the names by which messages refer to objects, and what a load does with an
/// entity or object whose data it refuses.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/runtime/PvError.h"

/// Described as "Object was erased AcDbLine: (2F)".
class PvError_WithId : public PvError
{
public:
    PvError_WithId(PvResult code, PvDbObjectId id, PvStringView className = {});

    PvDbObjectId id() const { return m_id; }

private:
    PvDbObjectId m_id;
};

/// "(2F)"
PvString pvDbHandleName(PvDbHandle handle);
PvString pvDbObjectIdName(PvDbObjectId id);
/// "AcDbLine(2F)", or "Null".
PvString pvDbObjectName(const PvDbObject* object);

/// Whether a load leaves out an entity whose reader threw this, with a warning, and goes on: a value that the entity
/// refuses (geometry that cannot be built, a count or index out of range, a kind it does not know, a number that is
/// not finite) costs that entity alone, never the drawing. A file cut short or damaged around the entity is no fault
/// of the entity's, and the load as a whole answers for it.
bool pvDbIsEntityDataRefused(PvResult code);
/// Tells, once for the drawing, that numbers that its file holds are not finite or do not parse, and were read as 0.
void pvDbTellOfNumbersReadAsZero(PvDbDatabase& drawing);
/// "Object AcDbLeader(2F) has invalid data: Degenerate geometry", for the entity that `pvDbObjectName` names so.
PvString pvDbInvalidEntityWarning(PvStringView entityName, const PvError& error);
/// Whether a load can do without an object of the class whose record holds a value that it refuses, as it does
/// without such an entity: no other object needs it to load or to draw. Those are the entities, the data that
/// applications keep in dictionaries, the objects of classes that this system lacks, and the visual styles and
/// materials, whose users fall back to their defaults. Tables, their records, dictionaries, layouts and the styles
/// that entities draw with are needed by others, and their failure still ends the load.
bool pvDbLoadCanDoWithout(const PvRxClass& rxClass);
