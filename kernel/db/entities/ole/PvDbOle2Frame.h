/// An OLE item in a rectangle of the drawing.
#pragma once

#include "kernel/db/entities/ole/PvDbOleFrame.h"
#include "kernel/db/entities/ole/PvOleItemHandler.h"

/// The item is kept, and only its frame is drawn: no application is there to render it.
class PvDbOle2Frame : public PvDbOleFrame
{
    PV_DECLARE_CLASS(PvDbOle2Frame, PvDbOleFrame);

    enum class ItemType : std::int16_t { Unknown = 0, Link = 1, Embedded = 2, Static = 3 };

    /// In world coordinates.
    struct Position {
        PvGePoint3d upperLeft, upperRight, lowerLeft, lowerRight;
    };

    PvDbOle2Frame();

    /// The item's data hold the corners; DXF files give two more besides.
    Position position() const;
    void setPosition(const Position& position);
    ItemType itemType() const { return checked(m_itemType); }
    const PvString& itemTypeText() const { return checked(m_itemTypeText); }
    /// The item as its handler reads it from the bytes after the corners and the frame's own; null when the data
    /// hold no item whole. Made when first asked for, since only writers and tools ask.
    PvSmartPtr<PvOleItemHandler> itemHandler() const;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    std::optional<PvGeExtents3d> doGetGeomExtents() const override;
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;

private:
    mutable PvSmartPtr<PvOleItemHandler> m_handler;
    PvGePoint3d m_upperLeft;
    PvGePoint3d m_lowerRight;
    ItemType m_itemType = ItemType::Embedded;
    PvString m_itemTypeText;
    std::uint8_t m_outputQuality = 0;
};
