/// What a view shows behind the drawing: a solid colour, a gradient, an image, a ground plane or a sky lit by a sun.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/gi/traits/PvGiBackgroundTraits.h"

/// Viewports and view records keep the id of their background; the graphics system opens it as a drawable and lets
/// it fill the traits of its kind. Each kind files a class version 1 in DWG, and its fields in one order: DXF groups
/// out of that order end the read with a warning, keeping what came before; data that is not the class's stays a
/// proxy of itself.
class PvDbBackground : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbBackground, PvDbObject);

public:
    PvGiDrawable* drawable() override { return this; }

protected:
    PvDbBackground() = default;

    /// The class version of DWG data, and MakeMeProxy for one this system does not know.
    static void readDwgVersion(PvDbDwgFiler& filer);
    static void writeDwgVersion(PvDbDwgFiler& filer);
    /// Enters the class's own subclass, or throws MakeMeProxy.
    void enterDxfSubclass(PvDbDxfFiler& filer) const;
};

/// Colours are words of a colour method and value; every one starts as black given as RGB.
class PvDbSolidBackground : public PvDbBackground
{
    PV_DECLARE_CLASS(PvDbSolidBackground, PvDbBackground);

public:
    const PvGiSolidBackgroundTraitsData& background() const { return checked(m_data); }
    void setBackground(const PvGiSolidBackgroundTraitsData& data);

    PvGiDrawableType drawableType() const override;
    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override;

private:
    PvGiSolidBackgroundTraitsData m_data;
};

class PvDbGradientBackground : public PvDbBackground
{
    PV_DECLARE_CLASS(PvDbGradientBackground, PvDbBackground);

public:
    const PvGiGradientBackgroundTraitsData& background() const { return checked(m_data); }
    void setBackground(const PvGiGradientBackgroundTraitsData& data);

    PvGiDrawableType drawableType() const override;
    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override;

private:
    PvGiGradientBackgroundTraitsData m_data;
};

class PvDbImageBackground : public PvDbBackground
{
    PV_DECLARE_CLASS(PvDbImageBackground, PvDbBackground);

public:
    PvDbImageBackground();

    const PvGiImageBackgroundTraitsData& background() const { return checked(m_data); }
    void setBackground(const PvGiImageBackgroundTraitsData& data);

    PvGiDrawableType drawableType() const override;
    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override;

private:
    PvGiImageBackgroundTraitsData m_data;
};

/// Six colours, which only a renderer shows.
class PvDbGroundPlaneBackground : public PvDbBackground
{
    PV_DECLARE_CLASS(PvDbGroundPlaneBackground, PvDbBackground);

public:
    const PvGiGroundPlaneBackgroundTraitsData& background() const { return checked(m_data); }
    void setBackground(const PvGiGroundPlaneBackgroundTraitsData& data);

    PvGiDrawableType drawableType() const override;
    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override;

private:
    PvGiGroundPlaneBackgroundTraitsData m_data;
};

/// The sky of a sun, which only a renderer shows. One without a sun is damage that an audit removes.
class PvDbSkyBackground : public PvDbBackground
{
    PV_DECLARE_CLASS(PvDbSkyBackground, PvDbBackground);

public:
    PvDbObjectId sunId() const { return checked(m_sunId); }
    void setSunId(PvDbObjectId id);

    PvGiDrawableType drawableType() const override;
    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override;
    void doAudit(PvDbAuditInfo& info) override;

private:
    PvDbObjectId m_sunId;
};
