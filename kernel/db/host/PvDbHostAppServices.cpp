#include "kernel/db/host/PvDbHostAppServices.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/host/PvDbFontMap.h"
#include "kernel/db/io/dwg/containers/security/PvPwdCache.h"
#include "kernel/gi/fonts/PvTtfDescriptor.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/text/PvRelativePath.h"
#include "platform/PvInstalledFonts.h"
#include "platform/PvOutlineFace.h"

#include <cstdlib>

namespace {

using Found = std::optional<PvString>;

constexpr PvChar kSeparator = u'\\';
constexpr PvStringView kShapeFontExtension = u".shx";
constexpr PvStringView kTrueTypeExtension = u".ttf";

PvString withBackslashes(PvString path)
{
    path.replace(u'/', kSeparator);
    return path;
}

/// With its separator; empty for a bare name.
PvString folderOf(const PvString& path)
{
    return path.left(path.reverseFind(kSeparator) + 1);
}

PvString folderOf(const PvDbDatabase& database)
{
    return folderOf(withBackslashes(database.getFilename()));
}

PvString bareNameOf(const PvString& path)
{
    return path.mid(path.reverseFind(kSeparator) + 1);
}

bool isTrueTypeFile(const PvString& name)
{
    return name.endsWithNoCase(kTrueTypeExtension) || name.endsWithNoCase(u".ttc") || name.endsWithNoCase(u".otf");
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

Found tryPath(const PvString& path)
{
    PvRxSystemServices& system = pvSystemServices();
    return system.accessFile(path) ? Found(system.resolveFile(path).value_or(path)) : std::nullopt;
}

Found findBesideDrawing(const PvString& name, const PvDbDatabase& database, FindFileHint hint)
{
    const PvString folder = folderOf(database);
    // A drawing that was opened by a relative path has no root for ".." to stop at.
    const PvString asNamed = normalizePath(folder + name).value_or(folder + name);
    for (const PvString& path : {asNamed, folder + bareNameOf(name)}) {
        Found found = tryPath(path);
        if (!found && hint == FindFileHint::ExternalReference)
            found = tryPath(path + u".dwg");
        if (found)
            return found;
    }
    return std::nullopt;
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

/// Looks for a font or a pattern file by its bare name.
Found findSupportFile(PvString name, const PvDbDatabase* database, FindFileHint hint)
{
    const PvString trueTypeName = isTrueTypeFile(name) ? name : name + kTrueTypeExtension;
    if (isTrueTypeFile(name))
        hint = FindFileHint::TrueTypeFont;
    else if (!name.endsWithNoCase(kShapeFontExtension) && !name.endsWithNoCase(u".pat"))
        name += kShapeFontExtension;

    Found found = findInEnvironmentFolders(name);
    if (!found && database && hint != FindFileHint::TrueTypeFont)
        found = tryPath(folderOf(*database) + name);
    if (!found && (hint == FindFileHint::Font || hint == FindFileHint::TrueTypeFont)) {
        if (const auto installed = pvFindInstalledFontFile(trueTypeName.toUtf8()))
            found = tryPath(PvString::fromUtf8(*installed));
    }
    return found;
}

Found findByKind(const PvString& name, const PvDbDatabase* database, FindFileHint hint)
{
    using enum FindFileHint;
    switch (hint) {
    case RasterImage:
    case ExternalReference:
    case Underlay:
    case TextureMap:
    case PhotometricWeb: return database ? findBesideDrawing(name, *database, hint) : std::nullopt;
    case Font:
    case ShapeFont:
    case TrueTypeFont:
    case HatchPattern: return findSupportFile(bareNameOf(name), database, hint);
    default: return std::nullopt;
    }
}

} // namespace

PvDbHostAppServices::~PvDbHostAppServices()
{
    while (!m_services.empty()) {
        const auto newest = std::move(m_services.back());
        m_services.pop_back();
    }
}

PvDbHostAppServices& PvDbHostAppServices::plain()
{
    static PvDbHostAppServices host;
    return host;
}

PvString PvDbHostAppServices::versionText()
{
    return pvFormat(u"%d.%02d", kMajorVersion, kMinorVersion);
}

PvString PvDbHostAppServices::findFile(PvStringView name, const PvDbDatabase* database, FindFileHint hint)
{
    const PvString path = withFontExtension(withBackslashes(name), hint);
    Found found = tryPath(path);
    if (!found)
        found = tryPath(bareNameOf(path));
    if (!found)
        found = findByKind(path, database, hint);
    return found.value_or(PvString());
}

PvString PvDbHostAppServices::findTrueTypeFontFile(const PvTtfDescriptor& font)
{
    const auto installed = pvFindInstalledTypeface(font.typeface.toUtf8(), font.isBold(), font.isItalic());
    return installed ? PvString::fromUtf8(*installed) : PvString();
}

PvString PvDbHostAppServices::getFallbackFontName(PvStringView name, PvFontKind kind)
{
    // Letters cannot stand in for shapes, Asian characters or tolerance symbols.
    const bool isToleranceFont =
        kind == PvFontKind::Shx && (pvEqualsNoCase(name, u"gdt") || pvEqualsNoCase(name, u"gdt.shx"));
    if (kind == PvFontKind::Shapes || kind == PvFontKind::BigFont || isToleranceFont)
        return {};
    // Filled letters stand in better for filled letters than strokes do.
    if (kind == PvFontKind::TrueType) {
        if (const auto sans = pvFindDefaultSansFontFile())
            return PvString::fromUtf8(*sans);
    }
    return getAlternateFontName();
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

void* PvDbHostAppServices::findService(const void* key) const
{
    for (const auto& [serviceKey, service] : m_services) {
        if (serviceKey == key)
            return service.get();
    }
    return nullptr;
}
