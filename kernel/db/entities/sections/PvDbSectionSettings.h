/// How the geometry that a section object generates is to look, for each section type and each kind of geometry.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/values/PvCmColor.h"

#include <map>

class PvDbSectionSettings : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbSectionSettings, PvDbObject);

    /// Section types. Files may carry others, which are kept as they are.
    static constexpr std::int32_t kLiveSection = 1;
    static constexpr std::int32_t k2dSection = 2;
    static constexpr std::int32_t k3dSection = 4;

    /// Kinds of generated geometry.
    static constexpr std::int32_t kIntersectionBoundary = 1;
    static constexpr std::int32_t kIntersectionFill = 2;
    static constexpr std::int32_t kBackground = 4;
    static constexpr std::int32_t kForeground = 8;
    static constexpr std::int32_t kTangencyLines = 16;

    /// The display properties of one kind of geometry.
    struct SectionGeometrySettings {
        /// The flags word: four switches; the last two are filed and copied, and nothing reads them.
        static constexpr std::int32_t kVisible = 0x1;
        static constexpr std::int32_t kHatchVisible = 0x2;
        static constexpr std::int32_t kThirdSwitch = 0x4;
        static constexpr std::int32_t kFourthSwitch = 0x8;
        static constexpr std::int32_t kAllFlags = 0xF;
        /// The pattern type whose empty pattern name means a solid fill.
        static constexpr std::int16_t kPredefinedPattern = 1;

        std::int32_t kind = kIntersectionBoundary;
        std::int32_t flags = kFourthSwitch;
        PvCmColor color;
        PvString layer = u"0";
        PvString linetype = u"Continuous";
        double linetypeScale = 1.0;
        PvString plotStyleName = u"ByColor";
        std::int32_t lineWeight = -1;
        std::int32_t faceTransparency = 0;
        std::int32_t edgeTransparency = 0;
        std::int32_t hatchPatternType = 0;
        PvString hatchPatternName;
        double hatchAngle = 0.0;
        double hatchScale = 1.0;
        double hatchSpacing = 1.0;

        void setFlag(std::int32_t flag, bool on) { flags = on ? flags | flag : flags & ~flag; }
        /// The leading section type is read and not kept: the caller files the record under its own.
        void readDwg(PvDbDwgFiler& filer);
        void writeDwg(PvDbDwgFiler& filer, std::int32_t sectionType) const;
        /// Up to and including the end marker (group 3), or to the end of the subclass.
        void readDxf(PvDbDxfFiler& filer);
        /// The groups between the section type and kind, which the type record writes, and the end marker.
        void writeDxf(PvDbDxfFiler& filer) const;

    private:
        void setPatternName(PvString name);
    };

    /// What one section type sections, where its geometry goes, and how each kind of geometry looks.
    struct SectionTypeSettings {
        static constexpr std::int32_t kDefaultGenerationFlags = 17;

        std::int32_t sectionType = k2dSection;
        std::int32_t generationFlags = kDefaultGenerationFlags;
        PvDbObjectIdArray sources;
        PvDbObjectId destinationBlock;
        PvString destinationFile;
        std::map<std::int32_t, SectionGeometrySettings> geometry;

        void readDwg(PvDbDwgFiler& filer);
        void writeDwg(PvDbDwgFiler& filer) const;
        /// The groups after the block's opening group 1, up to and including its end marker.
        void readDxf(PvDbDxfFiler& filer);
        void writeDxf(PvDbDxfFiler& filer) const;
    };

    /// Holds the built-in records of the live, 2D and 3D section types.
    PvDbSectionSettings();

    std::int32_t currentSectionType() const { return checked(m_currentSectionType); }
    /// Null when the type has no record.
    const SectionTypeSettings* typeSettings(std::int32_t sectionType) const;
    /// Fills the built-in values of that type, making its record first where it has none.
    void setTypeDefaults(std::int32_t sectionType);

    /// Each gives a property of a kind of geometry of a section type. A type or kind without a record first gets a
    /// new one, whose value is then the answer.
    PvCmColor geometryColor(std::int32_t sectionType, std::int32_t kind) const;
    double geometryLinetypeScale(std::int32_t sectionType, std::int32_t kind) const;
    PvString geometryPlotStyleName(std::int32_t sectionType, std::int32_t kind) const;
    PvString geometryLayer(std::int32_t sectionType, std::int32_t kind) const;
    PvString geometryLinetype(std::int32_t sectionType, std::int32_t kind) const;
    std::int32_t geometryLineWeight(std::int32_t sectionType, std::int32_t kind) const;
    std::int32_t geometryFaceTransparency(std::int32_t sectionType, std::int32_t kind) const;
    std::int32_t geometryEdgeTransparency(std::int32_t sectionType, std::int32_t kind) const;

    /// A file's records replace those of the same type and leave the others.
    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    SectionTypeSettings& typeRecord(std::int32_t sectionType) const;
    const SectionGeometrySettings& geometryRecord(std::int32_t sectionType, std::int32_t kind) const;

    std::int32_t m_currentSectionType = k2dSection;
    /// A query may add the record it asks for.
    mutable std::map<std::int32_t, SectionTypeSettings> m_types;
};
