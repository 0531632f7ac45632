/// Raster image definitions whose pixels came inside a DWF file rather than from a file of their own, and the reactor
/// that writes them beside the drawing when the drawing is saved.
#pragma once

#include "import/dwf/w2d/DwfNumberedNames.h"
#include "kernel/db/entities/images/PvDbRasterImageDef.h"
#include "kernel/db/reactors/PvRxEvent.h"
#include "kernel/runtime/PvArray.h"

class PvStreamBuf;

/// Keeps the image's bytes in memory, as the DWF file had them or as a BMP made from its pixels.
class EmbeddedImageDef : public PvDbRasterImageDef
{
    PV_DECLARE_CLASS(EmbeddedImageDef, PvDbRasterImageDef);

    EmbeddedImageDef() = default;

    /// The file extension of the bytes, such as ".png"; empty when unknown.
    const PvString& extension() const { return m_extension; }
    void setExtension(PvString extension) { m_extension = std::move(extension); }
    /// The name of the definition's entry in the image dictionary when stable names were asked for; else empty.
    const PvString& stableName() const { return m_stableName; }
    void setStableName(PvString name) { m_stableName = std::move(name); }
    const PvSmartPtr<PvStreamBuf>& imageData() const { return m_imageData; }
    void setImageData(PvSmartPtr<PvStreamBuf> data) { m_imageData = std::move(data); }

    /// Open for write. Writes the bytes into a file in the folder of the drawing `drawingFileName`, and makes that file
    /// the definition's source. The file's name is made of the drawing's name and the stable name, or is "image" and
    /// the first free number; what the DWF file gave is kept to one plain name inside the drawing's folder.
    void saveBeside(PvStringView drawingFileName);

    /// The file name for the image beside `drawingFileName`, as `saveBeside` chooses it.
    PvString fileNameBeside(PvStringView drawingFileName) const;

private:
    PvString m_extension;
    PvString m_stableName;
    PvSmartPtr<PvStreamBuf> m_imageData;
};

/// A new definition in the database's image dictionary, named "Image" and the first free number, holding the bytes of
/// `stream`. It shows the stream's pixels when the raster services read them, else it knows only its size.
struct EmbeddedImage {
    PvSmartPtr<EmbeddedImageDef> definition;
    PvDbObjectId id;
    /// Whether the raster services were there and could not read the pixels, as of a damaged image, which then
    /// shows nothing.
    bool isUnreadable = false;
};
EmbeddedImage createEmbeddedImageDef(PvDbDatabase& database, PvSmartPtr<PvStreamBuf> stream, int widthPixels,
                                     int heightPixels, bool useStableName);

/// Hears of the saves and the end of one database, and writes its embedded images beside it when it is saved.
class DwfEventReactor : public PvRxEventReactor
{
    PV_DECLARE_CLASS(DwfEventReactor, PvRxEventReactor);

    void addImageDef(PvDbObjectId definition);
    std::span<const PvDbObjectId> imageDefs() const { return m_definitions; }
    /// The numbers of the names "Image1", "Image2" and so on that the database's image dictionary has given.
    DwfNumberedNames& imageNames() { return m_imageNames; }

    void databaseToBeDestroyed(PvDbDatabase& database) override;
    void databaseSaved(PvDbDatabase& database, PvStringView fileName) override;

private:
    friend PvSmartPtr<DwfEventReactor> reactorForDatabase(PvDbDatabase& database);

    /// Ids, not pointers: a pointer would keep each definition open for as long as the drawing lives.
    PvArray<PvDbObjectId> m_definitions;
    DwfNumberedNames m_imageNames;
    PvDbDatabase* m_database = nullptr;
};

/// The database's reactor, made and registered when it has none.
PvSmartPtr<DwfEventReactor> reactorForDatabase(PvDbDatabase& database);
