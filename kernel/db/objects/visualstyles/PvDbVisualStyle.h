/// A named visual style of a drawing: how views that name it draw faces, edges and the scene.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/gi/traits/PvGiVisualStyle.h"

/// Held in the visual style dictionary under its name; viewports, views and plot settings refer to it by id. Every
/// drawing holds the built-in styles, whose values are the configurations of their types.
class PvDbVisualStyle : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbVisualStyle, PvDbObject);

    PvDbVisualStyle() = default;
    /// With the properties, their operations and the type of `style`.
    explicit PvDbVisualStyle(const PvGiVisualStyle& style) : m_style(style) {}

    const PvString& description() const { return checked(m_description); }
    void setDescription(const PvString& text);
    std::int32_t type() const { return checked(m_style).type(); }
    /// Applies the configuration of the type.
    void setType(std::int32_t type);
    bool isInternalUseOnly() const { return checked(m_isInternalUseOnly); }
    void setInternalUseOnly(bool internal);

    const PvGiVisualStyle& style() const { return checked(m_style); }
    const PvGiVisualStyle::FaceStyle& faceStyle() const { return style().faceStyle(); }
    const PvGiVisualStyle::EdgeStyle& edgeStyle() const { return style().edgeStyle(); }
    const PvGiVisualStyle::DisplayStyle& displayStyle() const { return style().displayStyle(); }
    void setFaceStyle(const PvGiVisualStyle::FaceStyle& face);
    void setEdgeStyle(const PvGiVisualStyle::EdgeStyle& edge);
    void setDisplayStyle(const PvGiVisualStyle::DisplayStyle& display);
    /// The values of properties that the face, edge and display styles do not reach.
    bool setProperty(int index, const PvGiVariant& value, std::int32_t operation = PvGiVisualStyle::kSet);
    /// A colour with its names, which the files keep.
    bool setPropertyColor(int index, const PvCmColorBase& color, std::int32_t operation = PvGiVisualStyle::kSet);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    /// Hands the style to the graphics system.
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override;
    /// Takes back the properties that a file of an older version kept in the round-trip record.
    void doComposeForLoad(const PvDbConversion& from) override;
    /// Marks the style for older versions, and keeps the properties that they cannot hold in the round-trip record.
    /// R14 and older lose it, unless the host keeps round-trip data: then they keep it as a proxy.
    void doDecomposeForSave(const PvDbConversion& to) override;
    Replacement replacementForSave(const PvDbConversion& to) override;

private:
    void readPre2010Dwg(PvDbDwgFiler& filer);
    void writePre2010Dwg(PvDbDwgFiler& filer) const;
    void readPropertiesDwg(PvDbDwgFiler& filer, int first, int last);
    void writePropertiesDwg(PvDbDwgFiler& filer, int first, int last) const;
    void readPropertyList(PvDbDxfFiler& filer);
    void takeRoundTripRecord();
    void writeRoundTripRecord(DwgVersion version);
    bool takeRoundTripValue(int index, PvStringView rest, const PvResBuf& value);

    PvGiVisualStyle m_style;
    PvString m_description;
    bool m_isInternalUseOnly = false;
    /// A value that only the 2007 forms carry; kept to be written back.
    double m_real2007 = 0.0;
    std::int16_t m_propertySetVersion = 0;
};

using PvDbVisualStylePtr = PvSmartPtr<PvDbVisualStyle>;

/// The type of the built-in style of this name, in any letter case; none for another name.
std::optional<std::int32_t> pvVsBuiltInType(PvStringView name);
/// Makes sure that the dictionary "ACAD_VISUALSTYLE" exists and holds every built-in style.
void pvDbEnsureBuiltInVisualStyles(PvDbDatabase& database);
