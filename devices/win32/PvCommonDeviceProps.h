/// The settings that every raster device shares, and the dictionary through which callers read and write them by name.
#pragma once

#include "kernel/gs/PvGsDevice.h"
#include "kernel/runtime/PvVariant.h"
#include "kernel/runtime/modules/PvRxDictionary.h"

class PvCommonDeviceProps;
class PvGiContext;

/// One property: its name, and how its value is read from and written to the device. A value is a variant; an
/// object-valued property (such as "RasterImage") travels as the object itself.
struct PvDevicePropertyDesc {
    PvStringView name;
    PvVariant (*get)(const PvCommonDeviceProps& device);
    /// Throws PvError_InvalidVariantType for a value of the wrong type, and leaves the property as it was.
    void (*put)(PvCommonDeviceProps& device, const PvVariant& value);
};

/// The properties of one device class, in the order of their ids: its base's first, then its own.
class PvDevicePropertyList
{
public:
    PvDevicePropertyList(const PvDevicePropertyList* base, std::span<const PvDevicePropertyDesc> own);

    std::size_t size() const { return m_descriptors.size(); }
    const PvDevicePropertyDesc& operator[](std::size_t id) const { return m_descriptors[id]; }
    /// Names are compared case-sensitively.
    std::optional<std::uint32_t> idOf(PvStringView name) const;

private:
    PvArray<PvDevicePropertyDesc> m_descriptors;
};

/// The members behind the seven common properties, and the dictionary face of them all. A device class that adds
/// properties overrides descriptorDictionary with a static list of its own, built on that of its base.
class PvCommonDeviceProps
{
public:
    PvCommonDeviceProps();
    PvCommonDeviceProps(const PvCommonDeviceProps&) = delete;
    PvCommonDeviceProps& operator=(const PvCommonDeviceProps&) = delete;
    virtual ~PvCommonDeviceProps();

    /// The dictionary: the same object every time. Once the device is gone its operations throw NotApplicable.
    PvSmartPtr<PvRxDictionary> propertyDictionary();
    virtual const PvDevicePropertyList& descriptorDictionary() const;

    bool drawSelection = false;
    bool isDoubleBufferEnabled = true;
    bool drawDragging = false;
    bool blocksCache = false;
    bool enableMultithread = false;
    bool forcePartialUpdate = false;
    std::int16_t maxRegenThreads = 4;

    /// Whether regeneration runs on several threads: as "EnableMultithread" asks, or else as the host services of
    /// the context's drawing offer. Off without a drawing or its protocol extension.
    bool useMultithreading(const PvGiContext& context) const;
    /// "MaxRegenThreads" where "EnableMultithread" is on; else the threads that the drawing's host services offer
    /// for regeneration, and 1 without a drawing or its protocol extension.
    int regenThreadCount(const PvGiContext& context) const;
    /// What each update of a device does first: decides whether it regenerates on several threads, and whether it
    /// forces a partial update; where the host turned the threads on, "MaxRegenThreads" becomes the host's count.
    PvGsDevice::RegenerationFlags decideRegeneration(const PvGiContext& context);

private:
    class Dictionary;
    PvSmartPtr<Dictionary> m_dictionary;
};

/// Helpers for descriptor tables: a property that is one member of a device class.
template <class Device, bool Device::*member>
constexpr PvDevicePropertyDesc pvBoolProperty(PvStringView name)
{
    return {name,
            [](const PvCommonDeviceProps& device) { return PvVariant(static_cast<const Device&>(device).*member); },
            [](PvCommonDeviceProps& device, const PvVariant& value) {
                static_cast<Device&>(device).*member = value.getBool();
            }};
}
