#include "kernel/db/annotation/PvDbObjectContextPE.h"

#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/annotation/PvDbAnnotativeObjectPE.h"
#include "kernel/db/annotation/PvDbBlkRefObjectContextData.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/annotation/PvDbDimensionObjectContextData.h"
#include "kernel/db/annotation/PvDbFcfObjectContextData.h"
#include "kernel/db/annotation/PvDbHatchScaleContextData.h"
#include "kernel/db/annotation/PvDbLeaderObjectContextData.h"
#include "kernel/db/annotation/PvDbMLeaderObjectContextData.h"
#include "kernel/db/annotation/PvDbTextObjectContextData.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvDbObjectIterator.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/dimensions/PvDbFcf.h"
#include "kernel/db/entities/dimensions/PvDbLeader.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/entities/mleaders/PvDbMLeader.h"
#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"

#include <cmath>

PV_DEFINE_CLASS(PvDbObjectContextInterface);
PV_DEFINE_CLASS(PvDbObjectContextDefaultPE);
PV_DEFINE_CLASS(PvDbObjectContextPE);
PV_DEFINE_CLASS(PvDbObjectContextHatchPE);
PV_DEFINE_CLASS(PvDbObjectContextMTextPE);
PV_DEFINE_CLASS(PvDbObjectContextTextPE);
PV_DEFINE_CLASS(PvDbObjectContextAttributePE);
PV_DEFINE_CLASS(PvDbObjectContextLeaderPE);
PV_DEFINE_CLASS(PvDbObjectContextMLeaderPE);
PV_DEFINE_CLASS(PvDbObjectContextFcfPE);
PV_DEFINE_CLASS(PvDbObjectContextBlkRefPE);
PV_DEFINE_CLASS(PvDbObjectContextDimPE);
PV_DEFINE_CLASS(PvDbObjectContextAlDimPE);
PV_DEFINE_CLASS(PvDbObjectContextAngDimPE);
PV_DEFINE_CLASS(PvDbObjectContextDmDimPE);
PV_DEFINE_CLASS(PvDbObjectContextOrdDimPE);
PV_DEFINE_CLASS(PvDbObjectContextRaDimPE);
PV_DEFINE_CLASS(PvDbObjectContextRaDimLrgPE);

namespace {

/// Scales are ratios; one this near 0 has no drawing units to divide by.
constexpr double kSmallestScale = 1e-10;

PvDbContextDataManager* managerOf(const PvDbObject& object)
{
    const auto* entity = pvCast<PvDbEntity>(&object);
    return entity ? entity->contextDataManager() : nullptr;
}

/// The manager of an entity whose class can keep one, made when it has none yet.
PvDbContextDataManager* ensureManagerOf(PvDbObject& object)
{
    auto* entity = pvCast<PvDbEntity>(&object);
    return entity ? entity->ensureContextDataManager() : nullptr;
}

PvDbContextDataSubManager* subManagerOf(const PvDbObject& object, PvStringView collectionName)
{
    const PvDbContextDataManager* manager = managerOf(object);
    return manager ? manager->getSubManager(collectionName) : nullptr;
}

/// Each attribute of the reference, open for write.
template <class Visit>
void forEachAttribute(const PvDbBlockReference& reference, Visit&& visit)
{
    for (PvDbObjectIterator it = reference.attributeIterator(); !it.done(); it.step()) {
        if (const auto attribute = pvCast<PvDbAttribute>(it.entity(PvDbOpenMode::Write)))
            visit(*attribute);
    }
}

} // namespace

PvDbObjectContextInterface* PvDbObjectContextInterface::castFrom(const PvRxObject* object)
{
    return pvQuery<PvDbObjectContextInterface>(object);
}

// The common implementation

const PvDbObjectContextPE& PvDbObjectContextPE::of(const PvRxObject& object)
{
    PvDbObjectContextInterface* extension = castFrom(&object);
    const auto* contexts = extension ? pvCast<PvDbObjectContextPE>(extension) : nullptr;
    if (!contexts)
        pvThrowNotThatKindOfClass(extension ? static_cast<const PvRxObject&>(*extension) : object, classDescriptor());
    return *contexts;
}

bool PvDbObjectContextPE::hasCollectionData(const PvDbObject& object, PvStringView collectionName) const
{
    return subManagerOf(object, collectionName) != nullptr;
}

bool PvDbObjectContextPE::holdsContext(const PvDbObject& object, const PvDbObjectContext& context) const
{
    const PvDbContextDataSubManager* scales = subManagerOf(object, context.collectionName());
    return scales && scales->hasContextData(context);
}

PvResult PvDbObjectContextPE::attachContext(PvDbObject& object, PvDbObjectContext& context) const
{
    PvDbContextDataManager* manager = ensureManagerOf(object);
    if (!manager)
        return PvResult::NotImplementedYet;
    manager->ensureSubManager(context.collectionName());
    const PvDbObjectContextDataPtr data = newContextData(object, context);
    if (!data)
        return PvResult::Ok;
    return attachData(object, context, *data, true);
}

PvResult PvDbObjectContextPE::attachData(PvDbObject& object, PvDbObjectContext& context, PvDbObjectContextData& data,
                                         bool savesResidentOnly)
{
    PvDbContextDataManager* manager = managerOf(object);
    PvDbContextDataSubManager& scales = manager->ensureSubManager(context.collectionName());
    if (scales.isEmpty())
        data.setIsDefaultContextData(true);
    scales.addContextData(data);
    if (!savesResidentOnly || object.isDBRO())
        manager->saveToExtensionDictionary(object);
    return PvResult::Ok;
}

PvResult PvDbObjectContextPE::detachContext(PvDbObject& object, const PvDbObjectContext& context) const
{
    if (!managerOf(object))
        return PvResult::NotImplementedYet;
    PvDbContextDataSubManager* scales = subManagerOf(object, context.collectionName());
    return scales ? scales->removeContextData(context) : PvResult::NotImplementedYet;
}

PvResult PvDbObjectContextPE::makeDefaultContext(PvDbObject& object, const PvDbObjectContext& context) const
{
    if (!managerOf(object))
        return PvResult::NotImplementedYet;
    if (PvDbContextDataSubManager* scales = subManagerOf(object, context.collectionName()))
        scales->setDefaultContext(context);
    return PvResult::Ok;
}

PvDbObjectContextDataPtr PvDbObjectContextPE::defaultContextData(const PvDbObject& object,
                                                                 PvStringView collectionName) const
{
    const PvDbContextDataSubManager* scales = subManagerOf(object, collectionName);
    if (!scales)
        return nullptr;
    if (PvDbObjectContextDataPtr standard = scales->getDefaultContextData())
        return standard;
    const PvDbContextDataIterator first(*scales);
    return first.done() ? nullptr : first.contextData();
}

PvDbObjectContextDataPtr PvDbObjectContextPE::contextDataFor(const PvDbObject& object,
                                                             const PvDbObjectContext& context) const
{
    const PvDbContextDataSubManager* scales = subManagerOf(object, context.collectionName());
    return scales ? scales->getContextData(context) : nullptr;
}

PvDbObjectContextDataPtr PvDbObjectContextPE::newContextData(const PvDbObject& object, PvDbObjectContext& context) const
{
    return createData(dataClass(), object, context);
}

PvDbObjectContextDataPtr PvDbObjectContextPE::createData(const PvRxClass* dataClass, const PvDbObject& object,
                                                         PvDbObjectContext& context)
{
    if (!pvClassDictionary().has(dataClass->name()))
        throw PvError(PvResult::NotInitializedYet);
    auto data = pvStrictCast<PvDbObjectContextData>(dataClass->create());
    data->setContext(&context);
    data->copyFrom(object);
    return data;
}

// The families

/// A hatch keeps data for scales and for views only: a context of any other collection leaves it as it was.
PvResult PvDbObjectContextHatchPE::attachContext(PvDbObject& object, PvDbObjectContext& context) const
{
    if (context.collectionName() != kAnnotationScalesCollection &&
        context.collectionName() != kAnnotationScaleViewsCollection)
        return PvResult::NotApplicable;
    PvDbContextDataManager* manager = ensureManagerOf(object);
    if (!manager)
        return PvResult::NotImplementedYet;
    manager->ensureSubManager(context.collectionName());
    const PvDbObjectContextDataPtr made = newContextData(object, context);
    const auto data = pvStrictCast<PvDbHatchScaleContextData>(made);
    if (!data)
        pvThrowNotThatKindOfClass(object, PvDbHatchScaleContextData::classDescriptor());
    if (double scale = 0.0;
        !data->pattern().empty() && data->getScale(scale) == PvResult::Ok && std::abs(scale) > kSmallestScale) {
        PvArray<PvHatchPatternLine> lines = data->pattern();
        const PvGePoint2d origin = lines.front().basePoint;
        for (PvHatchPatternLine& line : lines) {
            line.basePoint = origin + (line.basePoint - origin) / scale;
            line.offset /= scale;
            for (double& dash : line.dashes)
                dash /= scale;
        }
        data->setPattern(std::move(lines));
    }
    return attachData(object, context, *data, false);
}

const PvRxClass* PvDbObjectContextHatchPE::dataClass() const
{
    return PvDbHatchScaleContextData::classDescriptor();
}

PvDbObjectContextDataPtr PvDbObjectContextHatchPE::newContextData(const PvDbObject& object,
                                                                  PvDbObjectContext& context) const
{
    if (context.collectionName() == kAnnotationScalesCollection)
        return createData(dataClass(), object, context);
    if (context.collectionName() == kAnnotationScaleViewsCollection)
        return createData(PvDbHatchViewContextData::classDescriptor(), object, context);
    return nullptr;
}

const PvRxClass* PvDbObjectContextMTextPE::dataClass() const
{
    return PvDbMTextObjectContextData::classDescriptor();
}

PvDbObjectContextDataPtr PvDbObjectContextMTextPE::newContextData(const PvDbObject& object,
                                                                  PvDbObjectContext& context) const
{
    const PvDbObjectContextDataPtr made = PvDbObjectContextPE::newContextData(object, context);
    auto* data = pvStrictCast<PvDbMTextObjectContextData>(made.get());
    const auto* scale = pvCast<PvDbAnnotationScale>(&context);
    if (double factor = 0.0; scale && scale->scaleFactor(factor) == PvResult::Ok && std::abs(factor) > kSmallestScale) {
        data->setWidth(data->width() / factor);
        data->setDefinedHeight(data->definedHeight() / factor);
    }
    return made;
}

const PvRxClass* PvDbObjectContextTextPE::dataClass() const
{
    return PvDbTextObjectContextData::classDescriptor();
}

PvDbObjectContextDataPtr PvDbObjectContextTextPE::newContextData(const PvDbObject& object,
                                                                 PvDbObjectContext& context) const
{
    if (!object.isKindOf<PvDbAttribute>())
        return PvDbObjectContextPE::newContextData(object, context);
    const PvDbObjectContextDataPtr made =
        createData(PvDbMTextAttributeObjectContextData::classDescriptor(), object, context);
    const auto* data = pvStrictCast<PvDbMTextAttributeObjectContextData>(made.get());
    if (const PvDbMTextObjectContextDataPtr& embedded = data->mtextContextData())
        embedded->setContext(&context);
    return made;
}

/// The attribute's multiline text is its own, not resident: it keeps no context data of its own.
PvResult PvDbObjectContextAttributePE::attachContext(PvDbObject& object, PvDbObjectContext& context) const
{
    if (!object.isKindOf<PvDbAttribute>())
        pvThrowNotThatKindOfClass(object, PvDbAttribute::classDescriptor());
    object.checkWriteAccess();
    return PvDbObjectContextTextPE::attachContext(object, context);
}

const PvRxClass* PvDbObjectContextLeaderPE::dataClass() const
{
    return PvDbLeaderObjectContextData::classDescriptor();
}

const PvRxClass* PvDbObjectContextMLeaderPE::dataClass() const
{
    return PvDbMLeaderObjectContextData::classDescriptor();
}

const PvRxClass* PvDbObjectContextFcfPE::dataClass() const
{
    return PvDbFcfObjectContextData::classDescriptor();
}

// Block references

PvResult PvDbObjectContextBlkRefPE::attachContext(PvDbObject& object, PvDbObjectContext& context) const
{
    const auto* reference = pvStrictCast<PvDbBlockReference>(&object);
    if (const PvResult result = PvDbObjectContextPE::attachContext(object, context); result != PvResult::Ok)
        return result;
    forEachAttribute(*reference, [&](PvDbAttribute& attribute) {
        if (PvDbObjectContextInterface* contexts = castFrom(&attribute))
            contexts->attachContext(attribute, context);
    });
    return PvResult::Ok;
}

PvResult PvDbObjectContextBlkRefPE::detachContext(PvDbObject& object, const PvDbObjectContext& context) const
{
    const auto* reference = pvStrictCast<PvDbBlockReference>(&object);
    if (const PvResult result = PvDbObjectContextPE::detachContext(object, context); result != PvResult::Ok)
        return result;
    forEachAttribute(*reference, [&](PvDbAttribute& attribute) {
        if (PvDbContextDataSubManager* scales = subManagerOf(attribute, context.collectionName()))
            scales->removeContextData(context);
    });
    return PvResult::Ok;
}

PvResult PvDbObjectContextBlkRefPE::makeDefaultContext(PvDbObject& object, const PvDbObjectContext& context) const
{
    const auto* reference = pvStrictCast<PvDbBlockReference>(&object);
    if (const PvResult result = PvDbObjectContextPE::makeDefaultContext(object, context); result != PvResult::Ok)
        return result;
    forEachAttribute(*reference, [&](PvDbAttribute& attribute) {
        if (PvDbContextDataSubManager* scales = subManagerOf(attribute, context.collectionName()))
            scales->setDefaultContext(context);
    });
    return PvResult::Ok;
}

const PvRxClass* PvDbObjectContextBlkRefPE::dataClass() const
{
    return PvDbBlkRefObjectContextData::classDescriptor();
}

// Dimensions

PvResult PvDbObjectContextDimPE::attachContext(PvDbObject& object, PvDbObjectContext& context) const
{
    PvDbContextDataManager* manager = ensureManagerOf(object);
    if (!manager)
        return PvResult::NotImplementedYet;
    const bool isFirst = manager->ensureSubManager(context.collectionName()).isEmpty();
    const PvDbObjectContextDataPtr made = newContextData(object, context);
    const auto data = pvStrictCast<PvDbDimensionObjectContextData>(made);
    if (!data)
        pvThrowNotThatKindOfClass(object, PvDbDimensionObjectContextData::classDescriptor());
    if (!isFirst) {
        data->setBlockId({});
        data->setBlock(nullptr);
    }
    return attachData(object, context, *data, false);
}

const PvRxClass* PvDbObjectContextAlDimPE::dataClass() const
{
    return PvDbAlignedDimensionObjectContextData::classDescriptor();
}

const PvRxClass* PvDbObjectContextAngDimPE::dataClass() const
{
    return PvDbAngularDimensionObjectContextData::classDescriptor();
}

const PvRxClass* PvDbObjectContextDmDimPE::dataClass() const
{
    return PvDbDiametricDimensionObjectContextData::classDescriptor();
}

const PvRxClass* PvDbObjectContextOrdDimPE::dataClass() const
{
    return PvDbOrdinateDimensionObjectContextData::classDescriptor();
}

const PvRxClass* PvDbObjectContextRaDimPE::dataClass() const
{
    return PvDbRadialDimensionObjectContextData::classDescriptor();
}

const PvRxClass* PvDbObjectContextRaDimLrgPE::dataClass() const
{
    return PvDbRadialDimensionLargeObjectContextData::classDescriptor();
}

// Attaching

namespace {

/// Each extension holds nothing: one serves every object of its class for as long as it is attached.
struct Attachment {
    const PvRxClass* served;
    const PvRxClass* protocol;
    PvSmartPtr<PvRxObject> (*make)();
};

template <class Extension>
PvSmartPtr<PvRxObject> make()
{
    return pvCreate<Extension>();
}

/// The annotative extensions first, then the context ones, each in the order that their classes are named in.
const Attachment kAttachments[] = {
    {PvDbMText::classDescriptor(), PvDbAnnotativeObjectPE::classDescriptor(), make<PvDbAnnotativeObjectPEImpl>},
    {PvDbText::classDescriptor(), PvDbAnnotativeObjectPE::classDescriptor(), make<PvDbAnnotativeObjectPEImpl>},
    {PvDbHatch::classDescriptor(), PvDbAnnotativeObjectPE::classDescriptor(), make<PvDbAnnotativeObjectPEImpl>},
    {PvDbBlockReference::classDescriptor(), PvDbAnnotativeObjectPE::classDescriptor(),
     make<PvDbAnnotativeObjectPEImpl>},
    {PvDbDimension::classDescriptor(), PvDbAnnotativeObjectPE::classDescriptor(), make<PvDbAnnotativeObjectPEImpl>},
    {PvDbFcf::classDescriptor(), PvDbAnnotativeObjectPE::classDescriptor(), make<PvDbAnnotativeObjectPEImpl>},
    {PvDbLeader::classDescriptor(), PvDbAnnotativeObjectPE::classDescriptor(), make<PvDbAnnotativeObjectPEImpl>},
    {PvDbMLeader::classDescriptor(), PvDbAnnotativeObjectPE::classDescriptor(), make<PvDbAnnotativeMLeaderPEImpl>},
    {PvDbDimStyleTableRecord::classDescriptor(), PvDbAnnotativeObjectPE::classDescriptor(),
     make<PvDbAnnotativeStylePE>},
    {PvDbTextStyleTableRecord::classDescriptor(), PvDbAnnotativeObjectPE::classDescriptor(),
     make<PvDbAnnotativeStylePE>},
    {PvDbBlockTableRecord::classDescriptor(), PvDbAnnotativeObjectPE::classDescriptor(), make<PvDbAnnotativeStylePE>},

    {PvDbObject::classDescriptor(), PvDbObjectContextInterface::classDescriptor(), make<PvDbObjectContextDefaultPE>},
    {PvDbHatch::classDescriptor(), PvDbObjectContextInterface::classDescriptor(), make<PvDbObjectContextHatchPE>},
    {PvDbMText::classDescriptor(), PvDbObjectContextInterface::classDescriptor(), make<PvDbObjectContextMTextPE>},
    {PvDbText::classDescriptor(), PvDbObjectContextInterface::classDescriptor(), make<PvDbObjectContextTextPE>},
    {PvDbAttributeDefinition::classDescriptor(), PvDbObjectContextInterface::classDescriptor(),
     make<PvDbObjectContextTextPE>},
    {PvDbAttribute::classDescriptor(), PvDbObjectContextInterface::classDescriptor(),
     make<PvDbObjectContextAttributePE>},
    {PvDbLeader::classDescriptor(), PvDbObjectContextInterface::classDescriptor(), make<PvDbObjectContextLeaderPE>},
    {PvDbMLeader::classDescriptor(), PvDbObjectContextInterface::classDescriptor(), make<PvDbObjectContextMLeaderPE>},
    {PvDbFcf::classDescriptor(), PvDbObjectContextInterface::classDescriptor(), make<PvDbObjectContextFcfPE>},
    {PvDbBlockReference::classDescriptor(), PvDbObjectContextInterface::classDescriptor(),
     make<PvDbObjectContextBlkRefPE>},
    {PvDbAlignedDimension::classDescriptor(), PvDbObjectContextInterface::classDescriptor(),
     make<PvDbObjectContextAlDimPE>},
    {PvDb2LineAngularDimension::classDescriptor(), PvDbObjectContextInterface::classDescriptor(),
     make<PvDbObjectContextAngDimPE>},
    {PvDb3PointAngularDimension::classDescriptor(), PvDbObjectContextInterface::classDescriptor(),
     make<PvDbObjectContextAngDimPE>},
    {PvDbArcDimension::classDescriptor(), PvDbObjectContextInterface::classDescriptor(),
     make<PvDbObjectContextAngDimPE>},
    {PvDbDiametricDimension::classDescriptor(), PvDbObjectContextInterface::classDescriptor(),
     make<PvDbObjectContextDmDimPE>},
    {PvDbOrdinateDimension::classDescriptor(), PvDbObjectContextInterface::classDescriptor(),
     make<PvDbObjectContextOrdDimPE>},
    {PvDbRadialDimension::classDescriptor(), PvDbObjectContextInterface::classDescriptor(),
     make<PvDbObjectContextRaDimPE>},
    {PvDbRadialDimensionLarge::classDescriptor(), PvDbObjectContextInterface::classDescriptor(),
     make<PvDbObjectContextRaDimLrgPE>},
    {PvDbRotatedDimension::classDescriptor(), PvDbObjectContextInterface::classDescriptor(),
     make<PvDbObjectContextAlDimPE>},
};

} // namespace

PvRxClassList pvDbAnnotationProtocolClasses()
{
    static constexpr const PvRxClass* kClasses[] = {
        PvDbAnnotativeObjectPE::classDescriptor(),       PvDbPaperOrientationPE::classDescriptor(),
        PvDbAnnotativeObjectPEImpl::classDescriptor(),   PvDbAnnotativeStylePE::classDescriptor(),
        PvDbAnnotativeMLeaderPEImpl::classDescriptor(),  PvDbObjectContextMLeaderPE::classDescriptor(),
        PvDbObjectContextInterface::classDescriptor(),   PvDbObjectContextDefaultPE::classDescriptor(),
        PvDbObjectContextPE::classDescriptor(),          PvDbObjectContextHatchPE::classDescriptor(),
        PvDbObjectContextMTextPE::classDescriptor(),     PvDbObjectContextTextPE::classDescriptor(),
        PvDbObjectContextAttributePE::classDescriptor(), PvDbObjectContextLeaderPE::classDescriptor(),
        PvDbObjectContextFcfPE::classDescriptor(),       PvDbObjectContextBlkRefPE::classDescriptor(),
        PvDbObjectContextDimPE::classDescriptor(),       PvDbObjectContextAlDimPE::classDescriptor(),
        PvDbObjectContextAngDimPE::classDescriptor(),    PvDbObjectContextDmDimPE::classDescriptor(),
        PvDbObjectContextOrdDimPE::classDescriptor(),    PvDbObjectContextRaDimPE::classDescriptor(),
        PvDbObjectContextRaDimLrgPE::classDescriptor(),
    };
    return kClasses;
}

void pvDbAttachAnnotationProtocols()
{
    for (const Attachment& attachment : kAttachments)
        attachment.served->addExtension(attachment.protocol, attachment.make());
}

void pvDbDetachAnnotationProtocols()
{
    for (const Attachment& attachment : kAttachments)
        attachment.served->removeExtension(attachment.protocol);
}
