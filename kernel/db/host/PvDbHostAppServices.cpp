#include "kernel/db/host/PvDbHostAppServices.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/host/PvDbFontMap.h"
#include "kernel/db/io/dwg/containers/security/PvPwdCache.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/reactors/PvRxEvent.h"
#include "kernel/db/services/PvDbPaging.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/fonts/PvTtfDescriptor.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/streams/PvReadUnchanged.h"
#include "kernel/runtime/text/PvRelativePath.h"
#include "kernel/runtime/threads/PvThreadPool.h"
#include "platform/PvInstalledFonts.h"
#include "platform/PvOutlineFace.h"

#include <cstdlib>
#include <exception>
#include <string_view>
#include <utility>

namespace {

using Found = std::optional<PvString>;

constexpr PvChar kSeparator = u'\\';
constexpr PvStringView kShapeFontExtension = u".shx";
constexpr PvStringView kTrueTypeExtension = u".ttf";
constexpr PvStringView kDrawingExtension = u".dwg";

PvString withBackslashes(PvString path)
{
    path.replace(u'/', kSeparator);
    return path;
}

/// Names typed into a drawing, or copied into it from elsewhere, may carry blanks and line ends around them.
PvString withoutBlanks(PvString name)
{
    constexpr PvStringView kBlanks = u" \t\r\n";
    name.trimLeft(kBlanks).trimRight(kBlanks);
    return name;
}

/// With its separator; empty for a bare name.
PvString folderOf(const PvString& path)
{
    return path.left(path.reverseFind(kSeparator) + 1);
}

/// The folder of the drawing's file, with its separator; nothing for a drawing that has no file. An empty folder is
/// the working folder, which a drawing opened by its bare name lies in.
std::optional<PvString> drawingFolderOf(const PvDbDatabase* database)
{
    if (!database || database->getFilename().isEmpty())
        return std::nullopt;
    return folderOf(withBackslashes(database->getFilename()));
}

PvString bareNameOf(const PvString& path)
{
    return path.mid(path.reverseFind(kSeparator) + 1);
}

/// The path that a drawing names, without the blanks around it. A drive with no root after it ("C:plan.dwg") names
/// the working folder of that drive on the machine that wrote the drawing: what follows the drive is relative.
PvString asNamedInDrawing(PvStringView name)
{
    PvString path = withBackslashes(withoutBlanks(PvString(name)));
    constexpr int kDriveLength = 2;
    if (path.getLength() >= kDriveLength && path[1] == u':' && !path.mid(kDriveLength).startsWith(u"\\"))
        path = path.mid(kDriveLength);
    return path;
}

/// A path from the root, with or without a drive. Any other path is relative, and only a drawing's folder or a
/// search folder gives it a place: never the working folder, which has nothing to do with the drawing.
bool isAbsolute(const PvString& path)
{
    constexpr int kDriveLength = 2;
    return path.startsWith(u"\\") || (path.getLength() >= kDriveLength && path[1] == u':');
}

bool isTrueTypeFile(const PvString& name)
{
    return name.endsWithNoCase(kTrueTypeExtension) || name.endsWithNoCase(u".ttc") || name.endsWithNoCase(u".otf");
}

bool isSupportFileKind(FindFileHint hint)
{
    using enum FindFileHint;
    return hint == Font || hint == ShapeFont || hint == TrueTypeFont || hint == HatchPattern;
}

PvString withFontExtension(const PvString& name, FindFileHint hint)
{
    constexpr int kExtensionLength = 4;
    if (name.getLength() >= kExtensionLength && name.right(kExtensionLength).startsWith(u"."))
        return name;
    if (hint == FindFileHint::TrueTypeFont)
        return name + kTrueTypeExtension;
    return hint == FindFileHint::ShapeFont ? name + kShapeFontExtension : name;
}

/// The bare name by which a font or a pattern file is looked for: a name that is neither a shape, a pattern nor a
/// TrueType file is taken for a shape file. A TrueType name makes the kind a TrueType font.
PvString supportFileName(const PvString& bareName, FindFileHint& hint)
{
    if (isTrueTypeFile(bareName)) {
        hint = FindFileHint::TrueTypeFont;
        return bareName;
    }
    if (!bareName.endsWithNoCase(kShapeFontExtension) && !bareName.endsWithNoCase(u".pat"))
        return bareName + kShapeFontExtension;
    return bareName;
}

Found tryPath(const PvString& path)
{
    PvRxSystemServices& system = pvSystemServices();
    return system.accessFile(path) ? Found(system.resolveFile(path).value_or(path)) : std::nullopt;
}

/// A referenced drawing may be named without its extension.
Found tryPathOfKind(const PvString& path, FindFileHint hint)
{
    Found found = tryPath(path);
    if (!found && hint == FindFileHint::ExternalReference)
        found = tryPath(path + kDrawingExtension);
    return found;
}

/// The path as it is named from the drawing's folder, then the file's bare name there.
Found findBesideDrawing(const PvString& path, const PvString& folder, FindFileHint hint)
{
    const PvString beside = folder + bareNameOf(path);
    PvString asNamed = beside;
    if (!isAbsolute(path)) {
        // A drawing that was opened by a relative path has no root for ".." to stop at.
        asNamed = normalizePath(folder + path).value_or(folder + path);
    }
    for (const PvString& candidate : {asNamed, beside}) {
        if (Found found = tryPathOfKind(candidate, hint); found || candidate == beside)
            return found;
    }
    return std::nullopt;
}

/// A relative path as it is named from the folder, where it stays within it, then the file's bare name there.
Found findDrawingFileInFolder(const PvString& path, const PvString& folder, FindFileHint hint)
{
    if (!isAbsolute(path)) {
        const std::optional<PvString> asNamed = normalizePath(folder + path);
        if (asNamed && asNamed->startsWith(folder)) {
            if (Found found = tryPathOfKind(*asNamed, hint))
                return found;
        }
    }
    return tryPathOfKind(folder + bareNameOf(path), hint);
}

Found findInEnvironmentFolders(const PvString& name)
{
    const char* variable = std::getenv("ACAD");
    for (PvString rest = PvString::fromUtf8(variable ? variable : ""); !rest.isEmpty();) {
        const PvString folder = rest.spanExcluding(u";");
        if (Found found = tryPath(folder.endsWith(u"\\") ? folder + name : folder + kSeparator + name))
            return found;
        rest = rest.mid(folder.getLength() + 1);
    }
    return std::nullopt;
}

/// Looks for a font or a pattern file by its bare name: beside the drawing, in the folders of the environment, then
/// among the installed fonts. A TrueType file is not looked for beside the drawing.
Found findSupportFile(const PvString& path, const std::optional<PvString>& drawingFolder, FindFileHint hint)
{
    const PvString bareName = bareNameOf(path);
    const PvString name = supportFileName(bareName, hint);
    Found found;
    if (drawingFolder && hint != FindFileHint::TrueTypeFont)
        found = tryPath(*drawingFolder + name);
    if (!found)
        found = findInEnvironmentFolders(name);
    if (!found && (hint == FindFileHint::Font || hint == FindFileHint::TrueTypeFont)) {
        const PvString trueTypeName = isTrueTypeFile(bareName) ? bareName : bareName + kTrueTypeExtension;
        if (const auto installed = pvFindInstalledFontFile(trueTypeName.toUtf8()))
            found = tryPath(PvString::fromUtf8(*installed));
    }
    return found;
}

} // namespace

PvDbHostAppServices::~PvDbHostAppServices()
{
    while (!m_services.empty()) {
        const auto newest = std::move(m_services.back());
        m_services.pop_back();
    }
}

PvDbHostAppServices::WarningHold::WarningHold(PvDbHostAppServices& host)
    : m_host(host), m_errorsAtStart(std::uncaught_exceptions())
{}

PvDbHostAppServices::WarningHold::WarningHold(PvDbHostAppServices& host, PvString heading) : WarningHold(host)
{
    m_heading = std::move(heading);
}

PvDbHostAppServices::WarningHold::~WarningHold() noexcept(false)
{
    leave();
    if (std::uncaught_exceptions() == m_errorsAtStart) {
        giveOn();
        return;
    }
    // An error leaves the hold: a second one, of a host that fails to show a warning, would end the process. The
    // error that leaves is the one to tell of; the warnings go on as long as the host takes them.
    try {
        giveOn();
    } catch (...) {
    }
}

void PvDbHostAppServices::WarningHold::giveOn()
{
    for (const PvHeldWarning& warning : m_kept)
        m_host.warning(m_heading + warning.message, warning.once);
}

void PvDbHostAppServices::warning(PvStringView message, const PvWarningKey& once)
{
    pvGiveWarning(*this, message, once);
}

PvDbHostAppServices& PvDbHostAppServices::plain()
{
    static PvDbHostAppServices host;
    return host;
}

PvDbDatabasePtr PvDbHostAppServices::createDatabase(bool buildDefaults, bool isMetric)
{
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(this);
    if (buildDefaults)
        database->initialize(isMetric);
    else
        database->header().stored().DWGCODEPAGE = pvSystemServices().systemCodePage();
    pvSystemEvents().fire(&PvRxEventReactor::databaseConstructed, *database);
    return database;
}

PvDbDatabasePtr PvDbHostAppServices::readFile(PvStringView fileName, bool partialLoad)
{
    return readFile(pvOpenFileCopy(fileName), partialLoad);
}

PvDbDatabasePtr PvDbHostAppServices::readFile(PvSmartPtr<PvStreamBuf> stream, bool partialLoad)
{
    PvDbDatabasePtr database = createDatabase(false);
    pvDbReadFile(*database, std::move(stream), nullptr, partialLoad);
    return database;
}

PvDbDatabasePtr PvDbHostAppServices::recoverFile(PvSmartPtr<PvStreamBuf> stream, PvDbAuditInfo* info)
{
    PvDbAuditInfo ownInfo;
    PvDbAuditInfo& audit = info ? *info : ownInfo;
    audit.setFixErrors(true);
    PvDbDatabasePtr database = createDatabase(false);
    pvDbReadFile(*database, std::move(stream), &audit);
    return database;
}

PvString PvDbHostAppServices::versionText()
{
    return pvFormat(u"%d.%02d", kMajorVersion, kMinorVersion);
}

PvString PvDbHostAppServices::findFile(PvStringView name, const PvDbDatabase* database, FindFileHint hint)
{
    const PvString path = withFontExtension(asNamedInDrawing(name), hint);
    if (path.isEmpty())
        return {};
    // A path of another machine that is not here leaves its file's name to be looked for.
    Found found = isAbsolute(path) ? tryPath(path) : std::nullopt;
    const std::optional<PvString> drawingFolder = drawingFolderOf(database);
    if (!found && isSupportFileKind(hint))
        found = findSupportFile(path, drawingFolder, hint);
    else if (!found && drawingFolder)
        found = findBesideDrawing(path, *drawingFolder, hint);
    return found.value_or(PvString());
}

PvString PvDbHostAppServices::findInFolder(PvStringView folder, PvStringView name, FindFileHint hint)
{
    const PvString path = asNamedInDrawing(name);
    if (path.isEmpty() || folder.empty())
        return {};
    PvString inFolder = withBackslashes(PvString(folder));
    if (!inFolder.endsWith(u"\\"))
        inFolder += kSeparator;
    if (!isSupportFileKind(hint))
        return findDrawingFileInFolder(path, inFolder, hint).value_or(PvString());
    return tryPath(inFolder + supportFileName(bareNameOf(path), hint)).value_or(PvString());
}

PvString PvDbHostAppServices::findTrueTypeFontFile(const PvTtfDescriptor& font)
{
    const auto installed = pvFindInstalledTypeface(font.typeface.toUtf8(), font.isBold(), font.isItalic());
    return installed ? PvString::fromUtf8(installed->file) : PvString();
}

namespace {

// A style's pitch and family, as a logical font gives them: the pitch in the low two bits, the family above.
constexpr std::uint8_t kPitchMask = 0x03;
constexpr std::uint8_t kFixedPitch = 0x01;
constexpr std::uint8_t kFamilyMask = 0xF0;
constexpr std::uint8_t kRomanFamily = 0x10;
constexpr std::uint8_t kModernFamily = 0x30;

/// The kind of installed face that stands in for a missing one: fixed pitch or the modern family to a monospaced
/// face, so that columns of figures and code stay aligned; the roman family to a serif face; any other, or none
/// said, to a sans-serif face.
PvGenericFamily standInFamilyOf(std::uint8_t pitchAndFamily)
{
    if ((pitchAndFamily & kPitchMask) == kFixedPitch || (pitchAndFamily & kFamilyMask) == kModernFamily)
        return PvGenericFamily::Monospace;
    if ((pitchAndFamily & kFamilyMask) == kRomanFamily)
        return PvGenericFamily::Serif;
    return PvGenericFamily::Sans;
}

struct CharsetLanguage {
    std::uint8_t charset;
    const char* language;
};

/// The language whose letters a character set holds, for those that the Western faces may lack.
constexpr CharsetLanguage kCharsetLanguages[] = {
    {128, "ja"}, {129, "ko"}, {130, "ko"}, {134, "zh-cn"}, {136, "zh-tw"}, {161, "el"}, {162, "tr"},
    {163, "vi"}, {177, "he"}, {178, "ar"}, {186, "lt"},    {204, "ru"},    {222, "th"}, {238, "pl"},
};

std::string languageOf(std::uint8_t charset)
{
    for (const CharsetLanguage& known : kCharsetLanguages) {
        if (known.charset == charset)
            return known.language;
    }
    return {};
}

/// The typeface of each kind that drawings were most often laid out in. A face installed under it, or bound to it as
/// a face of the same widths, stands in before the system's own face of the kind: text wraps where its writer saw it
/// wrap and fills the frames, columns and cells that were made to its measure. The system's own sans-serif face is
/// often a wide one, in which a paragraph can take a line more in every seven; fixed-pitch faces differ in their one
/// advance, by which a column laid out in one ends short of or past its frame in another.
std::string_view widthTwinOf(PvGenericFamily family)
{
    switch (family) {
    case PvGenericFamily::Sans: return "Arial";
    case PvGenericFamily::Serif: return "Times New Roman";
    case PvGenericFamily::Monospace: return "Courier New";
    }
    return "Arial";
}

/// The installed face of the kind's width twin, for text of the Western character sets, which that face writes.
std::optional<PvInstalledFace> widthTwinFace(PvGenericFamily family, const std::string& language, bool bold,
                                             bool italic)
{
    if (!language.empty())
        return std::nullopt;
    return pvFindInstalledTypeface(std::string(widthTwinOf(family)), bold, italic);
}

} // namespace

PvString PvDbHostAppServices::getFallbackFontName(PvStringView name, PvFontKind kind, const PvTtfDescriptor& asked)
{
    // Letters cannot stand in for shapes, Asian characters or tolerance symbols.
    const bool isToleranceFont =
        kind == PvFontKind::Shx && (pvEqualsNoCase(name, u"gdt") || pvEqualsNoCase(name, u"gdt.shx"));
    if (kind == PvFontKind::Shapes || kind == PvFontKind::BigFont || isToleranceFont)
        return {};
    // Filled letters stand in better for filled letters than strokes do.
    if (kind == PvFontKind::TrueType) {
        if (const std::optional<PvTtfDescriptor> face = getStandInFace(asked))
            return face->fileName;
    }
    return getAlternateFontName();
}

std::optional<PvTtfDescriptor> PvDbHostAppServices::getStandInFace(const PvTtfDescriptor& asked)
{
    PvTtfDescriptor standIn;
    standIn.setBold(asked.isBold());
    standIn.setItalic(asked.isItalic());
    const PvGenericFamily family = standInFamilyOf(asked.pitchAndFamily());
    const std::string language = languageOf(asked.charset());
    std::optional<PvInstalledFace> face = widthTwinFace(family, language, asked.isBold(), asked.isItalic());
    if (!face)
        face = pvFindGenericFamilyFace(family, language, asked.isBold(), asked.isItalic());
    if (face) {
        standIn.fileName = PvString::fromUtf8(face->file);
        // The file's first face is the one that opening it gives, and the one face of most files.
        if (face->index != 0) {
            if (const std::unique_ptr<PvOutlineFace> opened = PvOutlineFace::open(face->file, face->index))
                standIn.typeface = PvString::fromUtf8(opened->familyName());
        }
        return standIn;
    }
    if (const std::optional<std::string> sans = pvFindDefaultSansFontFile()) {
        standIn.fileName = PvString::fromUtf8(*sans);
        return standIn;
    }
    return std::nullopt;
}

PvString PvDbHostAppServices::getSubstituteFont(PvStringView name, PvFontKind kind)
{
    if (kind == PvFontKind::Shapes)
        return {};
    return pvMapFontName(name, *this, true);
}

PvPwdCache& PvDbHostAppServices::passwordCache()
{
    return service<PvPwdCache>();
}

PvResult PvDbHostAppServices::pageObjects(PvDbDatabase* database)
{
    if (!database)
        return PvResult::InvalidInput;
    // A pass that finds nothing to page, or a pager that stops it, is no failure of the host's.
    PvDbPaging::pageObjects(*database);
    return PvResult::Ok;
}

void* PvDbHostAppServices::findService(const void* key) const
{
    for (const auto& [serviceKey, service] : m_services) {
        if (serviceKey == key)
            return service.get();
    }
    return nullptr;
}

int PvDbHostAppServices::numThreads(ThreadedWork kind) const
{
    constexpr std::int16_t kRegenerationBit = 0x2;
    constexpr std::int16_t kLoadingBit = 0x1;
    const std::int16_t bit = kind == ThreadedWork::Regeneration ? kRegenerationBit : kLoadingBit;
    if ((getMtMode() & bit) == 0)
        return 1;
    const PvSmartPtr<PvRxThreadPoolService> pool = pvThreadPoolService();
    return pool ? std::max(1, pool->threadCount()) : 1;
}
