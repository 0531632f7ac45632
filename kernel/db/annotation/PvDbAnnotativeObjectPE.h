/// Whether an object is annotative, and making it so: the flags that entities and styles keep in the extended data
/// of "AcadAnnotative", and the scale that an entity gets when it becomes annotative.
#pragma once

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxObject.h"

class PvDbObject;

/// The extended data record, after the application's name: "AnnotativeData", "{", the version 1, the annotative
/// flag, optionally the flag that shows the object at every scale, "}".
class PvDbAnnotativeObjectPE : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbAnnotativeObjectPE, PvRxObject);

    /// The extension of the object's class or of its nearest parent; null for a null object, NotThatKindOfClass
    /// for an object whose class has none.
    static PvDbAnnotativeObjectPE* castFrom(const PvRxObject* object);

    virtual bool isAnnotative(const PvDbObject& object) const = 0;
    virtual PvResult makeAnnotative(PvDbObject& object, bool annotative) const = 0;
    /// Placeholders: false and NotImplementedYet.
    virtual PvResult reservedUpdate(PvDbObject& object, bool& updated) const;
    /// Whether the object is drawn at every annotation scale, even those it has no data for.
    virtual bool annoAllVisible(const PvDbObject& object) const = 0;
    virtual PvResult setAnnoAllVisible(PvDbObject& object, bool visible) const = 0;
    virtual PvResult reservedReset(PvDbObject& object) const;
};

/// Annotative entities: the flag in the extended data, and data for the current annotation scale when an entity
/// becomes annotative.
class PvDbAnnotativeObjectPEImpl : public PvDbAnnotativeObjectPE
{
    PV_DECLARE_CLASS(PvDbAnnotativeObjectPEImpl, PvDbAnnotativeObjectPE);

    /// A block reference follows its block; a style or block its own record.
    bool isAnnotative(const PvDbObject& object) const override;
    /// A block reference: Ok, and no change. An entity that keeps no context data: NotImplementedYet. Else the flag
    /// is written; false removes every scale, true on an entity without scales attaches the model-space one
    /// (NoDatabase, after the flag is written, without a database).
    PvResult makeAnnotative(PvDbObject& object, bool annotative) const override;
    bool annoAllVisible(const PvDbObject& object) const override;
    /// A record made here has the annotative flag set.
    PvResult setAnnoAllVisible(PvDbObject& object, bool visible) const override;
};

/// Dimension styles, text styles and blocks: the flag alone.
class PvDbAnnotativeStylePE : public PvDbAnnotativeObjectPEImpl
{
    PV_DECLARE_CLASS(PvDbAnnotativeStylePE, PvDbAnnotativeObjectPEImpl);

    PvResult makeAnnotative(PvDbObject& object, bool annotative) const override;
};

/// Multileaders keep the flag in a field of their own and write no extended data; they are never drawn at every
/// scale.
class PvDbAnnotativeMLeaderPEImpl : public PvDbAnnotativeObjectPE
{
    PV_DECLARE_CLASS(PvDbAnnotativeMLeaderPEImpl, PvDbAnnotativeObjectPE);

    bool isAnnotative(const PvDbObject& object) const override;
    /// Through the multileader's own setter: true attaches the model-space scale to one that has none.
    PvResult makeAnnotative(PvDbObject& object, bool annotative) const override;
    bool annoAllVisible(const PvDbObject&) const override { return false; }
    /// NotImplementedYet, and no change.
    PvResult setAnnoAllVisible(PvDbObject&, bool) const override { return PvResult::NotImplementedYet; }
    /// A placeholder: false.
    virtual bool reservedQuery(const PvDbObject&) const { return false; }
};

/// Registered with the annotative protocol; nothing here serves it.
class PvDbPaperOrientationPE : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbPaperOrientationPE, PvRxObject);
};

/// Writes the annotative flag into the object's record, keeping what of the record already fits its form, and
/// registers the application in the object's database.
void pvDbWriteAnnotativeXData(PvDbObject& object, bool annotative);
