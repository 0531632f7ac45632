/// The drawing-wide settings of how wipeouts and raster images show, kept in the named objects dictionary.
#pragma once

#include "kernel/db/PvDbObject.h"

/// Under "ACAD_WIPEOUT_VARS".
class PvDbWipeoutVariables : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbWipeoutVariables, PvDbObject);

    bool isFrameDisplayed() const { return checked(m_displayFrame) == kShown; }
    void setFrameDisplayed(bool shown);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    static constexpr std::int16_t kShown = 1;

    std::int16_t m_displayFrame = kShown;
};

/// Under "ACAD_IMAGE_VARS". The units are those in which images are inserted, numbered as in the image dialogs.
class PvDbRasterVariables : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbRasterVariables, PvDbObject);

    std::int16_t imageFrame() const { return checked(m_imageFrame); }
    /// Throws InvalidInput for -1.
    void setImageFrame(std::int16_t frame);
    std::int16_t imageQuality() const { return checked(m_imageQuality); }
    void setImageQuality(std::int16_t quality);
    std::int16_t units() const { return checked(m_units); }
    void setUnits(std::int16_t units);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    std::int32_t m_classVersion = 0;
    std::int16_t m_imageFrame = 1;
    std::int16_t m_imageQuality = 1;
    std::int16_t m_units = 0;
};

/// Null when the drawing has none, unless `mode` is Write: then one is made. Throws NotThatKindOfClass for an entry
/// of another class.
PvSmartPtr<PvDbWipeoutVariables> pvDbWipeoutVariables(PvDbDatabase& database, PvDbOpenMode mode);
/// Made, in the units of INSUNITS, when the drawing has none.
PvSmartPtr<PvDbRasterVariables> pvDbRasterVariables(PvDbDatabase& database, PvDbOpenMode mode);
/// Open for read; null when the drawing has none. Throws NotThatKindOfClass for an entry of another class.
PvSmartPtr<PvDbRasterVariables> pvDbFindRasterVariables(PvDbDatabase& database);
