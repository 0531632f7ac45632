#include "platform/PvOutlineFace.h"

#include "platform/PvPlatformFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

namespace {

/// A font file read where FreeType asks, a window of it at a time, each through a descriptor opened for it alone: a
/// face keeps neither a descriptor nor a mapping for as long as it lives, however many faces there are. Each window
/// is read only from the file that the face was opened from, as it was then; once the file has changed, nothing more
/// is read, and the reader says how it changed. A window whose file cannot be opened, as when the process is short of
/// descriptors or the file is away for a while, is not read, and is asked of the file again the next time.
class FontFileReader
{
public:
    /// FreeType reads the header fields of a table a few bytes at a time, and a glyph's outline in one piece of some
    /// hundred bytes; a window of twice this serves every read of this size or less that begins within its first half.
    static constexpr std::size_t kWindowBytes = 8 * 1024;

    /// Nothing when the file has no bytes to read, or cannot be opened, for which `openFailure` takes the reason.
    static std::optional<FontFileReader> open(const std::string& path, std::string* openFailure)
    {
        std::optional<PvPlatformFile> file =
            PvPlatformFile::open(path, PvFileAccess::Read, PvFileCreation::OpenExisting);
        if (!file && openFailure)
            *openFailure = std::generic_category().message(errno);
        std::optional<PvFileIdentity> identity = file ? file->identity() : std::nullopt;
        if (!identity || identity->size <= 0)
            return std::nullopt;
        return FontFileReader(path, *identity);
    }

    std::uint64_t size() const { return static_cast<std::uint64_t>(m_identity.size); }
    PvFileChange change() const { return m_change; }
    /// How many times a window could not be read because the file could not be opened.
    std::size_t failedOpens() const { return m_failedOpens; }
    /// The system's reason for the last failed open since the last call.
    std::optional<std::string> takeOpenFailure() { return std::exchange(m_openFailure, std::nullopt); }

    /// As many bytes as FreeType asked for, or none when the file no longer gives them.
    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> buffer)
    {
        if (offset > size() || buffer.size() > size() - offset)
            return 0;
        if (buffer.size() > kWindowBytes)
            return readFromFile(offset, buffer) ? buffer.size() : 0;
        if (offset < m_windowStart || offset + buffer.size() > m_windowStart + m_window.size()) {
            const std::uint64_t start = offset / kWindowBytes * kWindowBytes;
            m_window.resize(static_cast<std::size_t>(std::min<std::uint64_t>(2 * kWindowBytes, size() - start)));
            m_windowStart = start;
            if (!readFromFile(start, m_window)) {
                m_window.clear();
                return 0;
            }
        }
        std::copy_n(m_window.begin() + static_cast<std::ptrdiff_t>(offset - m_windowStart), buffer.size(),
                    buffer.begin());
        return buffer.size();
    }

private:
    FontFileReader(std::string path, PvFileIdentity identity) : m_path(std::move(path)), m_identity(identity) {}

    bool readFromFile(std::uint64_t offset, std::span<std::uint8_t> bytes)
    {
        if (m_change != PvFileChange::None)
            return false;
        const std::optional<PvPlatformFile> file =
            PvPlatformFile::open(m_path, PvFileAccess::Read, PvFileCreation::OpenExisting);
        if (!file) {
            m_openFailure = std::generic_category().message(errno);
            ++m_failedOpens;
            return false;
        }
        const std::optional<PvFileIdentity> now = file->identity();
        if (!now)
            m_change = PvFileChange::Unreadable;
        else if (*now != m_identity)
            m_change = now->size < m_identity.size ? PvFileChange::CutShort : PvFileChange::Written;
        else if (!file->readAt(offset, bytes))
            m_change = PvFileChange::Unreadable;
        return m_change == PvFileChange::None;
    }

    std::string m_path;
    PvFileIdentity m_identity;
    std::vector<std::uint8_t> m_window;
    std::uint64_t m_windowStart = 0;
    PvFileChange m_change = PvFileChange::None;
    std::size_t m_failedOpens = 0;
    std::optional<std::string> m_openFailure;
};

} // namespace

struct PvOutlineFace::Library {
    explicit Library(FontFileReader fileReader) : reader(std::move(fileReader))
    {
        stream.size = static_cast<unsigned long>(reader.size());
        stream.descriptor.pointer = &reader;
        stream.read = &Library::readStream;
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    ~Library()
    {
        if (shaper)
            hb_font_destroy(shaper);
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }

    /// A read of no bytes is a seek, which answers 0 where it may go.
    static unsigned long readStream(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count)
    {
        auto& reader = *static_cast<FontFileReader*>(stream->descriptor.pointer);
        if (count == 0)
            return offset <= reader.size() ? 0 : 1;
        return static_cast<unsigned long>(reader.read(offset, {buffer, count}));
    }

    /// The file's bytes, which the face reads as long as it lives.
    FontFileReader reader;
    /// What FreeType reads the file through; the face keeps a pointer to it.
    FT_StreamRec stream = {};
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    /// Made when a text is first shaped; it reads the face's tables itself and works in the file's units.
    hb_font_t* shaper = nullptr;
};

PvOutlineFace::~PvOutlineFace() = default;

std::unique_ptr<PvOutlineFace> PvOutlineFace::open(const std::string& path, int faceIndex, PvFileChange* change,
                                                   std::string* openFailure)
{
    std::optional<FontFileReader> reader = FontFileReader::open(path, openFailure);
    if (!reader)
        return nullptr;
    auto library = std::make_unique<Library>(std::move(*reader));
    if (FT_Init_FreeType(&library->library) != 0)
        return nullptr;
    FT_Open_Args arguments = {};
    arguments.flags = FT_OPEN_STREAM;
    arguments.stream = &library->stream;
    const bool isOpened = FT_Open_Face(library->library, &arguments, faceIndex, &library->face) == 0;
    if (library->reader.change() != PvFileChange::None) {
        if (change)
            *change = library->reader.change();
        return nullptr;
    }
    if (!isOpened) {
        // The file opened once, to be measured, and not again for FreeType to read the face.
        if (std::optional<std::string> reason = library->reader.takeOpenFailure(); reason && openFailure)
            *openFailure = std::move(*reason);
        return nullptr;
    }
    const FT_Face face = library->face;
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0)
        return nullptr;
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);

    std::unique_ptr<PvOutlineFace> result(new PvOutlineFace());
    result->m_familyName = face->family_name ? face->family_name : "";
    result->m_isBold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    result->m_isItalic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    Metrics& metrics = result->m_metrics;
    metrics.unitsPerEm = face->units_per_EM;
    metrics.ascender = face->ascender;
    metrics.descender = face->descender;
    metrics.lineHeight = face->height;
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 && os2->version != 0xFFFF) {
        metrics.averageWidth = os2->xAvgCharWidth;
        metrics.capitalHeight = os2->version >= 2 ? os2->sCapHeight : 0;
    }
    if (metrics.averageWidth <= 0.0)
        metrics.averageWidth = face->units_per_EM / 2.0;
    result->m_library = std::move(library);
    return result;
}

PvFileChange PvOutlineFace::changeSinceOpened() const
{
    return m_library->reader.change();
}

std::optional<std::string> PvOutlineFace::takeOpenFailure()
{
    return m_library->reader.takeOpenFailure();
}

bool PvOutlineFace::hasCharacter(char32_t character) const
{
    return FT_Get_Char_Index(m_library->face, character) != 0;
}

std::uint32_t PvOutlineFace::glyphIndex(char32_t character) const
{
    return FT_Get_Char_Index(m_library->face, character);
}

std::vector<char32_t> PvOutlineFace::characters() const
{
    std::vector<char32_t> found;
    FT_UInt index = 0;
    for (FT_ULong code = FT_Get_First_Char(m_library->face, &index); index != 0;
         code = FT_Get_Next_Char(m_library->face, code, &index))
        found.push_back(static_cast<char32_t>(code));
    return found;
}

namespace {

/// As much as the library's own emboldening: a 24th of the em, half of it to each side of a stroke.
FT_Pos emboldeningOf(FT_Face face, bool embolden)
{
    return embolden ? static_cast<FT_Pos>(face->units_per_EM / 24) : 0;
}

} // namespace

std::optional<PvOutlineFace::Outline> PvOutlineFace::outline(char32_t character, bool embolden)
{
    const FT_UInt index = FT_Get_Char_Index(m_library->face, character);
    if (index == 0)
        return std::nullopt;
    return glyphOutline(index, embolden);
}

std::vector<PvOutlineFace::ShapedGlyph> PvOutlineFace::shape(std::u32string_view text, bool rightToLeft, bool embolden)
{
    Library& library = *m_library;
    const std::size_t failedOpens = library.reader.failedOpens();
    if (!library.shaper) {
        hb_face_t* face = hb_ft_face_create_referenced(library.face);
        library.shaper = hb_font_create(face);
        hb_face_destroy(face);
    }
    using Buffer = std::unique_ptr<hb_buffer_t, decltype(&hb_buffer_destroy)>;
    const Buffer buffer(hb_buffer_create(), hb_buffer_destroy);
    hb_buffer_add_utf32(buffer.get(), reinterpret_cast<const std::uint32_t*>(text.data()),
                        static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb_buffer_guess_segment_properties(buffer.get());
    hb_buffer_set_direction(buffer.get(), rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_shape(library.shaper, buffer.get(), nullptr, 0);

    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), &count);
    const double strength = static_cast<double>(emboldeningOf(library.face, embolden));
    std::vector<ShapedGlyph> glyphs;
    glyphs.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        const double advance = positions[i].x_advance;
        glyphs.push_back({.index = infos[i].codepoint,
                          .cluster = infos[i].cluster,
                          .advanceX = advance + (advance != 0.0 ? strength : 0.0),
                          .advanceY = static_cast<double>(positions[i].y_advance),
                          .offsetX = static_cast<double>(positions[i].x_offset),
                          .offsetY = static_cast<double>(positions[i].y_offset)});
    }
    // The shaper keeps the tables that it read: one that missed some, which the file did not give then, reads them
    // again the next time.
    if (library.reader.failedOpens() != failedOpens) {
        hb_font_destroy(library.shaper);
        library.shaper = nullptr;
    }
    return glyphs;
}

std::optional<PvOutlineFace::Outline> PvOutlineFace::glyphOutline(std::uint32_t index, bool embolden)
{
    const FT_Face face = m_library->face;
    if (index >= static_cast<std::uint32_t>(face->num_glyphs))
        return std::nullopt;
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return std::nullopt;

    const FT_GlyphSlot slot = face->glyph;
    const FT_Pos strength = emboldeningOf(face, embolden);
    if (strength != 0 && slot->outline.n_points > 0)
        FT_Outline_Embolden(&slot->outline, strength);
    const FT_Outline& source = slot->outline;
    Outline result;
    result.advanceX = static_cast<double>(slot->advance.x + (slot->advance.x != 0 ? strength : 0));
    result.advanceY = static_cast<double>(slot->advance.y);
    result.points.reserve(static_cast<std::size_t>(source.n_points));
    for (int i = 0; i < source.n_points; ++i) {
        const char tag = FT_CURVE_TAG(source.tags[i]);
        const PointKind kind = tag == FT_CURVE_TAG_ON      ? PointKind::OnCurve
                               : tag == FT_CURVE_TAG_CUBIC ? PointKind::Cubic
                                                           : PointKind::Quadratic;
        result.points.push_back(
            {static_cast<double>(source.points[i].x), static_cast<double>(source.points[i].y), kind});
    }
    // FreeType has checked that the ends rise and stay within the points.
    for (int i = 0; i < source.n_contours; ++i)
        result.contourEnds.push_back(static_cast<std::size_t>(source.contours[i]) + 1);
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    result.minX = static_cast<double>(box.xMin);
    result.minY = static_cast<double>(box.yMin);
    result.maxX = static_cast<double>(box.xMax);
    result.maxY = static_cast<double>(box.yMax);
    return result;
}

std::optional<std::size_t> PvOutlineFace::tableData(std::uint32_t tag, std::size_t offset,
                                                    std::span<std::uint8_t> buffer)
{
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(m_library->face, tag, 0, nullptr, &length) != 0 || offset > length)
        return std::nullopt;
    const std::size_t available = length - offset;
    const std::size_t wanted = std::min(available, buffer.size());
    if (wanted > 0) {
        FT_ULong read = wanted;
        if (FT_Load_Sfnt_Table(m_library->face, tag, static_cast<FT_Long>(offset), buffer.data(), &read) != 0)
            return std::nullopt;
    }
    return available;
}

namespace {

using Pattern = std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)>;
using CharSet = std::unique_ptr<FcCharSet, decltype(&FcCharSetDestroy)>;

/// fontconfig's best match for a character, asked of it anew.
std::optional<PvInstalledFace> matchFontForCharacter(char32_t character, const std::string& family)
{
    const Pattern pattern(FcPatternCreate(), FcPatternDestroy);
    const CharSet wanted(FcCharSetCreate(), FcCharSetDestroy);
    if (!pattern || !wanted || !FcCharSetAddChar(wanted.get(), character))
        return std::nullopt;
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted.get());
    if (!family.empty())
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const Pattern match(FcFontMatch(nullptr, pattern.get(), &result), FcPatternDestroy);
    if (!match)
        return std::nullopt;
    // The best match need not have the character: fontconfig always answers something.
    FcCharSet* has = nullptr;
    FcChar8* file = nullptr;
    if (FcPatternGetCharSet(match.get(), FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, character) ||
        FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch)
        return std::nullopt;
    int index = 0;
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
    return PvInstalledFace{reinterpret_cast<const char*>(file), index};
}

/// Matching weighs each installed font by whether it has the character, and by nothing else that depends on the
/// character. Two characters that the same fonts have therefore match the same font, and the thousands of characters
/// of a script, which a few fonts share, cost a match or two: the matches are kept by the set of fonts that have the
/// character. Any thread may ask.
class FallbackFonts
{
public:
    static FallbackFonts& instance()
    {
        static FallbackFonts fonts;
        return fonts;
    }

    std::optional<PvInstalledFace> find(char32_t character, const std::string& family)
    {
        const std::lock_guard lock(m_mutex);
        if (!readInstalledFonts())
            return matchFontForCharacter(character, family);
        Key key{family, coverageOf(character)};
        // A character that no font has has no match; fonts without a character map count as having it, as the
        // matching scores them.
        if (std::ranges::none_of(key.coverage, [](std::uint64_t bits) { return bits != 0; }))
            return std::nullopt;
        if (const auto known = m_matches.find(key); known != m_matches.end())
            return known->second;
        std::optional<PvInstalledFace> face = matchFontForCharacter(character, family);
        m_matches.emplace(std::move(key), face);
        return face;
    }

private:
    /// One bit a font, in the order of the installed fonts.
    using Coverage = std::vector<std::uint64_t>;
    static constexpr std::size_t kFontsPerWord = 64;

    struct Key {
        std::string family;
        Coverage coverage;
        auto operator<=>(const Key&) const = default;
    };

    /// The character maps of the fonts that matching chooses from, read again when fontconfig has read its fonts
    /// anew. False when it has none to give.
    bool readInstalledFonts()
    {
        FcConfig* const config = FcConfigGetCurrent();
        if (!config)
            return false;
        FcFontSet* const sets[] = {FcConfigGetFonts(config, FcSetSystem), FcConfigGetFonts(config, FcSetApplication)};
        if (config == m_config && std::ranges::equal(sets, m_sets))
            return true;
        m_config = config;
        std::ranges::copy(sets, m_sets.begin());
        m_charSets.clear();
        m_matches.clear();
        for (FcFontSet* const set : sets) {
            for (int font = 0; set && font < set->nfont; ++font) {
                FcCharSet* charSet = nullptr;
                if (FcPatternGetCharSet(set->fonts[font], FC_CHARSET, 0, &charSet) != FcResultMatch)
                    charSet = nullptr;
                m_charSets.push_back(charSet);
            }
        }
        return true;
    }

    Coverage coverageOf(char32_t character) const
    {
        Coverage coverage((m_charSets.size() + kFontsPerWord - 1) / kFontsPerWord, 0);
        for (std::size_t font = 0; font < m_charSets.size(); ++font) {
            if (!m_charSets[font] || FcCharSetHasChar(m_charSets[font], character))
                coverage[font / kFontsPerWord] |= std::uint64_t{1} << (font % kFontsPerWord);
        }
        return coverage;
    }

    std::mutex m_mutex;
    FcConfig* m_config = nullptr;
    std::array<FcFontSet*, 2> m_sets{};
    std::vector<FcCharSet*> m_charSets;
    std::map<Key, std::optional<PvInstalledFace>> m_matches;
};

} // namespace

std::optional<PvInstalledFace> pvFindFontForCharacter(char32_t character, const std::string& family)
{
    return FallbackFonts::instance().find(character, family);
}

namespace {

std::optional<std::string> findDefaultSansFontFile()
{
    const Pattern pattern(FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif")), FcPatternDestroy);
    if (!pattern)
        return std::nullopt;
    FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const Pattern match(FcFontMatch(nullptr, pattern.get(), &result), FcPatternDestroy);
    FcChar8* file = nullptr;
    FcBool isOutline = FcFalse;
    if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetBool(match.get(), FC_OUTLINE, 0, &isOutline) != FcResultMatch || !isOutline)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(file));
}

} // namespace

/// Asked once: the installed fonts are read once too, and a text in a missing typeface asks for every run of it.
std::optional<std::string> pvFindDefaultSansFontFile()
{
    static const std::optional<std::string> file = findDefaultSansFontFile();
    return file;
}
