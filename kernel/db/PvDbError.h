/// An error about one database object, the names by which messages refer to objects, and what a load does with an
/// entity that it cannot build.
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

/// Whether an entity that throws this while it is read has geometry that cannot be built, such as a leader without
/// vertices. A load leaves such an entity out, with a warning, and goes on: one entity never costs the drawing.
bool pvDbIsUnbuildableGeometry(PvResult code);
/// "Object AcDbLeader(2F) has invalid data: Degenerate geometry"
PvString pvDbUnbuildableEntityWarning(const PvDbObject* entity, const PvError& error);
