#include "kernel/db/host/PvDbFontServices.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/host/PvDbFontMap.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/fonts/PvFontTable.h"
#include "kernel/gi/fonts/PvStrokeFont.h"
#include "kernel/gi/fonts/PvTrueTypeFont.h"
#include "kernel/gi/fonts/PvTtfNames.h"
#include "kernel/gi/fonts/shx/PvShxBigFont.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvMessage.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/PvScopeExit.h"
#include "kernel/runtime/PvWarningHold.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "kernel/runtime/streams/PvReadUnchanged.h"
#include "kernel/runtime/streams/PvStreamBuf.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

PV_DEFINE_CLASS(PvDbFontServices);

namespace {

constexpr int kExtensionLength = 4;

struct FoundFont {
    PvSmartPtr<PvFont> font;
    PvString path;
    /// The name by which it was found, which the font then carries.
    PvString name;
};

PvString extensionOf(const PvString& name)
{
    return name.getLength() >= kExtensionLength ? name.right(kExtensionLength).upper() : PvString();
}

bool isTrueTypeName(const PvString& name)
{
    const PvString extension = extensionOf(name);
    return extension == u".TTF" || extension == u".TTC" || extension == u".OTF";
}

/// The shape font whose outline twin a TrueType file is, as "romans__.ttf" with the face RomanS is romans.shx's: such a
/// file pads the shape font's name with underscores, and its face bears that name. None for any other file.
std::optional<PvString> shapeFontOfTwin(const PvString& fileName, const PvString& typeface)
{
    if (!isTrueTypeName(fileName))
        return std::nullopt;
    const int folderEnd = std::max(fileName.reverseFind(u'\\'), fileName.reverseFind(u'/')) + 1;
    const PvString padded = fileName.mid(folderEnd, fileName.getLength() - folderEnd - kExtensionLength);
    PvString name = padded;
    name.trimRight(u'_');
    if (name.isEmpty() || name == padded || !name.equalsNoCase(typeface))
        return std::nullopt;
    return name + u".shx";
}

PvString withoutLeadingBlanks(PvString name)
{
    name.trimLeft();
    return name;
}

/// The style's font file name as it is searched for: old shape sources stand for their compiled files.
PvString searchNameOf(const PvGiTextStyle& style)
{
    PvString name = withoutLeadingBlanks(style.fileName());
    name.replace(u".shp", u".shx");
    return name;
}

const PvDbDatabase* databaseOf(PvRxObject* object)
{
    return pvCast<PvDbDatabase>(object);
}

PvDbHostAppServices& hostOf(const PvDbDatabase& database)
{
    PvDbHostAppServices* host = database.appServices();
    return host ? *host : PvDbHostAppServices::plain();
}

/// A style's fonts depend on its names and on where its drawing lies, whose folder is searched too: drawings of
/// another folder search again, so that they find the fonts that they bring.
PvString tableKey(const PvTtfDescriptor& descriptor, const PvDbDatabase& database)
{
    PvString folder = database.getFilename();
    folder.replace(u'/', u'\\');
    return pvFontKey(descriptor) + u"|" + folder.left(folder.reverseFind(u'\\') + 1);
}

/// The names for which a substitution has been told, each once per process, and the other reports on fonts by keys
/// of their own. Each is noted as it is shown: of the threads that draw, the one whose warnings are given on first
/// tells it.
PvWarnedOnce& reportedNames()
{
    static PvWarnedOnce names;
    return names;
}

/// A report that the search of a style's fonts gave: by the drawing whose style asked, or by its host.
struct FontReport {
    PvString key;
    PvString message;
    bool isDrawings = true;
    /// A further line of the report of the same key before it, told only with that one.
    bool isSequel = false;
};

/// What each search whose font the table keeps reported, by the table's key: another style that finds the font there,
/// as a drawing of the same folder does, reports it again, so that the drawing told of it is the first in drawing
/// order whichever thread searched first. Under the table's lock.
std::map<PvString, std::vector<FontReport>>& reportsOfKeptSearches()
{
    static std::map<PvString, std::vector<FontReport>> reports;
    return reports;
}

/// The reports of the search that the calling thread runs.
thread_local std::vector<FontReport>* t_searchReports = nullptr;

/// By the drawing, where the report is the drawing's and there is one, else by the host.
void report(const FontReport& made, const PvDbDatabase* drawing, PvDbHostAppServices& host)
{
    if (t_searchReports)
        t_searchReports->push_back(made);
    const PvWarningKey once{&reportedNames(), made.key, made.isSequel};
    if (made.isDrawings && drawing)
        drawing->warning(made.message, once);
    else
        host.warning(made.message, once);
}

void report(const FontReport& made, const PvDbDatabase& drawing)
{
    report(made, &drawing, hostOf(drawing));
}

/// Told by the drawing whose style asked: a referenced drawing's own fonts are looked for beside its own file.
void reportSubstitution(const PvString& requested, const PvString& substitute, const PvString& path,
                        const PvDbDatabase& drawing)
{
    if (requested.isEmpty())
        return;
    report({requested, pvFormatMessage(PvMessage::SubstitutingFont, requested, substitute)}, drawing);
    report({requested, pvFormatMessage(PvMessage::FontPath, path), true, true}, drawing);
}

/// Searches for the style's font as its own file, as a typeface, and through the host's substitutes and fallbacks.
class StyleFontSearch
{
public:
    StyleFontSearch(PvGiTextStyle& style, const PvDbDatabase& database, PvFontTable& table)
        : m_style(style), m_database(database), m_host(hostOf(database)), m_table(table), m_name(searchNameOf(style)),
          m_typeface(style.descriptor().typeface)
    {}

    std::optional<FoundFont> byFontMap()
    {
        PvString mapped;
        if (!m_name.isEmpty())
            mapped = m_host.getSubstituteFont(m_name, PvFontKind::Shx);
        else if (!m_typeface.isEmpty())
            mapped = m_host.getSubstituteFont(m_typeface, PvFontKind::TrueType);
        if (mapped.isEmpty())
            return std::nullopt;
        const PvString found = m_host.findFile(mapped, &m_database, FindFileHint::Font);
        PvSmartPtr<PvFont> font = found.isEmpty() ? nullptr : standInInStyle(found);
        if (!font)
            return std::nullopt;
        reportSubstitution(m_name, mapped, found, m_database);
        return FoundFont{std::move(font), found, mapped};
    }

    /// A file that turns out to be a big font answers nothing, and `bigFont` holds it.
    std::optional<FoundFont> byFileName(std::optional<FoundFont>& bigFont)
    {
        if (m_name.isEmpty())
            return std::nullopt;
        const PvString found = m_host.findFile(m_name, &m_database, FindFileHint::Font);
        if (found.isEmpty())
            return std::nullopt;
        m_foundFile = found;
        PvSmartPtr<PvFont> font;
        if (m_typeface.isEmpty()) {
            font = loaded(m_table.loadFontFile(found));
            if (font && font->flags().has(PvFont::Flag::BigFont)) {
                bigFont = FoundFont{std::move(font), found, m_name};
                return std::nullopt;
            }
        } else {
            font = m_table.createTrueTypeFont(m_style.descriptor(), found);
            if (!font) {
                PvTtfDescriptor withoutTypeface = m_style.descriptor();
                withoutTypeface.typeface.clear();
                font = m_table.createTrueTypeFont(withoutTypeface, found);
            }
        }
        return font ? std::optional(FoundFont{std::move(font), found, m_name}) : std::nullopt;
    }

    /// Whether `byFileName` found the style's own file: once the search has come to a stand-in, one that gave no font.
    bool foundOwnFile() const { return !m_foundFile.isEmpty(); }

    std::optional<FoundFont> byTypeface()
    {
        if (m_typeface.isEmpty())
            return std::nullopt;
        const PvString fileName = m_host.findTrueTypeFontFile(m_style.descriptor());
        const PvString found =
            fileName.isEmpty() ? PvString() : m_host.findFile(fileName, &m_database, FindFileHint::TrueTypeFont);
        PvSmartPtr<PvFont> font = m_table.createTrueTypeFont(m_style.descriptor(), found);
        if (!font)
            return std::nullopt;
        // The style's file name is left as the drawing has it, though a file was found: a text style writes that name
        // back when it is saved, and the file found is this machine's, not the drawing's.
        return FoundFont{std::move(font), found, fileName};
    }

    /// A file name without ".shx" may be a typeface's name.
    std::optional<FoundFont> byFileNameAsTypeface()
    {
        const PvString& fileName = m_style.fileName();
        if (fileName.isEmpty() || !m_typeface.isEmpty() || extensionOf(fileName) == u".SHX")
            return std::nullopt;
        PvTtfDescriptor asTypeface = m_style.descriptor();
        // A TrueType file that is not here may name its typeface, whose twin is: "arial.ttf" is Arial.
        asTypeface.typeface =
            isTrueTypeName(fileName) ? fileName.left(fileName.getLength() - kExtensionLength) : fileName;
        asTypeface.fileName.clear();
        const PvString found = m_host.findTrueTypeFontFile(asTypeface);
        PvSmartPtr<PvFont> font = m_table.createTrueTypeFont(asTypeface, found);
        if (!font)
            return std::nullopt;
        return FoundFont{std::move(font), found, fileName};
    }

    /// The outline twin of a shape font falls back as that shape font does.
    std::optional<FoundFont> byFallback()
    {
        PvString name;
        PvFontKind kind = PvFontKind::None;
        if (std::optional<PvString> shapeFont = shapeFontOfTwin(m_style.fileName(), m_typeface)) {
            name = std::move(*shapeFont);
            kind = PvFontKind::Shx;
        } else if (!m_typeface.isEmpty()) {
            name = m_typeface;
            kind = PvFontKind::TrueType;
        } else if (const PvString& fileName = m_style.fileName(); !fileName.isEmpty()) {
            name = fileName;
            kind = isTrueTypeName(fileName) ? PvFontKind::TrueType : PvFontKind::Shx;
            if (kind == PvFontKind::Shx && extensionOf(fileName) != u".SHX")
                name += u".shx";
        }
        const PvString alternative = m_host.getFallbackFontName(name, kind, m_style.descriptor());
        const PvString found =
            alternative.isEmpty() ? PvString() : m_host.findFile(alternative, &m_database, FindFileHint::Font);
        if (found.isEmpty())
            return std::nullopt;
        PvSmartPtr<PvFont> font =
            standInInStyle(found, kind == PvFontKind::TrueType ? standInTypefaceIn(alternative) : PvString());
        if (!font)
            return std::nullopt;
        reportSubstitution(name, alternative, found, m_database);
        return FoundFont{std::move(font), found, name};
    }

private:
    /// The table answers a shape file that it cannot read with its default font, which here means not found.
    PvSmartPtr<PvFont> loaded(PvSmartPtr<PvFont> font) const { return font == m_table.defaultFont() ? nullptr : font; }

    /// The font of a file that stands in for the style's own, an outline face bold and italic as the style asks: the
    /// system makes up the weight and slant that the file lacks, as it does for an installed face without them. The
    /// typeface picks the face among those of a collection; without one it is the file's first.
    PvSmartPtr<PvFont> standInInStyle(const PvString& file, const PvString& typeface = {}) const
    {
        const PvTtfDescriptor& asked = m_style.descriptor();
        if (!isTrueTypeName(file) || (typeface.isEmpty() && !asked.isBold() && !asked.isItalic()))
            return loaded(m_table.loadFontFile(file));
        PvTtfDescriptor standIn;
        standIn.typeface = typeface;
        standIn.setBold(asked.isBold());
        standIn.setItalic(asked.isItalic());
        return m_table.createTrueTypeFont(standIn, file);
    }

    /// The typeface of the face that the host stands in for the style's, where the fallback that it names is that
    /// face's file: a file of several faces, such as one of a proportional and a fixed-pitch face, opens at its first.
    PvString standInTypefaceIn(const PvString& fallback) const
    {
        const std::optional<PvTtfDescriptor> face = m_host.getStandInFace(m_style.descriptor());
        return face && face->fileName == fallback ? face->typeface : PvString();
    }

    PvGiTextStyle& m_style;
    const PvDbDatabase& m_database;
    PvDbHostAppServices& m_host;
    PvFontTable& m_table;
    PvString m_name;
    PvString m_typeface;
    PvString m_foundFile;
};

bool isGdtName(const PvString& name)
{
    return name.equalsNoCase(u"gdt") || name.equalsNoCase(u"gdt.shx");
}

/// A style of shapes whose file is not found, or cannot be read, draws nothing: the host is told once per file name.
void warnOfMissingShapes(const PvString& fileName, const PvString& path, const PvDbDatabase& drawing)
{
    // Shape files have names of their own among those reported, apart from the fonts.
    if (fileName.isEmpty())
        return;
    report({u"shapes|" + fileName,
            path.isEmpty() ? pvFormat(u"The shape file \"%ls\" is not found: its shapes are not drawn", fileName)
                           : pvFormat(u"The shape file \"%ls\" cannot be read: its shapes are not drawn", path)},
           drawing);
}

/// Nothing found: a built-in font, and the host is told once per name.
void useBuiltInFont(PvGiTextStyle& style, PvFontTable& table, const PvDbDatabase& drawing)
{
    const bool isGdt = isGdtName(style.fileName());
    style.setLoadedFont(isGdt ? table.gdtFont() : table.defaultFont());
    const PvString& requested = style.fileName().isEmpty() ? style.descriptor().typeface : style.fileName();
    if (!requested.isEmpty()) {
        report({requested,
                pvFormatMessage(isGdt ? PvMessage::SubstitutingDefaultGdtFont : PvMessage::SubstitutingDefaultFont,
                                requested)},
               drawing);
    }
}

/// What stands in for the fonts of a drawing's styles that are not found, by the table's key, and the keys of the big
/// fonts that are not found. The table keeps neither, so that a folder given to a later conversion, which reads its
/// drawing anew, finds the font; but each text of a proxy's graphics or of a multiline text loads a style of its own,
/// and the drawing searches for each font once. Under the font table's lock.
struct StandInsOfDrawing {
    struct StandIn {
        PvSmartPtr<PvFont> font;
        PvString path;
        /// What its search reported, told again by each style that takes it.
        std::vector<FontReport> reports;
    };
    std::map<PvString, StandIn> fonts;
    std::set<PvString> missingBigFonts;
};

/// The style's big font, found by its own name and beside its regular font.
void loadBigFont(PvGiTextStyle& style, const PvDbDatabase& database, PvFontTable& table, PvDbFontServices& services)
{
    style.setLoadedBigFont(nullptr);
    PvString bigName = withoutLeadingBlanks(style.bigFontFileName());
    if (bigName.isEmpty() || !style.font()->isShxFont())
        return;
    if (!bigName.contains(u'.'))
        bigName += u".shx";
    const PvString bigKey = tableKey({.fileName = bigName}, database);

    PvSmartPtr<PvFont> font;
    PvString path;
    if (const std::optional<PvFontTable::Entry> known = table.findFont(bigKey)) {
        font = known->font;
        path = known->path;
    } else {
        std::set<PvString>& missing = database.feature<StandInsOfDrawing>().missingBigFonts;
        if (missing.contains(bigKey))
            return;
        path = services.getBigFontFilePath(style, const_cast<PvDbDatabase*>(&database));
        font = path.isEmpty() ? nullptr : table.loadFontFile(path);
        if (!font || font == table.defaultFont()) {
            missing.insert(bigKey);
            return;
        }
        if (font->flags().has(PvFont::Flag::BigFont))
            table.addFont(bigKey, font, path);
    }
    auto* bigFont = pvCast<PvShxBigFont>(font.get());
    if (!bigFont) {
        // The style names a regular shape font as its big font: that draws its text.
        style.setLoadedFont(font, path);
        return;
    }
    bigFont->setFileName(bigName);
    if (auto* mainFont = pvCast<PvShxFont>(style.font()))
        bigFont->setBaseFont(PvSmartPtr<PvShxFont>(mainFont));
    style.setLoadedBigFont(font, path);
}

} // namespace

void PvDbFontServices::start()
{
    PvFontTable::start();
    pvTrueTypeEngineRegister();
    pvSystemRegistry().putAt(kServiceName, pvCreate<PvDbFontServices>());
}

void PvDbFontServices::stop()
{
    pvSystemRegistry().remove(kServiceName);
    PvFontTable::stop();
    pvTrueTypeEngineUnregister();
    pvReleaseFontMapper();
    reportedNames().clear();
    reportsOfKeptSearches().clear();
}

PvSmartPtr<PvFont> PvDbFontServices::defaultFont()
{
    PvFontTable* table = PvFontTable::instance();
    return table ? table->defaultFont() : PvSmartPtr<PvFont>(PvStrokeFont::simplex());
}

void PvDbFontServices::loadStyleFonts(PvGiTextStyle& style, PvRxObject* databaseObject)
{
    PvFontTable* table = PvFontTable::instance();
    const PvDbDatabase* database = databaseOf(databaseObject);
    if (!table || !database) {
        style.setLoadedFont(defaultFont());
        return;
    }
    const std::lock_guard lock(table->mutex());
    // A font whose file changed is not handed to another style.
    table->dropChangedFonts();
    const PvString key = tableKey(style.descriptor(), *database);
    std::map<PvString, StandInsOfDrawing::StandIn>& standIns = database->feature<StandInsOfDrawing>().fonts;
    // Nor is a stand-in whose file changed: the font is searched for again, and the file read anew.
    if (const auto standIn = standIns.find(key);
        standIn != standIns.end() && standIn->second.font && PvFontTable::fileChangeOf(*standIn->second.font))
        standIns.erase(standIn);
    const bool wasKept = table->findFont(key).has_value();
    const bool wasSearched = wasKept || standIns.contains(key);
    std::vector<FontReport> reports;
    {
        const PvValueScope reported(t_searchReports, wasSearched ? nullptr : &reports);
        searchStyleFonts(style, *database, *table);
        reportFontFileFailures(hostOf(*database));
    }
    std::map<PvString, std::vector<FontReport>>& kept = reportsOfKeptSearches();
    if (!wasSearched) {
        if (table->findFont(key))
            kept[key] = std::move(reports);
        else if (const auto standIn = standIns.find(key); standIn != standIns.end())
            standIn->second.reports = std::move(reports);
        return;
    }
    const std::vector<FontReport>* made = nullptr;
    if (!wasKept)
        made = &standIns.find(key)->second.reports;
    else if (const auto found = kept.find(key); found != kept.end())
        made = &found->second;
    if (made) {
        for (const FontReport& each : *made)
            report(each, *database);
    }
}

void PvDbFontServices::reportFontFileFailures(PvDbHostAppServices& host)
{
    PvFontTable* table = PvFontTable::instance();
    if (!table)
        return;
    const std::lock_guard lock(table->mutex());
    table->dropChangedFonts();
    for (PvString& failure : table->takeReadingFailures())
        report({u"failure|" + failure, std::move(failure), false}, nullptr, host);
}

void PvDbFontServices::searchStyleFonts(PvGiTextStyle& style, const PvDbDatabase& database, PvFontTable& table)
{
    const PvString key = tableKey(style.descriptor(), database);
    if (const std::optional<PvFontTable::Entry> known = table.findFont(key)) {
        // A big font's key is that of a style which names the same file as its font.
        if (known->font->flags().has(PvFont::Flag::BigFont) && !style.isShapeFile()) {
            style.setLoadedFont(table.defaultFont());
            style.setLoadedBigFont(known->font, known->path);
            return;
        }
        style.setLoadedFont(known->font, known->path);
        if (style.isShapeFile())
            style.setShapeFontResolved(true);
        else
            loadBigFont(style, database, table, *this);
        return;
    }
    if (style.isShapeFile()) {
        loadShapeFile(style, database, table, key);
        return;
    }
    std::map<PvString, StandInsOfDrawing::StandIn>& standIns = database.feature<StandInsOfDrawing>().fonts;
    if (const auto standIn = standIns.find(key); standIn != standIns.end()) {
        style.setLoadedFont(standIn->second.font, standIn->second.path);
        loadBigFont(style, database, table, *this);
        return;
    }

    StyleFontSearch search(style, database, table);
    std::optional<FoundFont> bigFont;
    std::optional<FoundFont> found = search.byFontMap();
    if (!found)
        found = search.byFileName(bigFont);
    if (bigFont) {
        // The style names a big font as its font: its other characters draw in the default font.
        style.setLoadedFont(table.defaultFont());
        style.setLoadedBigFont(bigFont->font, bigFont->path);
        bigFont->font->setFileName(bigFont->name);
        table.addFont(key, bigFont->font, bigFont->path);
        return;
    }
    if (!found)
        found = search.byTypeface();
    if (!found)
        found = search.byFileNameAsTypeface();
    if (found) {
        style.setLoadedFont(found->font, found->path);
        found->font->setFileName(found->name);
        table.addFont(key, found->font, found->path);
    } else {
        if ((found = search.byFallback()))
            style.setLoadedFont(found->font, found->path);
        else
            useBuiltInFont(style, table, database);
        // What stands in for a font that is not found is kept by the drawing alone: the font may turn up in a folder
        // that the host is given later, and the next drawing's search finds it. One whose file is there but cannot be
        // read is kept, so that no drawing searches, and reads the file, again.
        if (search.foundOwnFile())
            table.addFont(key, PvSmartPtr<PvFont>(style.font()), style.fontFilePath());
        else
            standIns.emplace(key, StandInsOfDrawing::StandIn{PvSmartPtr<PvFont>(style.font()), style.fontFilePath()});
    }
    // The big font is looked for beside a stand-in too, on every load alike: its characters do not depend on the
    // regular font.
    loadBigFont(style, database, table, *this);
}

void PvDbFontServices::loadShapeFile(PvGiTextStyle& style, const PvDbDatabase& database, PvFontTable& table,
                                     const PvString& key)
{
    if (style.isShapeFontResolved())
        return;
    const PvString path = getFontFilePath(style, const_cast<PvDbDatabase*>(&database));
    PvSmartPtr<PvFont> font = path.isEmpty() ? nullptr : table.loadFontFile(path);
    if (font && font != table.defaultFont()) {
        style.setShapeFontResolved(true);
        font->setFileName(path);
        table.addFont(key, font, path);
    } else {
        font = table.blankFont();
        warnOfMissingShapes(style.fileName(), path, database);
    }
    style.setLoadedFont(font, path);
}

PvString PvDbFontServices::getFontFilePath(const PvGiTextStyle& style, PvRxObject* databaseObject)
{
    const PvDbDatabase* database = databaseOf(databaseObject);
    if (!database)
        return {};
    PvDbHostAppServices& host = hostOf(*database);
    const PvString name = withoutLeadingBlanks(style.fileName());
    const PvString& typeface = style.descriptor().typeface;
    const auto find = [&](const PvString& file, FindFileHint hint) {
        return file.isEmpty() ? PvString() : host.findFile(file, database, hint);
    };

    if (style.isShapeFile() && !style.isShapeFontResolved()) {
        PvString found = find(host.getSubstituteFont(name, PvFontKind::Shapes), FindFileHint::ShapeFont);
        if (found.isEmpty())
            found = find(name, FindFileHint::ShapeFont);
        if (found.isEmpty())
            found = find(host.getFallbackFontName(name, PvFontKind::Shapes, {}), FindFileHint::ShapeFont);
        return found;
    }

    PvString mapped;
    if (!name.isEmpty())
        mapped = host.getSubstituteFont(name, PvFontKind::Shx);
    else if (!typeface.isEmpty())
        mapped = host.getSubstituteFont(typeface, PvFontKind::TrueType);
    PvString found = find(mapped, FindFileHint::Font);
    if (found.isEmpty())
        found = find(name, FindFileHint::Font);
    if (found.isEmpty() && !typeface.isEmpty())
        found = find(host.findTrueTypeFontFile(style.descriptor()), FindFileHint::TrueTypeFont);
    if (found.isEmpty()) {
        const bool byTypeface = !typeface.isEmpty();
        const PvFontKind kind = byTypeface ? PvFontKind::TrueType : name.isEmpty() ? PvFontKind::None : PvFontKind::Shx;
        found =
            find(host.getFallbackFontName(byTypeface ? typeface : name, kind, style.descriptor()), FindFileHint::Font);
    }
    return found;
}

PvString PvDbFontServices::getBigFontFilePath(const PvGiTextStyle& style, PvRxObject* databaseObject)
{
    const PvDbDatabase* database = databaseOf(databaseObject);
    const PvString bigName = withoutLeadingBlanks(style.bigFontFileName());
    if (!database || bigName.isEmpty())
        return {};
    PvDbHostAppServices& host = hostOf(*database);
    const PvString mapped = host.getSubstituteFont(bigName, PvFontKind::BigFont);
    PvString found = mapped.isEmpty() ? PvString() : host.findFile(mapped, database, FindFileHint::Font);
    if (found.isEmpty())
        found = host.findFile(bigName, database, FindFileHint::ShapeFont);
    if (found.isEmpty()) {
        const PvString fallback = host.getFallbackFontName(bigName, PvFontKind::BigFont, {});
        if (!fallback.isEmpty())
            found = host.findFile(fallback, database, FindFileHint::Font);
    }
    return found;
}

std::optional<PvTtfDescriptor> PvDbFontServices::getTtfDescriptorFromFile(const PvString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    PvRxSystemServices& system = pvSystemServices();
    PvSmartPtr<PvStreamBuf> file;
    try {
        if (!system.accessFile(path))
            return std::nullopt;
        file = system.createFile(path);
        if (!file)
            return std::nullopt;
        file->rewind();
        return pvReadUnchanged(*file, [&] { return pvReadTtfNames(file->readBytes(file->length())); });
    } catch (const PvError& error) {
        // A file that is no TrueType font has no names, as it has no face; one that another program changed while
        // its names were read is told of with the font files.
        PvFontTable* table = PvFontTable::instance();
        if (table && file && pvWasChangedSinceOpened(*file))
            table->noteReadingFailure(error.message());
        return std::nullopt;
    }
}
