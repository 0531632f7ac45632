#include "import/dwf/DwfProperties.h"

#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(DwfProperties);

namespace {

using Descriptor = DwfProperties::Descriptor;

const PvVariant& variantOf(const PvSmartPtr<PvRxObject>& object)
{
    const auto* variant = pvCast<PvRxVariant>(object.get());
    if (!variant)
        throw PvError_NotThatKindOfClass(object ? object->rxClass() : nullptr, PvRxVariant::classDescriptor());
    return *variant;
}

template <class Value>
PvSmartPtr<PvRxObject> boxed(Value value)
{
    return pvCreate<PvRxVariant>(PvVariant(value));
}

template <PvString DwfSettings::*field>
constexpr Descriptor stringProperty(PvStringView name)
{
    return {name, [](const DwfSettings& s) { return boxed(s.*field); },
            [](DwfSettings& s, const PvSmartPtr<PvRxObject>& value) { s.*field = variantOf(value).getString(); }};
}

template <double DwfSettings::*field>
constexpr Descriptor doubleProperty(PvStringView name)
{
    return {name, [](const DwfSettings& s) { return boxed(s.*field); },
            [](DwfSettings& s, const PvSmartPtr<PvRxObject>& value) { s.*field = variantOf(value).getDouble(); }};
}

template <bool DwfSettings::*field>
constexpr Descriptor boolProperty(PvStringView name)
{
    return {name, [](const DwfSettings& s) { return boxed(s.*field); },
            [](DwfSettings& s, const PvSmartPtr<PvRxObject>& value) { s.*field = variantOf(value).getBool(); }};
}

/// Integers of any width are taken by their low 32 bits, a bool as 0 or 1.
template <std::int32_t DwfSettings::*field>
constexpr Descriptor int32Property(PvStringView name)
{
    return {name, [](const DwfSettings& s) { return boxed(s.*field); },
            [](DwfSettings& s, const PvSmartPtr<PvRxObject>& value) { s.*field = variantOf(value).getAsInt32(); }};
}

/// A property that holds an object of the class Object itself, or nothing.
template <class Object, PvSmartPtr<Object> DwfSettings::*field>
constexpr Descriptor objectProperty(PvStringView name)
{
    return {name, [](const DwfSettings& s) { return PvSmartPtr<PvRxObject>(s.*field); },
            [](DwfSettings& s, const PvSmartPtr<PvRxObject>& value) { s.*field = pvStrictCast<Object>(value); }};
}

constexpr Descriptor kDescriptors[] = {
    stringProperty<&DwfSettings::dwfPath>(u"DwfPath"),
    stringProperty<&DwfSettings::password>(u"Password"),
    doubleProperty<&DwfSettings::paperWidth>(u"PaperWidth"),
    doubleProperty<&DwfSettings::paperHeight>(u"PaperHeight"),
    objectProperty<PvDbDatabase, &DwfSettings::database>(u"Database"),
    int32Property<&DwfSettings::background>(u"Background"),
    boolProperty<&DwfSettings::preserveColorIndices>(u"PreserveColorIndices"),
    int32Property<&DwfSettings::layoutNumber>(u"LayoutNumber"),
    boolProperty<&DwfSettings::importW3d>(u"ImportW3d"),
    objectProperty<PvStreamBuf, &DwfSettings::stream>(u"Stream"),
    boolProperty<&DwfSettings::useStableImageNames>(u"UseStableImageNames"),
    boolProperty<&DwfSettings::processGradients>(u"ProcessGradients"),
};

} // namespace

std::span<const Descriptor> DwfProperties::descriptors()
{
    return kDescriptors;
}

std::optional<PvRxDictionary::Id> DwfProperties::idAt(PvStringView key) const
{
    const auto found = std::ranges::find(kDescriptors, key, &Descriptor::name);
    if (found == std::end(kDescriptors))
        return std::nullopt;
    return static_cast<Id>(found - std::begin(kDescriptors));
}

PvString DwfProperties::keyAt(Id id) const
{
    return id < std::size(kDescriptors) ? PvString(kDescriptors[id].name) : PvString();
}

PvSmartPtr<PvRxObject> DwfProperties::getAt(PvStringView key) const
{
    const std::optional<Id> id = idAt(key);
    return id ? getAt(*id) : nullptr;
}

PvSmartPtr<PvRxObject> DwfProperties::getAt(Id id) const
{
    return id < std::size(kDescriptors) ? kDescriptors[id].get(settings) : nullptr;
}

PvSmartPtr<PvRxObject> DwfProperties::putAt(PvStringView key, PvSmartPtr<PvRxObject> object)
{
    return putAt(existingId(key), std::move(object));
}

PvSmartPtr<PvRxObject> DwfProperties::putAt(Id id, PvSmartPtr<PvRxObject> object)
{
    const Descriptor& property = descriptor(id);
    PvSmartPtr<PvRxObject> previous = property.get(settings);
    property.put(settings, object);
    return previous;
}

PvSmartPtr<PvRxObject> DwfProperties::remove(PvStringView /*key*/)
{
    pvThrowError(PvResult::NotApplicable);
}

void DwfProperties::clear()
{
    pvThrowError(PvResult::NotApplicable);
}

PvArray<PvRxDictionary::Entry> DwfProperties::entries(Order order) const
{
    PvArray<Entry> result;
    for (Id id = 0; id < std::size(kDescriptors); ++id)
        result.push_back({id, PvString(kDescriptors[id].name), getAt(id)});
    if (order == Order::ByIdReversed)
        std::ranges::reverse(result);
    else if (order == Order::ByKey)
        std::ranges::sort(result, {}, &Entry::key);
    return result;
}

const Descriptor& DwfProperties::descriptor(Id id) const
{
    if (id >= std::size(kDescriptors))
        pvThrowError(PvResult::InvalidInput);
    return kDescriptors[id];
}

PvRxDictionary::Id DwfProperties::existingId(PvStringView key) const
{
    const std::optional<Id> id = idAt(key);
    if (!id)
        pvThrowError(PvResult::InvalidInput);
    return *id;
}
