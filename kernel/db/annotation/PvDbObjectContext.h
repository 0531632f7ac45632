/// The settings under which annotative objects keep representations of their own, the collections that hold them
/// by name, and the registry of those collections that every database has.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/runtime/PvResult.h"
#include "kernel/runtime/PvRxObject.h"
#include "kernel/runtime/PvString.h"

#include <map>

class PvDbDatabase;
class PvDbObject;
class PvDbObjectContextCollectionIterator;

/// The names of the two collections that every database registers.
inline constexpr PvStringView kAnnotationScalesCollection = u"ACDB_ANNOTATIONSCALES";
inline constexpr PvStringView kAnnotationScaleViewsCollection = u"ACDB_ANNOTATIONSCALE_VIEW_COLLECTION";

/// One of the alternative settings of annotative objects; the only kind is the annotation scale. Two contexts are
/// the same when their identifiers are, whatever their names.
class PvDbObjectContext : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbObjectContext, PvRxObject);

    virtual PvString name() const = 0;
    virtual void setName(PvStringView name) = 0;
    /// For an annotation scale, the id of its scale object.
    virtual PvDbObjectId uniqueIdentifier() const = 0;
    /// The collection that the context belongs in.
    virtual PvStringView collectionName() const = 0;

protected:
    PvDbObjectContext() = default;
};

using PvDbObjectContextPtr = PvSmartPtr<PvDbObjectContext>;

/// The contexts of one family, by name (case-sensitive), with a current one.
class PvDbObjectContextCollection : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbObjectContextCollection, PvRxObject);

    virtual PvStringView name() const = 0;
    /// Asked on behalf of an open object, whose database decides when none is current yet.
    virtual PvDbObjectContextPtr currentContext(const PvDbObject* requestor) const = 0;
    virtual PvResult setCurrentContext(const PvDbObjectContext* context) = 0;
    virtual PvResult addContext(PvDbObjectContext* context) = 0;
    virtual PvResult removeContext(PvStringView name) = 0;
    virtual PvResult pinContext(const PvDbObjectContext* context) = 0;
    virtual PvResult unpinContext() = 0;
    virtual bool isPinned() const = 0;
    /// Null when the collection has no context of that name.
    virtual PvDbObjectContextPtr getContext(PvStringView name) const = 0;
    virtual bool hasContext(PvStringView name) const = 0;
    /// Already at the first context.
    virtual PvSmartPtr<PvDbObjectContextCollectionIterator> newIterator() const = 0;

protected:
    PvDbObjectContextCollection() = default;
};

/// Walks a collection in name order, comparing 16-bit code units: "1:10" comes before "1:2".
class PvDbObjectContextCollectionIterator : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbObjectContextCollectionIterator, PvRxObject);

    virtual void start() = 0;
    /// False, staying put, when already past the last context; true otherwise, also when the step reaches the end.
    virtual bool next() = 0;
    virtual bool done() const = 0;
    /// Null past the last context.
    virtual PvDbObjectContextPtr getContext() const = 0;

protected:
    PvDbObjectContextCollectionIterator() = default;
};

/// A database's collections by name. Nothing removes one once it is registered.
class PvDbObjectContextManager : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbObjectContextManager, PvRxObject);

    /// InvalidInput for an empty name or a null collection. A name registered already keeps its collection, and
    /// the answer is Ok.
    PvResult registerContextCollection(PvStringView name, PvDbObjectContextCollection* collection);
    /// Null for a name that was never registered; names are compared case-sensitively.
    PvDbObjectContextCollection* contextCollection(PvStringView name) const;

private:
    std::map<PvString, PvSmartPtr<PvDbObjectContextCollection>, std::less<>> m_collections;
};

/// The database's manager, with its two annotation-scale collections registered.
PvDbObjectContextManager& pvDbObjectContextManager(const PvDbDatabase& database);
