/// An error about one database object, and the names by which messages refer to objects.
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
