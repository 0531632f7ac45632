/// The members of PvDbObject that most objects never use. Only the files that implement that class include this.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/reactors/PvDbObjectReactor.h"
#include "kernel/db/reactors/PvReactorList.h"
#include "kernel/db/values/PvDbIdList.h"
#include "kernel/db/values/PvDbXData.h"

inline constexpr PvStringView kFieldDictionaryKey = u"ACAD_FIELD";

struct PvDbObject::Extras {
    /// A field of an object that is not resident, and so has no dictionary. It is held by id if it has one.
    struct PendingField {
        PvString property;
        PvDbObjectId id;
        PvDbObjectPtr object;

        PvDbObjectPtr open(PvDbOpenMode mode) const { return id ? id.openObject(mode) : object; }
    };

    PendingField* findPendingField(PvStringView property);

    PvDbObjectId extensionDictionary;
    PvDbIdList persistentReactors;
    PvReactorList<PvSmartPtr<PvDbObjectReactor>> reactors;
    PvDbXData xData;
    PvArray<PendingField> pendingFields;
};
