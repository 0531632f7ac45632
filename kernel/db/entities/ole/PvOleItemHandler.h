/// What keeps the embedded item of an OLE frame, and paints it. No application here can serve OLE items, so the one
/// handler keeps the item's stored bytes as they are and paints nothing.
#pragma once

#include "kernel/gi/PvGiSelfGdiDrawable.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvRxObject.h"
#include "kernel/runtime/PvString.h"

class PvStreamBuf;

class PvOleItemHandler : public PvGiSelfGdiDrawable
{
    PV_DECLARE_CLASS(PvOleItemHandler, PvGiSelfGdiDrawable);

    /// The handler that this system has.
    static PvSmartPtr<PvOleItemHandler> create();

    /// Reading stops with the stream's error where the stream ends, leaving what was read.
    virtual void load(PvStreamBuf& stream) = 0;
    virtual void save(PvStreamBuf& stream) const = 0;
    virtual std::size_t dataSize() const = 0;
    virtual void writeData(PvStreamBuf& stream) const = 0;
    virtual void readData(std::size_t size, PvStreamBuf& stream) = 0;
    /// 0: the frame's own record of the type holds.
    virtual int itemType() const { return 0; }
    virtual std::uint32_t fifthValue() const = 0;
    virtual void setFifthValue(std::uint32_t value) = 0;
    virtual PvString itemText1() const { return {}; }
    virtual PvString itemText2() const { return {}; }
    /// Empty: the frame's own text holds.
    virtual PvString itemTypeText() const { return {}; }
};

/// Keeps the item's header and data unread, so that a frame loses nothing of its item.
class PvOleItemSimplestHandler final : public PvOleItemHandler
{
public:
    /// The header as the item's stream has it, little-endian: four 32-bit values with a 16-bit one before the last.
    /// Only the frame knows what they mean.
    struct Header {
        std::uint32_t first = 0x100;
        /// The frame numbers its items from a counter of the drawing.
        std::uint32_t itemNumber = 1;
        std::uint32_t third = 1;
        std::uint16_t fourth = 0;
        std::uint32_t fifth = 4;
    };
    /// The header and the size of the data that follow it.
    static constexpr std::size_t kFiledHeaderSize = 4 + 4 + 4 + 2 + 4 + 4;

    void draw(PvGiCommonDraw&, PvPlatformCanvas&, const PvGiCanvasRect&) const override {}
    void load(PvStreamBuf& stream) override;
    void save(PvStreamBuf& stream) const override;
    std::size_t dataSize() const override { return m_data.size(); }
    void writeData(PvStreamBuf& stream) const override;
    void readData(std::size_t size, PvStreamBuf& stream) override;
    std::uint32_t fifthValue() const override { return m_header.fifth; }
    void setFifthValue(std::uint32_t value) override { m_header.fifth = value; }

    const Header& header() const { return m_header; }
    void setItemNumber(std::uint32_t number) { m_header.itemNumber = number; }

private:
    Header m_header;
    PvBinaryData m_data;
};
