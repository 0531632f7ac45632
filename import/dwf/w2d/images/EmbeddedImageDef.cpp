#include "import/dwf/w2d/images/EmbeddedImageDef.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/gi/raster/PvRxRasterServices.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/streams/PvStreamBuf.h"

#include <map>
#include <mutex>

PV_DEFINE_CLASS(EmbeddedImageDef);
PV_DEFINE_CLASS(DwfEventReactor);

namespace {

/// One reactor per database, for the whole process.
struct ReactorMap {
    std::mutex mutex;
    std::map<const PvDbDatabase*, PvSmartPtr<DwfEventReactor>> reactors;
};

ReactorMap& reactorMap()
{
    static ReactorMap map;
    return map;
}

/// A name that the file system takes as one file inside a folder: no separators, no "." or "..", no characters that
/// some systems refuse. Empty when nothing of it is left.
PvString plainFileName(PvStringView name)
{
    std::u16string text(
        name.substr(name.find_last_of(u"/\\") == PvStringView::npos ? 0 : name.find_last_of(u"/\\") + 1));
    for (char16_t& c : text)
        if (c < 0x20 || PvStringView(u":*?\"<>|").find(c) != PvStringView::npos)
            c = u'_';
    if (text == u"." || text == u"..")
        return {};
    return PvString(std::move(text));
}

} // namespace

PvString EmbeddedImageDef::fileNameBeside(PvStringView drawingFileName) const
{
    const std::size_t slash = drawingFileName.find_last_of(u"/\\");
    const PvStringView folder = slash == PvStringView::npos ? PvStringView() : drawingFileName.substr(0, slash + 1);
    PvStringView base = slash == PvStringView::npos ? drawingFileName : drawingFileName.substr(slash + 1);
    if (const std::size_t dot = base.find_last_of(u'.'); dot != PvStringView::npos)
        base = base.substr(0, dot);
    const PvString extension = plainFileName(m_extension);
    if (const PvString stable = plainFileName(m_stableName); !stable.isEmpty())
        if (PvString name = plainFileName(pvFormat(u"%ls_%ls%ls", base, stable, extension)); !name.isEmpty())
            return PvString(folder) + name;
    for (std::int64_t number = 0;; ++number) {
        PvString name = pvFormat(u"%lsimage%d%ls", folder, number, extension);
        if (!pvSystemServices().accessFile(name, PvFileAccess::None))
            return name;
    }
}

void EmbeddedImageDef::saveBeside(PvStringView drawingFileName)
{
    if (drawingFileName.empty() || !m_imageData)
        return;
    try {
        const PvString fileName = fileNameBeside(drawingFileName);
        const PvSmartPtr<PvStreamBuf> file =
            pvSystemServices().createFile(fileName, PvFileAccess::Write, PvFileCreation::CreateAlways);
        m_imageData->rewind();
        m_imageData->copyDataTo(*file);
        file->close();
        setSourcePath(fileName);
        if (!isImageLoaded() || imageSize().x == 0) {
            if (const PvSmartPtr<PvRxRasterServices> services = PvRxRasterServices::load())
                if (PvSmartPtr<PvGiRasterImage> image = services->loadRasterImage(fileName))
                    attachImage(image);
        }
    } catch (const PvError&) {
        // A folder that cannot take the file leaves the image in memory, as it was.
    }
}

EmbeddedImage createEmbeddedImageDef(PvDbDatabase& database, PvSmartPtr<PvStreamBuf> stream, int widthPixels,
                                     int heightPixels, bool useStableName)
{
    const auto dictionary =
        PvDbRasterImageDef::getOrCreateImageDictionary(&database).safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    const auto definition = pvCreate<EmbeddedImageDef>();
    definition->setImageData(stream);
    const PvSmartPtr<DwfEventReactor> reactor = reactorForDatabase(database);
    const auto nameOf = [](std::int64_t number) { return pvFormat(u"%ls%d", PvStringView(u"Image"), number); };
    const PvString name =
        nameOf(reactor->imageNames().take(1, [&](std::int64_t number) { return dictionary->has(nameOf(number)); }));
    const PvDbObjectId id = dictionary->setAt(name, definition);
    if (useStableName)
        definition->setStableName(name);
    reactor->addImageDef(id);

    PvSmartPtr<PvGiRasterImage> image;
    const PvSmartPtr<PvRxRasterServices> services = PvRxRasterServices::load();
    if (services) {
        stream->rewind();
        image = services->loadRasterImage(*stream);
        stream->rewind();
    }
    const bool isUnreadable = services && !image;
    if (!image)
        image = pvCreate<PvGiRasterImageDesc>(static_cast<std::uint32_t>(std::max(widthPixels, 1)),
                                              static_cast<std::uint32_t>(std::max(heightPixels, 1)),
                                              PvGiRasterImage::Resolution{});
    definition->attachImage(image);
    return {definition, id, isUnreadable};
}

PvSmartPtr<DwfEventReactor> reactorForDatabase(PvDbDatabase& database)
{
    PvSmartPtr<DwfEventReactor> made;
    {
        ReactorMap& map = reactorMap();
        const std::lock_guard lock(map.mutex);
        PvSmartPtr<DwfEventReactor>& reactor = map.reactors[&database];
        if (reactor)
            return reactor;
        reactor = pvCreate<DwfEventReactor>();
        reactor->m_database = &database;
        made = reactor;
    }
    // Outside the map's lock: the events fire under a lock of their own, and a drawing that ends on another thread
    // takes the map's lock within them.
    pvSystemEvents().addReactor(made);
    return made;
}

void DwfEventReactor::addImageDef(PvDbObjectId definition)
{
    m_definitions.push_back(definition);
}

void DwfEventReactor::databaseToBeDestroyed(PvDbDatabase& database)
{
    if (&database != m_database)
        return;
    const PvSmartPtr<DwfEventReactor> self(this);
    {
        ReactorMap& map = reactorMap();
        const std::lock_guard lock(map.mutex);
        map.reactors.erase(&database);
    }
    pvSystemEvents().removeReactor(self);
}

void DwfEventReactor::databaseSaved(PvDbDatabase& database, PvStringView fileName)
{
    if (&database != m_database)
        return;
    for (const PvDbObjectId id : m_definitions)
        if (const auto definition = id.openObject<EmbeddedImageDef>(PvDbOpenMode::Write))
            definition->saveBeside(fileName);
}
