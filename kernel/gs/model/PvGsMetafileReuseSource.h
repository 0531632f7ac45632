/// What a container keeps of the views that recorded its children's metafiles, while a switch of layouts lets the
/// new layout's views take over those that still fit.
#pragma once

#include "kernel/gs/model/PvGsViewSnapshot.h"

#include <map>

class PvRxClass;

struct PvGsMetafileReuseSource {
    /// A view as it was when the cycle began, by its model-local number.
    struct Record {
        PvGsViewSnapshot snapshot;
        /// False for a view whose layers changed since it was regenerated: its metafiles fit no view.
        bool isValid = false;
    };

    /// The container's views by number at the start of the cycle.
    PvGsViewportCounts savedCounts;
    std::map<std::int32_t, Record> savedRecords;
    /// Of the device whose views recorded: metafiles are the device's own.
    const PvRxClass* deviceClass = nullptr;

    bool isFilled() const { return !savedRecords.empty(); }
    /// One past the highest number saved.
    std::size_t recordCount() const { return savedRecords.empty() ? 0 : std::size_t(savedRecords.rbegin()->first) + 1; }
    /// Null for a number without a record, or one that fits no view.
    const PvGsViewSnapshot* validRecord(std::int32_t localId) const;
    void clear() { *this = {}; }
};
