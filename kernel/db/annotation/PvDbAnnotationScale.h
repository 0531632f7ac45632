/// Annotation scales: the contexts that mirror the scales of a drawing's scale list, and the two collections of
/// them that every database holds.
#pragma once

#include "kernel/db/annotation/PvDbObjectContext.h"

#include <utility>
#include <vector>

class PvDbScale;

/// A copy of a scale object's name, units and flags, and the id of that object. While the id is valid, the units
/// are the scale object's own.
class PvDbAnnotationScale : public PvDbObjectContext
{
    PV_DECLARE_CLASS(PvDbAnnotationScale, PvDbObjectContext);

    PvDbAnnotationScale() = default;

    PvString name() const override { return m_name; }
    void setName(PvStringView name) override { m_name = PvString(name); }
    PvDbObjectId uniqueIdentifier() const override { return m_scaleId; }
    PvStringView collectionName() const override { return kAnnotationScalesCollection; }

    double paperUnits() const;
    /// InvalidInput, storing nothing, for units of 0 or less. Only the copy changes, never the scale object.
    PvResult setPaperUnits(double units);
    double drawingUnits() const;
    PvResult setDrawingUnits(double units);
    /// Paper units for one drawing unit. Without a scale object, ArithmeticOverflow for no drawing units, leaving
    /// `factor` as it was; a scale object without drawing units gives 0.
    PvResult scaleFactor(double& factor) const;
    bool isUnitScale() const { return m_isUnitScale; }
    /// True until the context is set from a scale object.
    bool isTemporaryScale() const { return m_isTemporary; }
    /// A plain comparison: redirected ids do not match.
    bool matchesScaleId(PvDbObjectId id) const { return m_scaleId == id; }

    /// Copies from another annotation scale, or from a scale object; anything else changes nothing.
    void copyFrom(const PvRxObject& source) override;
    /// Takes the name, units and flags of a scale object that is open, and its id.
    void setFromScale(const PvDbScale& scale);

protected:
    friend class PvDbAnnotationScaleCollection;
    void setScaleId(PvDbObjectId id) { m_scaleId = id; }

private:
    /// The scale object while the id is valid, else null.
    PvSmartPtr<PvDbScale> openScale() const;

    PvString m_name;
    double m_paperUnits = 1;
    double m_drawingUnits = 1;
    bool m_isUnitScale = false;
    bool m_isTemporary = true;
    PvDbObjectId m_scaleId;
};

using PvDbAnnotationScalePtr = PvSmartPtr<PvDbAnnotationScale>;

/// The same scale as kept for views, against which hatches keep their per-view data.
class PvDbAnnotationScaleView : public PvDbAnnotationScale
{
    PV_DECLARE_CLASS(PvDbAnnotationScaleView, PvDbAnnotationScale);

    PvStringView collectionName() const override { return kAnnotationScaleViewsCollection; }
};

/// The annotation scales of one database by name. Its current context is the model-space annotation scale, the one
/// that CANNOSCALE names. Contexts stay shared: a caller that holds one sees later changes of its fields.
class PvDbAnnotationScaleCollection : public PvDbObjectContextCollection
{
    PV_DECLARE_CLASS(PvDbAnnotationScaleCollection, PvDbObjectContextCollection);

    explicit PvDbAnnotationScaleCollection(PvDbDatabase& database) : m_database(&database) {}

    PvStringView name() const override { return kAnnotationScalesCollection; }
    PvDbObjectContextPtr currentContext(const PvDbObject* requestor) const override;
    /// InvalidInput for no context or an empty name, KeyNotFound for a name the collection lacks. The collection's
    /// own context of that name becomes current.
    PvResult setCurrentContext(const PvDbObjectContext* context) override;
    /// Stores the context itself, with a new scale object for it in the scale list. InvalidInput for a null or
    /// unnamed context, one of the wrong class, or a name the collection holds already.
    PvResult addContext(PvDbObjectContext* context) override;
    /// Also removes the context's scale from the scale list. KeyNotFound for a name the collection lacks.
    PvResult removeContext(PvStringView name) override;
    PvResult pinContext(const PvDbObjectContext*) override { return PvResult::NotImplementedYet; }
    PvResult unpinContext() override { return PvResult::NotImplementedYet; }
    bool isPinned() const override { return true; }
    PvDbObjectContextPtr getContext(PvStringView name) const override;
    bool hasContext(PvStringView name) const override { return m_contexts.contains(name); }
    PvSmartPtr<PvDbObjectContextCollectionIterator> newIterator() const override;

    /// Builds the context of a scale object that is open, and stores it under the scale's name, in place of the
    /// context that had the name.
    void addScale(const PvDbScale& scale);
    bool isEmpty() const { return m_contexts.empty(); }

protected:
    /// The class of the contexts that the collection makes and accepts.
    virtual const PvRxClass* contextClass() const { return PvDbAnnotationScale::classDescriptor(); }

private:
    PvDbObjectId openScaleListForWrite() const;

    PvDbDatabase* m_database;
    mutable PvDbObjectContextPtr m_current;
    std::map<PvString, PvSmartPtr<PvDbAnnotationScale>, std::less<>> m_contexts;
};

/// The same scales for views. Its current context is also the model-space annotation scale.
class PvDbAnnotationScaleViewCollection : public PvDbAnnotationScaleCollection
{
    PV_DECLARE_CLASS(PvDbAnnotationScaleViewCollection, PvDbAnnotationScaleCollection);

    using PvDbAnnotationScaleCollection::PvDbAnnotationScaleCollection;

    PvStringView name() const override { return kAnnotationScaleViewsCollection; }

protected:
    const PvRxClass* contextClass() const override { return PvDbAnnotationScaleView::classDescriptor(); }
};

/// The contexts of a collection as they were when it was started, so that the collection may change meanwhile.
class PvDbAnnotationScaleCollectionIterator : public PvDbObjectContextCollectionIterator
{
    PV_DECLARE_CLASS(PvDbAnnotationScaleCollectionIterator, PvDbObjectContextCollectionIterator);

    explicit PvDbAnnotationScaleCollectionIterator(std::vector<PvDbObjectContextPtr> contexts)
        : m_contexts(std::move(contexts))
    {}

    void start() override { m_position = 0; }
    bool next() override;
    bool done() const override { return m_position >= m_contexts.size(); }
    PvDbObjectContextPtr getContext() const override;

private:
    std::vector<PvDbObjectContextPtr> m_contexts;
    std::size_t m_position = 0;
};

/// The database's annotation-scale collection and its view collection.
PvDbAnnotationScaleCollection& pvDbAnnotationScales(const PvDbDatabase& database);
PvDbAnnotationScaleViewCollection& pvDbAnnotationScaleViews(const PvDbDatabase& database);

/// The scale object of the id; a proxy that stands for one, as older files keep them, gets the chance to become it
/// first. Null when the id opens no scale.
PvSmartPtr<PvDbScale> pvDbOpenScale(PvDbObjectId id);

/// Fills both collections from the scale list while the annotation-scale collection is empty; a list that is not
/// valid fills nothing. Proxies in the list that can become scales are given the chance.
void pvDbLoadAnnotationScaleCollections(PvDbObjectId scaleListId);
/// Adds the scale of the id to the collection. NotThatKindOfClass when the id is not a scale's.
void pvDbAddScaleToCollection(PvDbAnnotationScaleCollection& collection, PvDbObjectId scaleId);

/// The model-space annotation scale: the one set last, else the one that CANNOSCALE names, else "1:1", else the
/// first of the collection. Null only for a database without scales.
PvDbAnnotationScalePtr pvDbModelCannoscale(PvDbDatabase& database);
/// Makes the scale the model-space one and the collection's current context. CANNOSCALE takes its name, with the
/// notifications and undo of every header variable, but no test of its value.
void pvDbSetModelCannoscale(PvDbDatabase& database, const PvDbAnnotationScale* scale);
/// For the making of the default scale list: adds a scale to both collections and, for the list's unit scale, makes
/// it the model-space scale without a change of CANNOSCALE.
void pvDbAddDefaultScale(PvDbDatabase& database, const PvDbScale& scale, bool isModelScale);
