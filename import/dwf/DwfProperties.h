/// The settings of one DWF import, and the dictionary through which a host reads and writes them by name.
#pragma once

#include "kernel/db/PvDbDatabase.h"
#include "kernel/runtime/PvVariant.h"
#include "kernel/runtime/modules/PvRxDictionary.h"
#include "kernel/runtime/streams/PvStreamBuf.h"

/// The fields behind the properties, with their defaults.
struct DwfSettings {
    PvString password;
    PvString dwfPath;
    double paperWidth = 297;  ///< millimetres, for a single sheet
    double paperHeight = 210; ///< millimetres
    PvDbDatabasePtr database;
    std::int32_t background = -1; ///< 0x00BBGGRR
    bool preserveColorIndices = true;
    std::int32_t layoutNumber = -1; ///< the index among the sheets; -1 for every sheet
    bool importW3d = true;
    PvSmartPtr<PvStreamBuf> stream;
    bool useStableImageNames = true;
    bool processGradients = true;
};

/// The properties of DwfSettings under their names, which are case-sensitive, in a fixed order (their ids). A value is
/// a boxed variant, "Database" and "Stream" the object itself. A put of the wrong class throws
/// PvError_NotThatKindOfClass, one of the wrong variant type PvError_InvalidVariantType; the field keeps its value.
/// Entries cannot be added or removed.
class DwfProperties final : public PvRxDictionary
{
    PV_DECLARE_CLASS(DwfProperties, PvRxDictionary);

    /// One property: its name and how its field is read and written.
    struct Descriptor {
        PvStringView name;
        PvSmartPtr<PvRxObject> (*get)(const DwfSettings& settings);
        void (*put)(DwfSettings& settings, const PvSmartPtr<PvRxObject>& value);
    };

    DwfSettings settings;

    /// In the order of their ids.
    static std::span<const Descriptor> descriptors();

    bool isCaseSensitive() const override { return true; }
    std::size_t numEntries() const override { return descriptors().size(); }
    std::optional<Id> idAt(PvStringView key) const override;
    PvString keyAt(Id id) const override;
    PvSmartPtr<PvRxObject> getAt(PvStringView key) const override;
    PvSmartPtr<PvRxObject> getAt(Id id) const override;
    PvSmartPtr<PvRxObject> putAt(PvStringView key, PvSmartPtr<PvRxObject> object) override;
    PvSmartPtr<PvRxObject> putAt(Id id, PvSmartPtr<PvRxObject> object) override;
    PvSmartPtr<PvRxObject> remove(PvStringView key) override;
    void clear() override;
    PvArray<Entry> entries(Order order) const override;

private:
    const Descriptor& descriptor(Id id) const;
    Id existingId(PvStringView key) const;
};
