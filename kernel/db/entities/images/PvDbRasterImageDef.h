/// The image files that a drawing's raster images show: one definition per file, which reads its pixels on first use,
/// and the reactor through which each image hears that its definition changed.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/dependencies/PvFileDependencyRef.h"
#include "kernel/geometry/PvGeVector2d.h"
#include "kernel/gi/raster/PvGiRasterImage.h"

/// Kept in the dictionary "ACAD_IMAGE_DICT" of the named objects dictionary.
class PvDbRasterImageDef : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbRasterImageDef, PvDbObject);

    PvDbRasterImageDef() = default;
    ~PvDbRasterImageDef() override;

    /// The millimetres in one resolution unit of an image; 1 for an unknown code. Throws InvalidInput for 0, which
    /// means that the image has no unit.
    static double mmPerResolutionUnit(std::uint8_t unit);

    /// Reads the file unless an image is held: Ok, InvalidInput when it gave no image, or the code of the error that
    /// reading raised. The definition remembers a failure and does not try again by itself.
    PvResult loadImage(bool modifyDatabase = true);
    void unloadImage(bool modifyDatabase = true);
    bool isImageLoaded() const;
    /// The image held, after reading it when `loadIfNeeded` and nothing has been tried since the last failure.
    PvSmartPtr<PvGiRasterImage> loadedImage(bool loadIfNeeded) const;
    /// Takes the size, resolution and pixel size of `image`; a null image only releases the one held.
    void attachImage(PvSmartPtr<PvGiRasterImage> image, bool modifyDatabase = true);

    /// In pixels.
    PvGeVector2d imageSize() const { return checked(m_imageSize); }
    /// Of one pixel: millimetres when the image has a resolution unit, else a fraction of its width.
    PvGeVector2d pixelSize() const { return checked(m_pixelSize); }
    PvResult setPixelSize(const PvGeVector2d& size);
    std::uint8_t resolutionUnit() const { return checked(m_resolutionUnit); }
    void setResolutionUnit(std::uint8_t unit);

    /// The file name as the drawing stores it.
    PvString sourcePath() const { return checked(m_fileName); }
    /// Stores the name and looks for the file: FileAccessError when it cannot be found or read.
    PvResult setSourcePath(const PvString& path);
    /// Where the file was last found; empty when it was not.
    PvString foundPath() const { return checked(m_foundPath); }
    /// InvalidInput for a file that cannot be read.
    PvResult setFoundPath(const PvString& path);
    bool loadFailed() const { return checked(m_loadFailed); }

    /// Null when the drawing has none. Throws NoDatabase for a null database.
    static PvDbObjectId findImageDictionary(PvDbDatabase* database);
    /// Made when the drawing has none.
    static PvDbObjectId getOrCreateImageDictionary(PvDbDatabase* database);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    void doClose() override;
    PvResult doErase(bool erasing) override;
    void doHandOverTo(PvDbObject& successor) override;
    void doAudit(PvDbAuditInfo& info) override;

private:
    PvResult load();
    void reportFailure(const PvDbDatabase* drawing, PvStringView reason) const;
    void tellFailure(const PvDbDatabase* drawing) const;
    void attach(PvSmartPtr<PvGiRasterImage> image);
    void release();
    void setFileName(const PvString& name);
    void registerFile(bool registered);

    PvGeVector2d m_imageSize{1.0, 1.0};
    PvGeVector2d m_pixelSize{1.0, 1.0};
    std::uint8_t m_resolutionUnit = 0;
    bool m_loaded = true;
    PvSmartPtr<PvGiRasterImage> m_image;
    bool m_loadFailed = false;
    /// What the last failed load said, told again by each draw that finds it failed and shown once for that load: the
    /// image drawn first tells of it, whichever thread read the file. Empty while no load failed.
    mutable PvString m_failure;
    /// The loads that failed, which tell apart the failures of loads tried again.
    mutable std::uint32_t m_failedLoads = 0;
    std::int32_t m_classVersion = 0;
    PvString m_fileName;
    PvString m_foundPath;
    /// The name registered with the drawing: none while the definition is erased or outside a drawing.
    PvFileDependencyRef m_registered{PvFileDependencyFeature::kImage};
};

/// Owned by an image; marks the image's graphics modified when its definition changes.
class PvDbRasterImageDefReactor : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbRasterImageDefReactor, PvDbObject);

    PvDbRasterImageDefReactor() = default;

    void modified(const PvDbObject& definition) override;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    std::int32_t m_classVersion = 2;
};
