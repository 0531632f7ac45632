/// The xrecord in which an object keeps what an older file version has no place for.
#pragma once

#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/values/PvResBufCursor.h"

class PvDbEntity;

#include <functional>
#include <map>

/// In the extension dictionary. The record is a list of entries: a group 102 with a key, then that key's items.
inline constexpr PvStringView kRoundTripRecordKey = u"ACAD_XREC_ROUNDTRIP";

/// In the named objects dictionary: an xrecord of the ids (330) of the objects whose round-trip data lives in other
/// objects. A load applies such data only to the objects listed, and removes the list when it ends.
inline constexpr PvStringView kRecomposeDataKey = u"ACDB_RECOMPOSE_DATA";

bool pvDbIsListedForRecompose(const PvDbDatabase& database, PvDbObjectId id);
/// For a save that takes an object apart into others: lists it, creating the list if it is missing.
void pvDbAddToRecomposeList(PvDbDatabase& database, PvDbObjectId id);

/// Erases an entity that an entity's round-trip data names as drawn in its place for an older version: only one
/// beside it, in the same owner. Data that names anything else is not that entity's to erase.
void pvDbEraseEntityBeside(const PvDbEntity& entity, PvDbObjectId id);

/// Adds entries to the object's record, which is created if it is missing, and answers the record.
PvDbXrecordPtr pvDbAppendRoundTrip(PvDbObject& object, const PvResBufPtr& entries);

/// Takes entries out of the record after a load, in any order. The drawing can do without any of them, so a damaged
/// one is dropped with a warning.
///
///     if (PvDbRoundTripReader reader{*this}) {
///         reader.readValue(u"GRIDMAJOR", m_gridMajor);
///         reader.finish();
///     }
class PvDbRoundTripReader
{
public:
    /// The object must be open for write.
    explicit PvDbRoundTripReader(PvDbObject& object);

    /// Whether the object has a record that can be read.
    explicit operator bool() const { return static_cast<bool>(m_record); }

    /// Gives `readItems` what follows the first such key, then removes the key and what was taken. An error from it
    /// counts as damage, and removes the entry up to the next key. False if the entry is missing or damaged.
    bool read(PvStringView key, const std::function<void(PvResBufCursor&)>& readItems);

    /// The same for an entry that is one id, real or integer.
    template <class T>
    bool readValue(PvStringView key, T& value)
    {
        return read(key, [&](PvResBufCursor& items) { assign(takeValue(items), value); });
    }

    /// The same for a value that must have the group code `code`. A value of another code is not taken: the key goes,
    /// the value stays in the record, and the answer is false.
    template <class T>
    bool readValue(PvStringView key, int code, T& value)
    {
        bool isTaken = false;
        const bool isSound = read(key, [&](PvResBufCursor& items) {
            if (const PvResBuf* item = items.takeIf(code)) {
                assign(*item, value);
                isTaken = true;
            }
        });
        return isSound && isTaken;
    }

    PvDbObjectId idOf(const PvResBuf& item) const { return item.getObjectId(m_object.database()); }

    /// Stores what nobody has read. If that is nothing, the record goes, and an empty extension dictionary with it.
    void finish();

private:
    struct Item {
        PvResBufPtr value;
        bool isTaken = false;
    };

    static const PvResBuf& takeValue(PvResBufCursor& items);
    template <class T>
    void assign(const PvResBuf& item, T& value) const
    {
        if constexpr (std::is_same_v<T, PvDbObjectId>)
            value = idOf(item);
        else if constexpr (std::is_floating_point_v<T>)
            value = item.getDouble();
        else
            value = static_cast<T>(item.getInteger());
    }
    void warn(PvStringView key, PvResult problem) const;

    PvDbObject& m_object;
    PvDbXrecordPtr m_record;
    std::vector<Item> m_items;
    std::multimap<PvStringView, std::size_t> m_keys;
};
