/// How the kernel keeps an object's data per context (an annotation scale, or a view at one) without knowing the
/// object's class: one protocol extension for each family of annotative entities, and one for every other object.
#pragma once

#include "kernel/db/annotation/PvDbObjectContextData.h"

/// What every object answers. A context is matched by its identifier and grouped by its collection's name.
class PvDbObjectContextInterface : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbObjectContextInterface, PvRxObject);

    /// The extension of the object's class or of its nearest parent that has one; null for a null object. Every
    /// database object has one once the protocols are attached.
    static PvDbObjectContextInterface* castFrom(const PvRxObject* object);

    /// Whether the object keeps data for that collection, even none.
    virtual bool hasCollectionData(const PvDbObject& object, PvStringView collectionName) const = 0;
    virtual bool holdsContext(const PvDbObject& object, const PvDbObjectContext& context) const = 0;
    /// Makes data of the object for the context. It does not look for data that is there already: a second attach
    /// adds a second entry.
    virtual PvResult attachContext(PvDbObject& object, PvDbObjectContext& context) const = 0;
    virtual PvResult detachContext(PvDbObject& object, const PvDbObjectContext& context) const = 0;
};

/// Objects that keep no context data: nothing to attach or detach (NotApplicable).
class PvDbObjectContextDefaultPE : public PvDbObjectContextInterface
{
    PV_DECLARE_CLASS(PvDbObjectContextDefaultPE, PvDbObjectContextInterface);

    bool hasCollectionData(const PvDbObject&, PvStringView) const override { return false; }
    bool holdsContext(const PvDbObject&, const PvDbObjectContext&) const override { return false; }
    PvResult attachContext(PvDbObject&, PvDbObjectContext&) const override { return PvResult::NotApplicable; }
    PvResult detachContext(PvDbObject&, const PvDbObjectContext&) const override { return PvResult::NotApplicable; }
};

/// Annotative entities, through their context data manager. An entity without a manager answers as one that keeps
/// nothing: false, null, or NotImplementedYet.
class PvDbObjectContextPE : public PvDbObjectContextInterface
{
    PV_DECLARE_CLASS(PvDbObjectContextPE, PvDbObjectContextInterface);

    /// The extension of the object, which must be of this kind: NotThatKindOfClass for one that keeps no data.
    static const PvDbObjectContextPE& of(const PvRxObject& object);

    bool hasCollectionData(const PvDbObject& object, PvStringView collectionName) const override;
    bool holdsContext(const PvDbObject& object, const PvDbObjectContext& context) const override;
    /// The first data of a collection becomes its default; resident objects save their data at once.
    PvResult attachContext(PvDbObject& object, PvDbObjectContext& context) const override;
    /// KeyNotFound for a context that is not held. When the default goes, the first that remains takes its place.
    PvResult detachContext(PvDbObject& object, const PvDbObjectContext& context) const override;
    /// Ok, and no change, for a context that is not held.
    virtual PvResult makeDefaultContext(PvDbObject& object, const PvDbObjectContext& context) const;
    /// The data flagged as the default, else the first; null for none.
    virtual PvDbObjectContextDataPtr defaultContextData(const PvDbObject& object, PvStringView collectionName) const;
    /// New data for the context, filled from the object's current values; not yet kept by the object. Data of
    /// the family's class, unless the family says otherwise.
    virtual PvDbObjectContextDataPtr newContextData(const PvDbObject& object, PvDbObjectContext& context) const;
    virtual PvDbObjectContextDataPtr contextDataFor(const PvDbObject& object, const PvDbObjectContext& context) const;

protected:
    /// The class of the family's data.
    virtual const PvRxClass* dataClass() const = 0;
    /// Data of that class for the context, copied from the object. NotInitializedYet for a class that is not
    /// registered.
    static PvDbObjectContextDataPtr createData(const PvRxClass* dataClass, const PvDbObject& object,
                                               PvDbObjectContext& context);
    /// The common attach, with the data made and checked by the caller.
    static PvResult attachData(PvDbObject& object, PvDbObjectContext& context, PvDbObjectContextData& data,
                               bool savesResidentOnly);
};

class PvDbObjectContextHatchPE : public PvDbObjectContextPE
{
    PV_DECLARE_CLASS(PvDbObjectContextHatchPE, PvDbObjectContextPE);

    /// The pattern of the new data is sized for the scale: by one over its ratio, about the first line's base.
    PvResult attachContext(PvDbObject& object, PvDbObjectContext& context) const override;
    /// Scale data for an annotation scale, view data for a view; null for another collection.
    PvDbObjectContextDataPtr newContextData(const PvDbObject& object, PvDbObjectContext& context) const override;

protected:
    const PvRxClass* dataClass() const override;
};

class PvDbObjectContextMTextPE : public PvDbObjectContextPE
{
    PV_DECLARE_CLASS(PvDbObjectContextMTextPE, PvDbObjectContextPE);

    /// The width and defined height of the new data are divided by the scale's factor.
    PvDbObjectContextDataPtr newContextData(const PvDbObject& object, PvDbObjectContext& context) const override;

protected:
    const PvRxClass* dataClass() const override;
};

/// Single-line texts and attribute definitions.
class PvDbObjectContextTextPE : public PvDbObjectContextPE
{
    PV_DECLARE_CLASS(PvDbObjectContextTextPE, PvDbObjectContextPE);

    /// An attribute's data for an attribute or definition, with its embedded data tied to the context too; a
    /// single line's for any other text.
    PvDbObjectContextDataPtr newContextData(const PvDbObject& object, PvDbObjectContext& context) const override;

protected:
    const PvRxClass* dataClass() const override;
};

class PvDbObjectContextAttributePE : public PvDbObjectContextTextPE
{
    PV_DECLARE_CLASS(PvDbObjectContextAttributePE, PvDbObjectContextTextPE);

    /// The multiline text that the attribute holds gets the context too, before the attribute. NotThatKindOfClass
    /// for an object that is no attribute.
    PvResult attachContext(PvDbObject& object, PvDbObjectContext& context) const override;
};

class PvDbObjectContextLeaderPE : public PvDbObjectContextPE
{
    PV_DECLARE_CLASS(PvDbObjectContextLeaderPE, PvDbObjectContextPE);

protected:
    const PvRxClass* dataClass() const override;
};

class PvDbObjectContextMLeaderPE : public PvDbObjectContextPE
{
    PV_DECLARE_CLASS(PvDbObjectContextMLeaderPE, PvDbObjectContextPE);

protected:
    const PvRxClass* dataClass() const override;
};

class PvDbObjectContextFcfPE : public PvDbObjectContextPE
{
    PV_DECLARE_CLASS(PvDbObjectContextFcfPE, PvDbObjectContextPE);

protected:
    const PvRxClass* dataClass() const override;
};

/// A block reference takes its attributes along when a context comes, goes or becomes the default.
class PvDbObjectContextBlkRefPE : public PvDbObjectContextPE
{
    PV_DECLARE_CLASS(PvDbObjectContextBlkRefPE, PvDbObjectContextPE);

    PvResult attachContext(PvDbObject& object, PvDbObjectContext& context) const override;
    PvResult detachContext(PvDbObject& object, const PvDbObjectContext& context) const override;
    PvResult makeDefaultContext(PvDbObject& object, const PvDbObjectContext& context) const override;

protected:
    const PvRxClass* dataClass() const override;
};

/// Every scale of a dimension but the first draws a dimension block of its own, made anew.
class PvDbObjectContextDimPE : public PvDbObjectContextPE
{
    PV_DECLARE_CLASS(PvDbObjectContextDimPE, PvDbObjectContextPE);

    PvResult attachContext(PvDbObject& object, PvDbObjectContext& context) const override;
};

class PvDbObjectContextAlDimPE : public PvDbObjectContextDimPE
{
    PV_DECLARE_CLASS(PvDbObjectContextAlDimPE, PvDbObjectContextDimPE);

protected:
    const PvRxClass* dataClass() const override;
};

class PvDbObjectContextAngDimPE : public PvDbObjectContextDimPE
{
    PV_DECLARE_CLASS(PvDbObjectContextAngDimPE, PvDbObjectContextDimPE);

protected:
    const PvRxClass* dataClass() const override;
};

class PvDbObjectContextDmDimPE : public PvDbObjectContextDimPE
{
    PV_DECLARE_CLASS(PvDbObjectContextDmDimPE, PvDbObjectContextDimPE);

protected:
    const PvRxClass* dataClass() const override;
};

class PvDbObjectContextOrdDimPE : public PvDbObjectContextDimPE
{
    PV_DECLARE_CLASS(PvDbObjectContextOrdDimPE, PvDbObjectContextDimPE);

protected:
    const PvRxClass* dataClass() const override;
};

class PvDbObjectContextRaDimPE : public PvDbObjectContextDimPE
{
    PV_DECLARE_CLASS(PvDbObjectContextRaDimPE, PvDbObjectContextDimPE);

protected:
    const PvRxClass* dataClass() const override;
};

class PvDbObjectContextRaDimLrgPE : public PvDbObjectContextRaDimPE
{
    PV_DECLARE_CLASS(PvDbObjectContextRaDimLrgPE, PvDbObjectContextRaDimPE);

protected:
    const PvRxClass* dataClass() const override;
};

/// The classes of these extensions and of the annotative ones, for the class dictionary.
PvRxClassList pvDbAnnotationProtocolClasses();
/// Attaches the extensions of this file and of the annotative protocol to the classes they serve, and takes them
/// off again.
void pvDbAttachAnnotationProtocols();
void pvDbDetachAnnotationProtocols();
