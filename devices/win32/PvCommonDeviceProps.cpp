#include "devices/win32/PvCommonDeviceProps.h"

#include "kernel/gi/PvGiContext.h"
#include "kernel/gs/drawing/PvDbBaseProtocols.h"
#include "kernel/runtime/PvError.h"

#include <limits>

namespace {

constexpr PvDevicePropertyDesc kCommonProperties[] = {
    pvBoolProperty<PvCommonDeviceProps, &PvCommonDeviceProps::isDoubleBufferEnabled>(u"DoubleBufferEnabled"),
    pvBoolProperty<PvCommonDeviceProps, &PvCommonDeviceProps::drawSelection>(u"DrawSelection"),
    pvBoolProperty<PvCommonDeviceProps, &PvCommonDeviceProps::drawDragging>(u"DrawDragging"),
    pvBoolProperty<PvCommonDeviceProps, &PvCommonDeviceProps::blocksCache>(u"BlocksCache"),
    pvBoolProperty<PvCommonDeviceProps, &PvCommonDeviceProps::enableMultithread>(u"EnableMultithread"),
    pvBoolProperty<PvCommonDeviceProps, &PvCommonDeviceProps::forcePartialUpdate>(u"ForcePartialUpdate"),
    {u"MaxRegenThreads", [](const PvCommonDeviceProps& device) { return PvVariant(device.maxRegenThreads); },
     [](PvCommonDeviceProps& device, const PvVariant& value) { device.maxRegenThreads = value.getInt16(); }},
};

/// A variant travels boxed, and an object as itself.
PvSmartPtr<PvRxObject> boxed(PvVariant value)
{
    if (value.type() == PvVariant::Type::Object)
        return value.getObject();
    return pvCreate<PvRxVariant>(std::move(value));
}

/// What the host services of the context's drawing offer; nothing without a drawing or its protocol extension.
PvDbBaseDatabasePE::RegenerationThreads hostRegenerationThreads(const PvGiContext& context)
{
    const PvRxObject* const database = context.database();
    const PvDbBaseDatabasePE* const protocol = database ? PvDbBaseDatabasePE::of(*database) : nullptr;
    return protocol ? protocol->regenerationThreads(*database) : PvDbBaseDatabasePE::RegenerationThreads{};
}

PvVariant unboxed(const PvSmartPtr<PvRxObject>& object)
{
    if (const auto* variant = pvCast<PvRxVariant>(object.get()))
        return *variant;
    return object ? PvVariant(object) : PvVariant();
}

} // namespace

PvDevicePropertyList::PvDevicePropertyList(const PvDevicePropertyList* base, std::span<const PvDevicePropertyDesc> own)
{
    if (base)
        m_descriptors = base->m_descriptors;
    m_descriptors.insert(m_descriptors.end(), own.begin(), own.end());
}

std::optional<std::uint32_t> PvDevicePropertyList::idOf(PvStringView name) const
{
    for (std::size_t id = 0; id < m_descriptors.size(); ++id) {
        if (m_descriptors[id].name == name)
            return static_cast<std::uint32_t>(id);
    }
    return std::nullopt;
}

/// The dictionary face of a device. Its entries are computed: the device's members are the only storage.
class PvCommonDeviceProps::Dictionary final : public PvRxDictionary
{
public:
    explicit Dictionary(PvCommonDeviceProps& device) : m_device(&device) {}

    void detach() { m_device = nullptr; }

    bool isCaseSensitive() const override { return true; }
    std::size_t numEntries() const override { return list().size(); }
    std::optional<Id> idAt(PvStringView key) const override { return list().idOf(key); }
    PvString keyAt(Id id) const override { return id < list().size() ? PvString(list()[id].name) : PvString(); }

    PvSmartPtr<PvRxObject> getAt(PvStringView key) const override { return getAt(existingId(key)); }
    PvSmartPtr<PvRxObject> getAt(Id id) const override { return boxed(descriptor(id).get(device())); }

    PvSmartPtr<PvRxObject> putAt(PvStringView key, PvSmartPtr<PvRxObject> object) override
    {
        return putAt(existingId(key), std::move(object));
    }
    PvSmartPtr<PvRxObject> putAt(Id id, PvSmartPtr<PvRxObject> object) override
    {
        const PvDevicePropertyDesc& property = descriptor(id);
        PvSmartPtr<PvRxObject> previous = boxed(property.get(device()));
        property.put(device(), unboxed(object));
        return previous;
    }

    PvSmartPtr<PvRxObject> remove(PvStringView) override { pvThrowError(PvResult::NotApplicable); }
    void clear() override { pvThrowError(PvResult::NotApplicable); }

    PvArray<Entry> entries(Order order) const override
    {
        PvArray<Entry> result;
        for (Id id = 0; id < list().size(); ++id)
            result.push_back({id, PvString(list()[id].name), getAt(id)});
        if (order == Order::ByIdReversed)
            std::reverse(result.begin(), result.end());
        else if (order == Order::ByKey)
            std::sort(result.begin(), result.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
        return result;
    }

private:
    PvCommonDeviceProps& device() const
    {
        if (!m_device)
            pvThrowError(PvResult::NotApplicable);
        return *m_device;
    }
    const PvDevicePropertyList& list() const { return device().descriptorDictionary(); }

    Id existingId(PvStringView key) const
    {
        const std::optional<Id> id = list().idOf(key);
        if (!id)
            pvThrowError(PvResult::InvalidInput);
        return *id;
    }
    const PvDevicePropertyDesc& descriptor(Id id) const
    {
        if (id >= list().size())
            pvThrowError(PvResult::InvalidInput);
        return list()[id];
    }

    PvCommonDeviceProps* m_device;
};

PvCommonDeviceProps::PvCommonDeviceProps() : m_dictionary(pvCreate<Dictionary>(*this)) {}

PvCommonDeviceProps::~PvCommonDeviceProps()
{
    m_dictionary->detach();
}

PvSmartPtr<PvRxDictionary> PvCommonDeviceProps::propertyDictionary()
{
    return m_dictionary;
}

const PvDevicePropertyList& PvCommonDeviceProps::descriptorDictionary() const
{
    static const PvDevicePropertyList list(nullptr, kCommonProperties);
    return list;
}

bool PvCommonDeviceProps::useMultithreading(const PvGiContext& context) const
{
    return enableMultithread || hostRegenerationThreads(context).isOffered;
}

int PvCommonDeviceProps::regenThreadCount(const PvGiContext& context) const
{
    return enableMultithread ? maxRegenThreads : hostRegenerationThreads(context).count;
}

PvGsDevice::RegenerationFlags PvCommonDeviceProps::decideRegeneration(const PvGiContext& context)
{
    using Flag = PvGsDevice::RegenerationFlag;
    PvGsDevice::RegenerationFlags flags;
    flags.set(Flag::Multithreaded, useMultithreading(context));
    flags.set(Flag::ForcedPartialUpdate, forcePartialUpdate);
    if (flags.has(Flag::Multithreaded) && !enableMultithread)
        maxRegenThreads = static_cast<std::int16_t>(
            std::min<int>(regenThreadCount(context), std::numeric_limits<std::int16_t>::max()));
    return flags;
}
