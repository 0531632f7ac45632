/// The entities that hold an item of another application, embedded or linked.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"

class PvDbFrame : public PvDbEntity
{
    PV_DECLARE_CLASS(PvDbFrame, PvDbEntity);

protected:
    PvDbFrame() = default;
};

/// An item of the first OLE version, which is kept but has no place in the picture.
class PvDbOleFrame : public PvDbFrame
{
    PV_DECLARE_CLASS(PvDbOleFrame, PvDbFrame);

    /// The bytes as files have them.
    std::span<const std::uint8_t> data() const { return checked(m_data); }

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    static void readDataChunk(PvDbDxfFiler& filer, PvBinaryData& data);
    void writeDataGroups(PvDbDxfFiler& filer) const;

    PvBinaryData m_data;
    std::int16_t m_oleVersion = 1;
    /// 0 in model space, 1 in paper space.
    std::int16_t m_tileMode = 0;
};
