#include "kernel/db/annotation/PvDbAnnotationScale.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/scales/PvDbScale.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/threads/PvMutexAux.h"

#include <cmath>

PV_DEFINE_CLASS(PvDbAnnotationScale);
PV_DEFINE_CLASS(PvDbAnnotationScaleView);
PV_DEFINE_CLASS(PvDbAnnotationScaleCollection);
PV_DEFINE_CLASS(PvDbAnnotationScaleViewCollection);
PV_DEFINE_CLASS(PvDbAnnotationScaleCollectionIterator);

namespace {

constexpr double kNoDrawingUnits = 1e-10;
constexpr PvStringView kUnitScaleName = u"1:1";

/// What a database keeps of annotation scaling: its collections and its model-space scale.
struct AnnotationScaling {
    explicit AnnotationScaling(PvDbDatabase& database)
        : scales(pvCreate<PvDbAnnotationScaleCollection>(database)),
          views(pvCreate<PvDbAnnotationScaleViewCollection>(database))
    {
        manager.registerContextCollection(kAnnotationScalesCollection, scales.get());
        manager.registerContextCollection(kAnnotationScaleViewsCollection, views.get());
    }

    PvDbObjectContextManager manager;
    PvSmartPtr<PvDbAnnotationScaleCollection> scales;
    PvSmartPtr<PvDbAnnotationScaleViewCollection> views;
    PvDbAnnotationScalePtr modelScale;
    /// The value of CANNOSCALE that the model-space scale stands for.
    PvString modelScaleName;
    /// Threads that draw the drawing fill the collections and the model-space scale at first use, one at a time.
    PvMutexAux fillLock;
};

AnnotationScaling& scalingOf(const PvDbDatabase& database)
{
    return database.feature<AnnotationScaling>();
}

/// Caches the model-space scale for the value of CANNOSCALE, and makes the collection's scale of its name current,
/// whatever the collection says.
void cacheModelScale(PvDbDatabase& database, const PvDbAnnotationScale* scale, PvStringView named)
{
    AnnotationScaling& scaling = scalingOf(database);
    scaling.modelScale = const_cast<PvDbAnnotationScale*>(scale);
    scaling.modelScaleName = PvString(named);
    scaling.scales->setCurrentContext(scale);
}

/// The key that the scale list gets for its next scale: a letter and a digit from the number of entries, moved on
/// past keys that scales removed from the middle of the list have left in use.
PvString nextScaleKey(const PvDbDictionary& scaleList)
{
    for (std::size_t count = scaleList.numEntries();; ++count) {
        const PvChar letter = static_cast<PvChar>(u'A' + count / 10);
        PvString key = pvFormat(u"%ls%d", PvString(1, letter), static_cast<int>(count % 10));
        if (!scaleList.has(key))
            return key;
    }
}

} // namespace

PvDbObjectContextManager& pvDbObjectContextManager(const PvDbDatabase& database)
{
    return scalingOf(database).manager;
}

PvDbAnnotationScaleCollection& pvDbAnnotationScales(const PvDbDatabase& database)
{
    return *scalingOf(database).scales;
}

PvDbAnnotationScaleViewCollection& pvDbAnnotationScaleViews(const PvDbDatabase& database)
{
    return *scalingOf(database).views;
}

PvSmartPtr<PvDbScale> pvDbOpenScale(PvDbObjectId id)
{
    if (auto scale = id.openObject<PvDbScale>())
        return scale;
    if (const auto proxy = id.openObject<PvDbProxyObject>(PvDbOpenMode::Write)) {
        const PvDbDatabase::FileState& file = proxy->database()->file();
        proxy->composeForLoad({file.type, file.loadedVersion.version, file.recoverInfo});
    }
    return id.openObject<PvDbScale>();
}

// The annotation scale

PvSmartPtr<PvDbScale> PvDbAnnotationScale::openScale() const
{
    if (!m_scaleId.isValid())
        return nullptr;
    return pvStrictCast<PvDbScale>(m_scaleId.safeOpenObject());
}

double PvDbAnnotationScale::paperUnits() const
{
    const auto scale = openScale();
    return scale ? scale->paperUnits() : m_paperUnits;
}

double PvDbAnnotationScale::drawingUnits() const
{
    const auto scale = openScale();
    return scale ? scale->drawingUnits() : m_drawingUnits;
}

PvResult PvDbAnnotationScale::setPaperUnits(double units)
{
    if (!(units > 0))
        return PvResult::InvalidInput;
    m_paperUnits = units;
    return PvResult::Ok;
}

PvResult PvDbAnnotationScale::setDrawingUnits(double units)
{
    if (!(units > 0))
        return PvResult::InvalidInput;
    m_drawingUnits = units;
    return PvResult::Ok;
}

PvResult PvDbAnnotationScale::scaleFactor(double& factor) const
{
    if (const auto scale = openScale()) {
        factor = scale->scaleFactor();
        return PvResult::Ok;
    }
    if (std::abs(m_drawingUnits) <= kNoDrawingUnits)
        return PvResult::ArithmeticOverflow;
    factor = m_paperUnits / m_drawingUnits;
    return PvResult::Ok;
}

void PvDbAnnotationScale::copyFrom(const PvRxObject& source)
{
    if (const auto* other = pvCast<PvDbAnnotationScale>(&source)) {
        m_name = other->m_name;
        m_paperUnits = other->m_paperUnits;
        m_drawingUnits = other->m_drawingUnits;
        m_isUnitScale = other->m_isUnitScale;
        m_isTemporary = other->m_isTemporary;
        m_scaleId = other->m_scaleId;
    } else if (source.rxClass() == PvDbScale::classDescriptor()) {
        setFromScale(static_cast<const PvDbScale&>(source));
        // A scale object is no context, and has no scale id of its own.
        m_scaleId = {};
    }
}

void PvDbAnnotationScale::setFromScale(const PvDbScale& scale)
{
    m_name = scale.scaleName();
    m_paperUnits = scale.paperUnits();
    m_drawingUnits = scale.drawingUnits();
    m_isUnitScale = scale.isUnitScale();
    m_isTemporary = scale.isTemporary();
    m_scaleId = scale.objectId();
}

// The collections

PvDbObjectContextPtr PvDbAnnotationScaleCollection::currentContext(const PvDbObject* requestor) const
{
    if (!m_current) {
        PvDbDatabase* database = requestor ? requestor->database() : m_database;
        if (database)
            m_current = pvStrictCast<PvDbObjectContext>(pvDbModelCannoscale(*database));
    }
    return m_current;
}

PvResult PvDbAnnotationScaleCollection::setCurrentContext(const PvDbObjectContext* context)
{
    if (!context)
        return PvResult::InvalidInput;
    const PvString name = context->name();
    if (name.isEmpty())
        return PvResult::InvalidInput;
    const auto found = m_contexts.find(name);
    if (found == m_contexts.end())
        return PvResult::KeyNotFound;
    m_current = found->second;
    return PvResult::Ok;
}

PvDbObjectId PvDbAnnotationScaleCollection::openScaleListForWrite() const
{
    return m_database->getScaleListDictionaryId(true);
}

PvResult PvDbAnnotationScaleCollection::addContext(PvDbObjectContext* context)
{
    if (!context || !context->isKindOf(contextClass()) || context->name().isEmpty())
        return PvResult::InvalidInput;
    // Asking for the list may make the default one, and so fill the collection.
    const auto scaleList = openScaleListForWrite().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    const PvString name = context->name();
    if (m_contexts.contains(name))
        return PvResult::InvalidInput;

    auto* annotationScale = static_cast<PvDbAnnotationScale*>(context);
    const auto scale = pvCreate<PvDbScale>();
    scale->setDrawingUnits(annotationScale->drawingUnits());
    scale->setPaperUnits(annotationScale->paperUnits());
    scale->setIsUnitScale(false);
    scale->setIsTemporary(false);
    scale->setScaleName(name);
    annotationScale->setScaleId(scaleList->setAt(nextScaleKey(*scaleList), scale));
    m_contexts.insert_or_assign(name, annotationScale);
    return PvResult::Ok;
}

PvResult PvDbAnnotationScaleCollection::removeContext(PvStringView name)
{
    if (m_current && m_current->name() == name)
        m_current = nullptr;
    const auto found = m_contexts.find(name);
    if (found == m_contexts.end())
        return PvResult::KeyNotFound;

    const PvDbObjectId scaleId = found->second->uniqueIdentifier();
    const auto scaleList = openScaleListForWrite().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    if (scaleList->has(scaleId)) {
        scaleList->remove(scaleId);
        // Left in the drawing, the scale would be an object that nothing owns.
        if (const auto scale = scaleId.openObject(PvDbOpenMode::Write))
            scale->erase();
    }
    m_contexts.erase(found);
    return PvResult::Ok;
}

PvDbObjectContextPtr PvDbAnnotationScaleCollection::getContext(PvStringView name) const
{
    const auto found = m_contexts.find(name);
    return found == m_contexts.end() ? nullptr : PvDbObjectContextPtr(found->second.get());
}

PvSmartPtr<PvDbObjectContextCollectionIterator> PvDbAnnotationScaleCollection::newIterator() const
{
    std::vector<PvDbObjectContextPtr> contexts;
    contexts.reserve(m_contexts.size());
    for (const auto& [name, context] : m_contexts)
        contexts.emplace_back(context.get());
    return pvCreate<PvDbAnnotationScaleCollectionIterator>(std::move(contexts));
}

void PvDbAnnotationScaleCollection::addScale(const PvDbScale& scale)
{
    auto context = pvStrictCast<PvDbAnnotationScale>(contextClass()->create());
    context->setFromScale(scale);
    m_contexts.insert_or_assign(context->m_name, std::move(context));
}

bool PvDbAnnotationScaleCollectionIterator::next()
{
    if (done())
        return false;
    ++m_position;
    return true;
}

PvDbObjectContextPtr PvDbAnnotationScaleCollectionIterator::getContext() const
{
    return done() ? nullptr : m_contexts[m_position];
}

// Filling the collections

void pvDbLoadAnnotationScaleCollections(PvDbObjectId scaleListId)
{
    if (!scaleListId.isValid())
        return;
    PvDbDatabase& database = *scaleListId.database();
    AnnotationScaling& scaling = scalingOf(database);
    const PvMutexAuxLock filling(scaling.fillLock);
    if (!scaling.scales->isEmpty())
        return;

    const auto scaleList = scaleListId.safeOpenObject<PvDbDictionary>();
    for (const PvDbDictionary::Entry& entry : scaleList->entries()) {
        if (const auto scale = pvDbOpenScale(entry.id)) {
            scaling.scales->addScale(*scale);
            scaling.views->addScale(*scale);
        }
    }
}

void pvDbAddScaleToCollection(PvDbAnnotationScaleCollection& collection, PvDbObjectId scaleId)
{
    collection.addScale(*pvStrictCast<PvDbScale>(scaleId.safeOpenObject()));
}

void pvDbAddDefaultScale(PvDbDatabase& database, const PvDbScale& scale, bool isModelScale)
{
    AnnotationScaling& scaling = scalingOf(database);
    scaling.scales->addScale(scale);
    scaling.views->addScale(scale);
    if (isModelScale)
        cacheModelScale(database,
                        pvStrictCast<PvDbAnnotationScale>(scaling.scales->getContext(scale.scaleName())).get(),
                        database.header().getCANNOSCALE());
}

// The model-space scale

PvDbAnnotationScalePtr pvDbModelCannoscale(PvDbDatabase& database)
{
    AnnotationScaling& scaling = scalingOf(database);
    const PvMutexAuxLock filling(scaling.fillLock);
    // CANNOSCALE keeps the name, which undo or a reader may have changed without the scale.
    const PvString& named = database.header().getCANNOSCALE();
    if (scaling.modelScale && scaling.modelScaleName == named)
        return scaling.modelScale;

    pvDbLoadAnnotationScaleCollections(database.getScaleListDictionaryId(true));
    PvDbAnnotationScaleCollection& scales = *scaling.scales;
    PvDbObjectContextPtr found = named.isEmpty() ? nullptr : scales.getContext(named);
    if (!found)
        found = scales.getContext(kUnitScaleName);
    if (!found)
        found = scales.newIterator()->getContext();
    cacheModelScale(database, pvStrictCast<PvDbAnnotationScale>(found).get(), named);
    return scaling.modelScale;
}

void pvDbSetModelCannoscale(PvDbDatabase& database, const PvDbAnnotationScale* scale)
{
    pvDbLoadAnnotationScaleCollections(database.getScaleListDictionaryId(true));
    const PvString name = scale ? scale->name() : PvString();
    database.header().setCANNOSCALE(name);
    cacheModelScale(database, scale, name);
}
