/// The light of a scene: a distant, point, spot or photometric web light placed in model space.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/entities/lights/PvDbPhotometricWeb.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/gi/traits/PvGiLightTraits.h"

#include <array>
#include <cstdint>
#include <numbers>

class PvGiGeometry;
class PvGiContextualColors;

/// Gives its traits to the graphics system's light nodes, and shows itself as a glyph of a fixed size in pixels: in
/// a screen view as its glyph display and LIGHTGLYPHDISPLAY say, in a plot only when it is plottable. Files keep its
/// photometric values in an xrecord of its extension dictionary, which loading takes into the light and saving
/// writes anew; in-memory filers (copies, undo) carry them in the light's own data.
class PvDbLight : public PvDbEntity
{
    PV_DECLARE_CLASS(PvDbLight, PvDbEntity);

public:
    /// The numbers are those in drawing files, and the light's drawable type.
    enum class Type : std::int32_t {
        Distant = 1,
        Point = 2,
        Spot = 3,
        Web = 10,
    };
    /// How `physicalIntensity` is given.
    enum class IntensityMethod : std::int32_t {
        Candela = 0,     ///< Intensity.
        Lumen = 1,       ///< Flux.
        Illuminance = 2, ///< Lux at `illuminanceDistance`.
    };
    enum class LampColorType : std::int32_t {
        Temperature = 0,
        Preset = 1,
        // Any other number: the custom colour.
    };
    enum class GlyphDisplay : std::int32_t {
        FollowDrawing = 0, ///< As LIGHTGLYPHDISPLAY says.
        Always = 1,
        OnlyInPlots = 2,
    };
    /// The preset whose colour is the custom one.
    static constexpr std::int32_t kCustomPreset = 14;
    static constexpr PvStringView kPhotometricRecord = u"ADSK_XREC_PHOTOMETRICLIGHTINFO";

    PvDbLight();

    PvString name() const { return checked(m_name); }
    void setName(PvStringView name);
    Type lightType() const { return checked(m_type); }
    void setLightType(Type type);
    bool isOn() const { return checked(m_isOn); }
    void setOn(bool on);
    /// Whether the glyph shows in plots.
    bool isPlottable() const { return checked(m_isPlottable); }
    void setPlottable(bool plottable);
    const PvCmColor& lightColor() const { return checked(m_color); }
    void setLightColor(const PvCmColor& color);
    double intensity() const { return checked(m_intensity); }
    void setIntensity(double intensity);
    PvGePoint3d position() const { return checked(m_position); }
    void setPosition(const PvGePoint3d& position);
    PvGePoint3d targetLocation() const { return checked(m_target); }
    void setTargetLocation(const PvGePoint3d& target);
    const PvGiAttenuationSettings& attenuation() const { return checked(m_attenuation); }
    void setAttenuation(const PvGiAttenuationSettings& attenuation);
    /// Full cone angles, radians.
    double hotspotAngle() const { return checked(m_hotspot); }
    double falloffAngle() const { return checked(m_falloff); }
    void setHotspotAndFalloff(double hotspot, double falloff);
    const PvGiShadowSettings& shadow() const { return checked(m_shadow); }
    void setShadow(const PvGiShadowSettings& shadow);

    // Photometric values
    bool hasPhotometricData() const { return checked(m_hasPhotometricData); }
    IntensityMethod physicalIntensityMethod() const { return checked(m_intensityMethod); }
    double physicalIntensity() const { return checked(m_physicalIntensity); }
    double illuminanceDistance() const { return checked(m_illuminanceDistance); }
    void setPhysicalIntensity(IntensityMethod method, double value, double illuminanceDistance = 1.0);
    LampColorType lampColorType() const { return checked(m_lampColorType); }
    double lampColorTemperature() const { return checked(m_lampColorTemperature); }
    std::int32_t lampColorPreset() const { return checked(m_lampColorPreset); }
    void setLampColor(LampColorType type, double kelvin, std::int32_t preset);
    /// The colour of preset 14; no file keeps it.
    void setCustomLampColor(const PvGiRealRgb& color);
    const PvString& webFile() const { return checked(m_webFile); }
    void setWebFile(PvStringView file);
    /// Degrees about the glyph's X, Y and Z axes.
    const std::array<double, 3>& webRotation() const { return checked(m_webRotation); }
    void setWebRotation(const std::array<double, 3>& degrees);
    bool hasTarget() const { return checked(m_hasTarget); }
    void setHasTarget(bool has);
    GlyphDisplay glyphDisplay() const { return checked(m_glyphDisplay); }
    void setGlyphDisplay(GlyphDisplay display);

    /// The photometric intensity in candela, whatever the method.
    double candelaIntensity() const;
    /// The lamp's colour, by its type.
    PvGiRealRgb lampColorRgb() const;
    /// Drawn in its highlighted form: with its target line, its cones and the circles of its limits.
    bool isHighlighted() const { return checked(m_isHighlighted); }
    /// Whether the highlighted glyph differs from the plain one, under the drawing's LIGHTINGUNITS.
    bool highlightChangesGlyph(int lightingUnits) const;

    /// The web data, read from the web file the first time that a light of a database asks; null when there is
    /// none (no file name, a file that cannot be found or read).
    const PvDbPhotometricWeb* webData() const;

    PvGiDrawableType drawableType() const override { return static_cast<PvGiDrawableType>(lightType()); }

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override;
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    void doViewportDraw(PvGiViewportDraw& draw) const override;
    std::optional<PvGeExtents3d> doGetGeomExtents() const override;
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;
    /// The glyph takes the new state when that changes what it shows, and draws again.
    void doHighlight(bool on, const PvDbFullSubentPath& path) override;
    PvResult doErase(bool erasing) override;
    void doComposeForLoad(const PvDbConversion& from) override;
    void doDecomposeForSave(const PvDbConversion& to) override;

private:
    enum class WebState : std::int8_t { NotTried = -1, None = 0, Loaded = 1 };

    void readPhotometricDwg(PvDbDwgFiler& filer);
    void writePhotometricDwg(PvDbDwgFiler& filer) const;
    void readPhotometricDxf(PvDbDxfFiler& filer);
    void writePhotometricDxf(PvDbDxfFiler& filer) const;
    void takePhotometricRecord();
    void writePhotometricRecord();
    /// The cosine and sine of the aim's angle seen from above.
    void updateAim();
    /// The cone angle of the flux conversion.
    double fluxConeAngle() const;
    /// The light's position alone, as a point of no width, for the extents; answers true.
    bool drawPosition(PvGiWorldDraw& draw) const;
    void drawGlyph(PvGiViewportDraw& draw, double pixel) const;
    void drawPointGlyph(PvGiGeometry& geometry, double size, const PvGeVector3d& viewDirection) const;
    void drawWebGlyph(PvGiGeometry& geometry, double size) const;
    void drawSpotGlyph(PvGiViewportDraw& draw, double size, bool isGeneric) const;
    /// The target line and limit circles of a highlighted point or web light, in world coordinates.
    void drawPointHighlight(PvGiViewportDraw& draw, bool isGeneric) const;
    /// The cones and limit caps of a highlighted spot light, in its own frame.
    void drawSpotHighlight(PvGiViewportDraw& draw, double length, const PvGeMatrix3d& facing, bool isGeneric) const;
    void drawLightShape(PvGiViewportDraw& draw, const PvGiContextualColors* colors) const;

    PvString m_name;
    Type m_type = Type::Spot;
    std::int32_t m_classVersion = 1;
    bool m_isOn = true;
    bool m_isPlottable = false;
    PvCmColor m_color;
    double m_intensity = 1.0;
    PvGePoint3d m_position;
    PvGePoint3d m_target{1, 1, 1};
    PvGiAttenuationSettings m_attenuation;
    double m_hotspot = std::numbers::pi / 4;
    double m_falloff = 5 * std::numbers::pi / 18;
    PvGiShadowSettings m_shadow;

    bool m_hasPhotometricData = false;
    IntensityMethod m_intensityMethod = IntensityMethod::Candela;
    double m_physicalIntensity = 1500.0;
    double m_illuminanceDistance = 1.0;
    LampColorType m_lampColorType = LampColorType::Preset;
    double m_lampColorTemperature = 3600.0;
    std::int32_t m_lampColorPreset = 0;
    PvGiRealRgb m_customLampColor;
    PvString m_webFile;
    std::array<double, 3> m_webRotation{};
    bool m_hasTarget = false;
    GlyphDisplay m_glyphDisplay = GlyphDisplay::FollowDrawing;
    // Filed and kept, with no other use.
    double m_photometricValue49 = 0.0;
    double m_photometricAngle50 = 0.0;
    double m_photometricAngle51 = 0.0;
    double m_photometricAngle55 = 0.0;
    double m_aimCosine = 1.0;
    double m_aimSine = 0.0;

    bool m_isHighlighted = false;
    mutable WebState m_webState = WebState::NotTried;
    mutable PvDbPhotometricWeb m_web;
};

/// The colour of a colour temperature, clamped to 1000 to 20000 kelvin.
PvGiRealRgb pvLampColorOfTemperature(double kelvin);
/// The colour of a lamp preset, 0 to 13; black for a number outside the table.
PvGiRealRgb pvLampColorOfPreset(std::int32_t preset);
