/// A drawing's rendering setup: render presets, the render environment, the output settings of rendering and the
/// records of finished renderings.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/runtime/PvCmEntityColor.h"
#include "kernel/runtime/PvTimeStamp.h"

#include <array>
#include <cstdint>

class PvResBuf;

/// A named render preset. Its fields are filed in one order in DWG and DXF; DXF groups out of that order end the
/// read, with a warning, keeping the fields read before.
class PvDbRenderSettings : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbRenderSettings, PvDbObject);

public:
    struct Fields {
        std::int32_t classVersion = 2;
        PvString name;
        bool materialsEnabled = true;
        bool textureSampling = true;
        bool backFacesEnabled = true;
        bool shadowsEnabled = true;
        PvString previewImageFileName;
        PvString description;
        std::int32_t displayIndex = 0;
    };

    const Fields& settings() const { return checked(m_fields); }
    void setSettings(const Fields& fields);
    /// Kept in memory only: a view then draws a diagnostic background.
    bool diagnosticBackgroundEnabled() const { return checked(m_diagnosticBackground); }
    void setDiagnosticBackgroundEnabled(bool enabled);

    /// Every field but the class version, exactly.
    bool equals(const PvDbRenderSettings& other) const;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override;
    /// As scales: R12 files have none; R13 and R14 files keep them as proxies, only in DXF while SAVEROUNDTRIP is on.
    void doDecomposeForSave(const PvDbConversion& to) override;
    Replacement replacementForSave(const PvDbConversion& to) override;

private:
    Fields m_fields;
    bool m_diagnosticBackground = false;
};

/// A render preset with the settings of a ray-tracing renderer.
class PvDbMentalRayRenderSettings : public PvDbRenderSettings
{
    PV_DECLARE_CLASS(PvDbMentalRayRenderSettings, PvDbRenderSettings);

public:
    struct Fields {
        std::int32_t classVersion = 2;
        std::int32_t samplingMin = -1;
        std::int32_t samplingMax = 0;
        std::int16_t samplingFilterType = 0;
        double filterWidth = 1.0;
        double filterHeight = 1.0;
        std::array<float, 4> contrastColor{0.1f, 0.1f, 0.1f, 0.1f}; ///< Red, green, blue and alpha.
        std::int16_t shadowMode = 0;
        bool shadowMapsEnabled = true;
        bool rayTracingEnabled = true;
        std::array<std::int32_t, 3> traceDepth{2, 2, 4}; ///< Reflection, refraction and the total.
        bool globalIllumination = false;
        std::int32_t giSampleCount = 500;
        bool giSampleRadiusEnabled = false;
        double giSampleRadius = 1.0;
        std::int32_t photonsPerLight = 10000;
        std::array<std::int32_t, 3> photonDepth{5, 5, 5};
        bool finalGathering = false;
        std::int32_t fgRayCount = 1000;
        std::array<bool, 3> fgRadiusFlags{}; ///< Minimum, maximum, in pixels.
        double fgSampleRadiusMin = 1.0;
        double fgSampleRadiusMax = 1.0;
        double luminanceScale = 1500.0;
        std::int16_t diagnosticMode = 0;
        std::int16_t diagnosticGridMode = 0;
        float diagnosticGridSize = 10.0f;
        std::int16_t diagnosticPhotonMode = 0;
        std::int16_t diagnosticBspMode = 0;
        bool exportMIEnabled = false;
        PvString exportMIFileName;
        std::int32_t tileSize = 32;
        std::int16_t tileOrder = 0;
        std::int32_t memoryLimit = 1048;
        bool diagnosticSamplesMode = false;
        float energyMultiplier = 1.0f;
    };
    static constexpr PvStringView kRecordKey = u"ADSK_XREC_MENTALRAYSETTINGSINFO";

    const Fields& rayTracing() const { return checked(m_fields); }
    void setRayTracing(const Fields& fields);

    /// The render settings' fields, then every one of its own but the class version, then the values of the
    /// extension dictionary's record.
    bool equals(const PvDbMentalRayRenderSettings& other) const;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override;

private:
    Fields m_fields;
};

/// Fog, and the image that surrounds the scene.
class PvDbRenderEnvironment : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbRenderEnvironment, PvDbObject);

public:
    struct Fields {
        std::int32_t classVersion = 1;
        bool fogEnabled = false;
        bool fogBackgroundEnabled = false;
        PvCmEntityColor fogColor{128, 128, 128};
        double fogDensityNear = 0.0;
        double fogDensityFar = 100.0;
        double distanceNear = 0.0;
        double distanceFar = 100.0;
        bool environmentImageEnabled = false;
        PvString environmentImageFileName;
    };

    const Fields& environment() const { return checked(m_fields); }
    void setEnvironment(const Fields& fields);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override;

private:
    Fields m_fields;
};

/// How renderings are made and where they go.
class PvDbRenderGlobal : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbRenderGlobal, PvDbObject);

public:
    struct Fields {
        std::int32_t classVersion = 2;
        std::int32_t procedure = 0;
        std::int32_t destination = 0;
        bool saveEnabled = false;
        PvString saveFileName;
        std::int32_t imageWidth = 640;
        std::int32_t imageHeight = 480;
        bool presetsFirst = true;
        bool highInfoLevel = true;
    };
    static constexpr PvStringView kRecordKey = u"ADSK_XREC_RENDERGLOBALINFO";

    const Fields& output() const { return checked(m_fields); }
    void setOutput(const Fields& fields);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    Fields m_fields;
};

/// The record of one finished rendering.
class PvDbRenderEntry : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbRenderEntry, PvDbObject);

public:
    struct Fields {
        std::int32_t classVersion = 2;
        PvString imageFileName;
        PvString presetName;
        PvString viewName;
        std::int32_t dimensionX = 700;
        std::int32_t dimensionY = 400;
        PvTimeStamp startTime;
        PvTimeStamp endTime;
        float renderTime = 0.0f;
        std::int32_t memoryAmount = 0;
        std::int32_t materialCount = 0;
        std::int32_t lightCount = 0;
        std::int32_t triangleCount = 0;
        std::int32_t displayIndex = 0;
    };

    const Fields& entry() const { return checked(m_fields); }
    void setEntry(const Fields& fields);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    Fields m_fields;
};

/// The 16-bit values that a settings object keeps in an xrecord of its own extension dictionary: the first item of
/// the code, else the default.
struct PvDbRenderSettingsXdicHelper {
    PvStringView key;

    std::int16_t value(const PvDbObject& owner, int code, std::int16_t defaultValue) const;
};

/// The entries of the named objects dictionary that hold the active objects; with `create`, one that is missing is
/// made. The null id without a database, or for a missing entry without `create`.
PvDbObjectId pvDbRenderGlobalId(PvDbDatabase* database, bool create);
PvDbObjectId pvDbRenderEnvironmentId(PvDbDatabase* database, bool create);
PvDbObjectId pvDbActiveRenderSettingsId(PvDbDatabase* database, bool create);
PvSmartPtr<PvDbRenderGlobal> pvDbRenderGlobal(PvDbDatabase* database, PvDbOpenMode mode, bool create);
