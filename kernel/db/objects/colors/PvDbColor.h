/// A colour of a colour book, with its names, as the drawing keeps it for the entities that use it.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/values/PvCmColor.h"

class PvDbColor : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbColor, PvDbObject);

    const PvCmColor& cmColor() const { return checked(m_color); }
    PvCmEntityColor entityColor() const { return cmColor().entityColor(); }
    void setColor(const PvCmColor& color);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    /// DWG files up to R2000 keep the colour in the extended data of "ACAD", ahead of the rest of its data.
    void doComposeForLoad(const PvDbConversion& from) override;
    void doDecomposeForSave(const PvDbConversion& to) override;

private:
    PvCmColor m_color;
};
