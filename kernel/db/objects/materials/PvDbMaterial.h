/// How the surfaces of entities look in a view drawn with materials: colours, six texture channels and the scalar
/// properties that renderers read.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/filers/PvDbFiler.h"
#include "kernel/gi/traits/PvGiMaterialTraits.h"

#include <array>

/// Held in the material dictionary under its name. Every drawing has "ByLayer", "ByBlock" and "Global".
///
/// Each channel has two maps: the live one, which the operations and the traits use, and the filed one, which the
/// DWG and DXF forms carry. Textures that an older file version keeps outside the object's own data travel in
/// records of its extension dictionary, and the live maps are rebuilt from both after a load.
class PvDbMaterial : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbMaterial, PvDbObject);

    /// The texture channels, in the order in which files hold them.
    enum class Channel : int { Diffuse, Specular, Reflection, Opacity, Bump, Refraction };
    static constexpr int kChannelCount = 6;

    static constexpr PvStringView kByLayerName = u"ByLayer";
    static constexpr PvStringView kByBlockName = u"ByBlock";
    static constexpr PvStringView kGlobalName = u"Global";

    PvDbMaterial();

    /// Renames the entry of the owner dictionary too; InvalidKey when it refuses, and the name stays stored.
    PvResult setName(const PvString& name);
    /// The key under which the owner dictionary holds the material, or the stored name without such an owner.
    PvString name() const;
    void setDescription(const PvString& text);
    const PvString& description() const { return checked(m_description); }

    void setAmbient(const PvGiMaterialColor& color);
    const PvGiMaterialColor& ambient() const { return checked(m_ambient); }
    void setDiffuse(const PvGiMaterialColor& color, const PvGiMaterialMap& map);
    void diffuse(PvGiMaterialColor& color, PvGiMaterialMap& map) const;
    void setSpecular(const PvGiMaterialColor& color, const PvGiMaterialMap& map, double glossFactor);
    void specular(PvGiMaterialColor& color, PvGiMaterialMap& map, double& glossFactor) const;
    void setReflection(const PvGiMaterialMap& map) { setMap(Channel::Reflection, map); }
    void reflection(PvGiMaterialMap& map) const { map = liveMap(Channel::Reflection); }
    void setOpacity(double opacity, const PvGiMaterialMap& map);
    void opacity(double& opacity, PvGiMaterialMap& map) const;
    void setBump(const PvGiMaterialMap& map) { setMap(Channel::Bump, map); }
    void bump(PvGiMaterialMap& map) const { map = liveMap(Channel::Bump); }
    void setRefraction(double refractionIndex, const PvGiMaterialMap& map);
    void refraction(double& refractionIndex, PvGiMaterialMap& map) const;
    /// The live map of a channel.
    const PvGiMaterialMap& liveMap(Channel channel) const;

    double translucence() const { return checked(m_translucence); }
    void setTranslucence(double value);
    double selfIllumination() const { return checked(m_selfIllumination); }
    void setSelfIllumination(double value);
    double reflectivity() const { return checked(m_reflectivity); }
    void setReflectivity(double value);
    std::int32_t mode() const { return checked(m_mode); }
    void setMode(std::int32_t value);
    std::int32_t channelFlags() const { return checked(m_channelFlags); }
    void setChannelFlags(std::int32_t flags);
    std::int32_t illuminationModel() const { return checked(m_illuminationModel); }
    void setIlluminationModel(std::int32_t model);
    double glossFactor() const { return checked(m_glossFactor); }
    void setGlossFactor(double value);

    /// The advanced properties. Setting any of them marks the material as one that has them.
    struct Advanced {
        double colorBleedScale = 100.0;
        double indirectBumpScale = 100.0;
        double reflectanceScale = 100.0;
        double transmittanceScale = 100.0;
        bool twoSided = true;
        std::int32_t luminanceMode = 0;
        double luminance = 0.0;
        bool anonymous = false;
        std::int32_t globalIllumination = 3;
        std::int32_t finalGather = 3;

        bool operator==(const Advanced&) const = default;
    };
    double colorBleedScale() const { return checked(m_advanced).colorBleedScale; }
    void setColorBleedScale(double value) { setAdvanced(&Advanced::colorBleedScale, value); }
    double indirectBumpScale() const { return checked(m_advanced).indirectBumpScale; }
    void setIndirectBumpScale(double value) { setAdvanced(&Advanced::indirectBumpScale, value); }
    double reflectanceScale() const { return checked(m_advanced).reflectanceScale; }
    void setReflectanceScale(double value) { setAdvanced(&Advanced::reflectanceScale, value); }
    double transmittanceScale() const { return checked(m_advanced).transmittanceScale; }
    void setTransmittanceScale(double value) { setAdvanced(&Advanced::transmittanceScale, value); }
    bool isTwoSided() const { return checked(m_advanced).twoSided; }
    void setTwoSided(bool value) { setAdvanced(&Advanced::twoSided, value); }
    std::int32_t luminanceMode() const { return checked(m_advanced).luminanceMode; }
    void setLuminanceMode(std::int32_t value) { setAdvanced(&Advanced::luminanceMode, value); }
    double luminance() const { return checked(m_advanced).luminance; }
    void setLuminance(double value) { setAdvanced(&Advanced::luminance, value); }
    bool isAnonymous() const { return checked(m_advanced).anonymous; }
    void setAnonymous(bool value) { setAdvanced(&Advanced::anonymous, value); }
    std::int32_t globalIllumination() const { return checked(m_advanced).globalIllumination; }
    void setGlobalIllumination(std::int32_t value) { setAdvanced(&Advanced::globalIllumination, value); }
    std::int32_t finalGather() const { return checked(m_advanced).finalGather; }
    void setFinalGather(std::int32_t value) { setAdvanced(&Advanced::finalGather, value); }
    /// Whether an advanced property was ever set or read; nothing clears it.
    bool hasAdvancedProperties() const { return checked(m_hasAdvanced); }

    /// The normal map keeps its defaults: no file form carries it, so the setter only checks write access.
    void normalMap(PvGiMaterialMap& map, std::int32_t& method, double& strength) const;
    void setNormalMap(const PvGiMaterialMap& map, std::int32_t method, double strength);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override;
    /// The database's current material cannot be erased.
    PvResult doErase(bool erasing) override;
    /// Takes back what the records of the extension dictionary keep, and rebuilds the live maps.
    void doComposeForLoad(const PvDbConversion& from) override;
    /// Moves what the target version cannot hold into records of the extension dictionary.
    void doDecomposeForSave(const PvDbConversion& to) override;

private:
    void setMap(Channel channel, const PvGiMaterialMap& map);
    template <class Value>
    void setAdvanced(Value Advanced::*field, Value value)
    {
        checkWriteAccess();
        m_advanced.*field = value;
        m_hasAdvanced = true;
    }
    PvGiMaterialMap& filedMap(Channel channel) { return m_filedMaps[static_cast<std::size_t>(channel)]; }
    const PvGiMaterialMap& filedMap(Channel channel) const { return m_filedMaps[static_cast<std::size_t>(channel)]; }
    /// A file carries the filed maps; filers that move a whole object in memory carry the live ones.
    const std::array<PvGiMaterialMap, kChannelCount>& mapsToWrite(const PvDbFiler& filer) const
    {
        return filer.isFileFiler() ? m_filedMaps : m_liveMaps;
    }
    /// After a read by a filer that moves a whole object in memory, which fills the filed maps.
    void takeReadMaps(const PvDbFiler& filer)
    {
        if (!filer.isFileFiler())
            m_liveMaps = m_filedMaps;
    }
    void readMaterialDwg(PvDbDwgFiler& filer);
    void readMaterialDxfGroups(PvDbDxfFiler& filer);
    void readAdvancedDxf(PvDbDxfFiler& filer);
    void copyFiledToLiveMaps() { m_liveMaps = m_filedMaps; }
    void removeRecord(PvStringView name);
    void takeRoundTripRecord();
    bool readRoundTripSection(const PvResBuf* firstItem);
    void takeAdvancedRecord();
    void takeTilingRecord(Channel channel);
    void takeChannelRecord(Channel channel);
    bool takeChannelTexture(PvStringView name, PvGiMaterialMap& live);
    void decomposeChannel(Channel channel, DwgVersion version);
    void writeTilingRecord(Channel channel);
    void writeAdvancedRecord();
    void writeRoundTripRecord();
    void readChannelTextureDxf(PvDbDxfFiler& filer);

    PvString m_name;
    PvString m_description;
    PvGiMaterialColor m_ambient;
    PvGiMaterialColor m_diffuse;
    PvGiMaterialColor m_specular;
    double m_glossFactor = 0.5;
    double m_opacity = 1.0;
    double m_refractionIndex = 1.0;
    double m_translucence = 0.0;
    double m_selfIllumination = 0.0;
    double m_reflectivity = 0.0;
    std::int32_t m_mode = 0;
    std::int32_t m_channelFlags = 127;
    std::int32_t m_illuminationModel = 0;
    Advanced m_advanced;
    bool m_hasAdvanced = false;
    PvGiMaterialMap m_normalMap;
    std::int32_t m_normalMapMethod = 0;
    double m_normalMapStrength = 1.0;
    std::array<PvGiMaterialMap, kChannelCount> m_filedMaps;
    std::array<PvGiMaterialMap, kChannelCount> m_liveMaps;
};

using PvDbMaterialPtr = PvSmartPtr<PvDbMaterial>;

/// Adds the dictionary "ACAD_MATERIAL" and the three default materials, in the grey of a new drawing.
void pvDbCreateDefaultMaterials(PvDbDatabase& database);
/// Creates what is missing of the dictionary and the default materials, in the black of a new material.
void pvDbEnsureDefaultMaterials(PvDbDatabase& database);
