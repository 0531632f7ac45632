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

/// A kind of background whose fields are those of its traits, which it hands them whole.
template <class Data>
class PvDbBackgroundOf : public PvDbBackground
{
public:
    const Data& background() const { return checked(m_data); }
    void setBackground(const Data& data)
    {
        checkWriteAccess();
        m_data = data;
    }

    PvGiDrawableType drawableType() const override
    {
        checkReadAccess();
        return Data::kType;
    }

protected:
    /// Traits of another kind get nothing.
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override
    {
        checkReadAccess();
        const PvGiAttributes flags = PvDbObject::doSetAttributes(traits);
        if (auto* background = dynamic_cast<PvGiBackgroundTraits<Data>*>(traits))
            background->data = m_data;
        return flags;
    }

    Data m_data;
};

/// Colours are words of a colour method and value; every one starts as black given as RGB.
class PvDbSolidBackground : public PvDbBackgroundOf<PvGiSolidBackgroundTraitsData>
{
    PV_DECLARE_CLASS(PvDbSolidBackground, PvDbBackground);

public:
    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
};

class PvDbGradientBackground : public PvDbBackgroundOf<PvGiGradientBackgroundTraitsData>
{
    PV_DECLARE_CLASS(PvDbGradientBackground, PvDbBackground);

public:
    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
};

class PvDbImageBackground : public PvDbBackgroundOf<PvGiImageBackgroundTraitsData>
{
    PV_DECLARE_CLASS(PvDbImageBackground, PvDbBackground);

public:
    /// Scales 1, offsets 0.
    PvDbImageBackground();

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
};

/// Six colours, which only a renderer shows.
class PvDbGroundPlaneBackground : public PvDbBackgroundOf<PvGiGroundPlaneBackgroundTraitsData>
{
    PV_DECLARE_CLASS(PvDbGroundPlaneBackground, PvDbBackground);

public:
    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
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
