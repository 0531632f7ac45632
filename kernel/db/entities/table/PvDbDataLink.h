/// The object that a block of table cells names as the outside source of its data. It is read, kept, copied and
/// written with all its fields; nothing connects to the source.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/entities/table/PvLinkedTableRecords.h"
#include "kernel/runtime/PvTimeStamp.h"

class PvDbDataLink : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbDataLink, PvDbObject);

    /// Of `flags90`: the link has custom data.
    static constexpr std::int32_t kHasCustomData = 0x8;

    const PvString& text1() const { return checked(m_text1); }
    std::int32_t flags90() const { return checked(m_flags90); }
    /// When the link was last updated; empty when the file gave no valid date.
    PvTimeStamp timeStamp() const { return checked(m_timeStamp); }
    const PvDataMap& customDataMap() const { return checked(m_customDataMap); }
    const PvArray<PvDbObjectId>& pointerIds() const { return checked(m_pointerIds); }
    PvDbObjectId ownedId() const { return checked(m_ownedId); }

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    void doDecomposeForSave(const PvDbConversion& to) override;

private:
    /// The time stamp as files keep it: year, month, day, hour, minute, second, millisecond and a spare 0.
    using DateParts = std::array<std::int16_t, 8>;
    DateParts dateParts() const;
    void setDateParts(const DateParts& parts);

    PvString m_text1;
    PvString m_text300;
    PvString m_text301;
    PvString m_text302;
    std::int32_t m_flags90 = 0;
    std::int32_t m_value91 = 0;
    std::int32_t m_value92 = 0;
    std::int32_t m_value93 = 0;
    PvString m_text304;
    PvTimeStamp m_timeStamp;
    PvDataMap m_customDataMap;
    PvArray<PvDbObjectId> m_pointerIds;
    PvDbObjectId m_ownedId;
};

using PvDbDataLinkPtr = PvSmartPtr<PvDbDataLink>;
