/// Underlays: the content of a DWF sheet, a DGN model or a PDF page shown inside a drawing. A definition names the
/// document and the item in it; a reference places a definition with a transform, a clip and display settings.
/// The content itself is read and drawn by a host of its kind, which registers a PvDbUnderlayHostPE on a
/// definition class. Hosts come from the built-in module table only; without one an underlay shows nothing.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeScale3d.h"

#include <mutex>

class PvDbHostAppServices;
class PvDbUnderlayItem;
class PvGiCommonDraw;
class PvGiViewportDraw;
class PvGiWorldDraw;

/// One layer of an underlay item, and whether it shows.
struct PvDbUnderlayLayerRecord {
    enum State : std::int32_t { kOff = 0, kOn = 1 };

    PvString name;
    std::int32_t state = kOn;
};

/// What a reference asks of the item that draws its content.
struct PvDbUnderlayDrawParams {
    std::uint8_t contrast = 0;
    std::uint8_t fade = 0;
    bool monochrome = false;
    bool adjustColorForBackground = false;
    PvArray<PvDbUnderlayLayerRecord> layers;
};

/// A sheet, model or page of an underlay document, as its host reads it.
class PvDbUnderlayItem : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbUnderlayItem, PvRxObject);

    /// The box of the content, in the item's own units.
    virtual void getExtents(PvGePoint2d& min, PvGePoint2d& max) const = 0;
    /// With the reference's transform already pushed.
    virtual void worldDraw(PvGiWorldDraw& draw, const PvDbUnderlayDrawParams& params) const = 0;
    virtual void viewportDraw(PvGiViewportDraw& draw, const PvDbUnderlayDrawParams& params) const = 0;
    /// The snap points of the content near the pick point, in the world; `modelTransform` takes the item's units
    /// there. `snapMode` is numbered as point references number their object snaps.
    virtual PvResult getOsnapPoints(const PvGeMatrix3d& modelTransform, std::int32_t snapMode, PvGiMarker marker,
                                    const PvGePoint3d& pickPoint, const PvGePoint3d& lastPoint,
                                    const PvGeMatrix3d& viewTransform, const PvGeMatrix3d& worldToEye,
                                    PvArray<PvGePoint3d>& points, PvArray<std::int32_t>& geometryIds) const = 0;
    virtual std::int32_t layerCount() const = 0;
    /// Ok when the record was filled.
    virtual PvResult getLayer(std::int32_t index, PvDbUnderlayLayerRecord& layer) const = 0;

protected:
    PvDbUnderlayItem() = default;
};

class PvDbDgnUnderlayItem : public PvDbUnderlayItem
{
    PV_DECLARE_CLASS(PvDbDgnUnderlayItem, PvDbUnderlayItem);

protected:
    PvDbDgnUnderlayItem() = default;
};

/// An opened underlay document.
class PvDbUnderlayFile : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbUnderlayFile, PvRxObject);

    /// Null when the document has no item of that name.
    virtual PvSmartPtr<PvDbUnderlayItem> getItem(PvStringView name) const = 0;

protected:
    PvDbUnderlayFile() = default;
};

/// What a host of one kind of underlay registers on its definition class.
class PvDbUnderlayHostPE : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbUnderlayHostPE, PvRxObject);

    /// PasswordIsIncorrect when the document is protected by another password.
    virtual PvResult load(PvStringView path, PvStringView password, PvSmartPtr<PvDbUnderlayFile>& file) const = 0;

protected:
    PvDbUnderlayHostPE() = default;
};

/// One referenced item of one document. It loads on the first question whether it is loaded, once; a drawing may
/// ask it not to by the "NOLOAD" text of its "ACAD" extended data.
class PvDbUnderlayDefinition : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbUnderlayDefinition, PvDbObject);

    PvString sourceFileName() const { return checked(m_sourceFileName); }
    void setSourceFileName(PvStringView name);
    PvString itemName() const { return checked(m_itemName); }
    void setItemName(PvStringView name);

    /// Opens the document through the host of the definition's kind and takes its item. ProtocolExtensionObjectIsBad
    /// without a host, PasswordIsIncorrect when no password opens it, KeyNotFound when the
    /// document lacks the item; the host's own error otherwise, which marks the load as failed.
    PvResult load(PvStringView password);
    /// Tries the first load unless the drawing asked for none.
    bool isLoaded() const;
    /// Whether the host's last attempt to open the document failed.
    bool isLoadFailed() const;
    /// Where the document was found; searched for until it is.
    PvString foundFilePath() const;
    /// Null while nothing is loaded.
    PvSmartPtr<PvDbUnderlayItem> item() const;
    /// "ACAD_" and the class's DXF name and "S": the key of the named objects' dictionary of definitions of its kind.
    PvString dictionaryKey() const;
    /// Stores a definition that is in no database under `name` in the dictionary of its kind, which is created
    /// when missing; one that is in a database keeps its id. InvalidInput for an empty name, DuplicateKey for one in
    /// use.
    virtual PvDbObjectId addToDatabase(PvDbDatabase& database, PvStringView name);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    PvDbUnderlayDefinition() = default;
    /// The module of the kind's host, asked for once a run. False when it was asked for before.
    virtual bool loadHostModule() const = 0;

private:
    PvResult loadWithPassword(const PvDbUnderlayHostPE& host, PvStringView path, PvStringView password,
                              PvSmartPtr<PvDbUnderlayFile>& file);
    /// Whether the first text of the "ACAD" extended data is "NOLOAD".
    bool isMarkedNoLoad() const;
    void clearNoLoadFlag();

    PvString m_sourceFileName;
    PvString m_itemName = u"1";
    mutable std::recursive_mutex m_loadMutex;
    mutable bool m_loadPending = true;
    bool m_loaded = false;
    bool m_loadFailed = false;
    mutable bool m_noLoad = false;
    /// Why the first load failed, told by every answer of isLoaded.
    mutable PvString m_failure;
    mutable PvString m_foundPath;
    PvSmartPtr<PvDbUnderlayItem> m_item;
};

class PvDbDwfDefinition : public PvDbUnderlayDefinition
{
    PV_DECLARE_CLASS(PvDbDwfDefinition, PvDbUnderlayDefinition);

protected:
    bool loadHostModule() const override;
};

class PvDbDgnDefinition : public PvDbUnderlayDefinition
{
    PV_DECLARE_CLASS(PvDbDgnDefinition, PvDbUnderlayDefinition);

protected:
    bool loadHostModule() const override;
};

class PvDbPdfDefinition : public PvDbUnderlayDefinition
{
    PV_DECLARE_CLASS(PvDbPdfDefinition, PvDbUnderlayDefinition);

protected:
    bool loadHostModule() const override;
};

/// Places a definition's item: in the plane of its normal, at a position in that plane's coordinates, turned and
/// scaled, clipped by a rectangle (two corners) or polygon in the item's units, inside or, inverted, outside.
class PvDbUnderlayReference : public PvDbEntity
{
    PV_DECLARE_CLASS(PvDbUnderlayReference, PvDbEntity);

    enum Flag : std::uint8_t { kClipOn = 1, kShown = 2, kMonochrome = 4, kAdjustForBackground = 8, kClipInverted = 16 };

    /// The reference's frame settings, as the drawing's variable of its kind holds them.
    enum FrameSetting : std::int16_t { kFrameHidden = 0, kFrameShownAndPlotted = 1, kFrameShownNotPlotted = 2 };

    PvDbObjectId definitionId() const { return checked(m_definition); }
    void setDefinitionId(PvDbObjectId id);
    PvGePoint3d position() const { return checked(m_position); }
    PvGeScale3d scaleFactors() const { return checked(m_scale); }
    double rotation() const { return checked(m_rotation); }
    PvGeVector3d normal() const { return checked(m_normal); }
    std::uint8_t flags() const { return checked(m_flags); }
    void setFlags(std::uint8_t flags);
    std::uint8_t contrast() const { return checked(m_contrast); }
    std::uint8_t fade() const { return checked(m_fade); }
    std::span<const PvGePoint2d> clipBoundary() const { return checked(m_clipBoundary); }
    void setClipBoundary(std::span<const PvGePoint2d> points);
    bool isClipped() const { return (flags() & kClipOn) != 0 && !clipBoundary().empty(); }
    bool isClipInverted() const { return (flags() & kClipInverted) != 0; }

    /// From the item's units to the world: the plane of the normal, the position, the rotation, the scale.
    PvGeMatrix3d transform() const;
    /// The plane of the normal alone.
    PvGeMatrix3d getEcs() const override;
    /// Takes position, rotation, scale and normal from a scaled orthogonal matrix; a mirror makes the x scale
    /// negative. CannotTransformByNonOrthoMatrix, and nothing changed, for any other.
    PvResult setTransform(const PvGeMatrix3d& matrix);
    /// The ordinary polygon that shows what an inverted clip shows, for readers that know no inverted clips.
    PvArray<PvGePoint2d> clipBoundaryForOldFormats() const;
    /// 0 without a loaded definition.
    std::int32_t layerCount() const;
    /// The item's layer, off when the reference's layer overrides name it. NullObjectId without a definition,
    /// FileNotFound when it is not loaded.
    PvResult layerAt(std::int32_t index, PvDbUnderlayLayerRecord& layer) const;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    PvDbUnderlayReference() = default;
    PvDbUnderlayReference(std::uint8_t contrast, std::uint8_t fade) : m_contrast(contrast), m_fade(fade) {}

    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    void doViewportDraw(PvGiViewportDraw& draw) const override;
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;
    std::optional<PvGeExtents3d> doGetGeomExtents() const override;
    /// The item's snap points. NullObjectId without a definition, FileNotFound when it is not loaded.
    PvResult doGetOsnapPoints(std::int32_t snapMode, PvGiMarker marker, const PvGePoint3d& pickPoint,
                              const PvGePoint3d& lastPoint, const PvGeMatrix3d& worldToEye,
                              PvArray<PvGePoint3d>& points) const override;
    /// As the host's setting of the kind says. NoDatabase outside a drawing.
    bool doIsContentSnappable() const override;
    void doDecomposeForSave(const PvDbConversion& to) override;
    void doComposeForLoad(const PvDbConversion& from) override;
    /// The drawing's frame variable of the reference's kind.
    virtual std::int16_t frameSetting(const PvDbDatabase& database) const = 0;
    /// The host's snap setting of the reference's kind.
    virtual bool snapSetting(const PvDbHostAppServices& host) const = 0;

private:
    /// Null when the definition is missing or of no kind of underlay.
    PvSmartPtr<PvDbUnderlayDefinition> openDefinition() const;
    /// The loaded definition's item. NullObjectId without a definition, FileNotFound when it is not loaded.
    PvResult loadedItem(PvSmartPtr<PvDbUnderlayItem>& item) const;
    PvDbUnderlayDrawParams drawParams() const;
    /// The clip boundary when it clips, else the item's box; two points as lower left and upper right.
    PvArray<PvGePoint2d> framePoints(const PvDbUnderlayItem& item) const;
    bool isFrameVisible(const PvGiCommonDraw& draw) const;
    void drawMissingNote(PvGiWorldDraw& draw, const PvDbUnderlayDefinition& definition) const;
    void drawShadedViewNote(PvGiViewportDraw& draw, const PvDbUnderlayItem& item) const;

    PvGeVector3d m_normal = PvGeVector3d::kZAxis;
    PvGePoint3d m_position;
    double m_rotation = 0.0;
    PvGeScale3d m_scale;
    PvDbObjectId m_definition;
    std::uint8_t m_flags = kClipOn | kShown | kAdjustForBackground;
    std::uint8_t m_contrast;
    std::uint8_t m_fade;
    PvArray<PvGePoint2d> m_clipBoundary;
    mutable PvArray<PvGePoint2d> m_oldFormatBoundary;
};

class PvDbDwfReference : public PvDbUnderlayReference
{
    PV_DECLARE_CLASS(PvDbDwfReference, PvDbUnderlayReference);

    PvDbDwfReference() : PvDbUnderlayReference(kDefaultContrast, kDefaultFade) {}

    static constexpr std::uint8_t kDefaultContrast = 75;
    static constexpr std::uint8_t kDefaultFade = 25;

protected:
    std::int16_t frameSetting(const PvDbDatabase& database) const override;
    bool snapSetting(const PvDbHostAppServices& host) const override;
};

class PvDbDgnReference : public PvDbUnderlayReference
{
    PV_DECLARE_CLASS(PvDbDgnReference, PvDbUnderlayReference);

    PvDbDgnReference() : PvDbUnderlayReference(PvDbDwfReference::kDefaultContrast, PvDbDwfReference::kDefaultFade) {}

protected:
    std::int16_t frameSetting(const PvDbDatabase& database) const override;
    bool snapSetting(const PvDbHostAppServices& host) const override;
};

class PvDbPdfReference : public PvDbUnderlayReference
{
    PV_DECLARE_CLASS(PvDbPdfReference, PvDbUnderlayReference);

    PvDbPdfReference() : PvDbUnderlayReference(kDefaultContrast, kDefaultFade) {}

    static constexpr std::uint8_t kDefaultContrast = 100;
    static constexpr std::uint8_t kDefaultFade = 0;

protected:
    /// A PDF underlay says so to the drawables that hold it.
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override;
    std::int16_t frameSetting(const PvDbDatabase& database) const override;
    bool snapSetting(const PvDbHostAppServices& host) const override;
};
