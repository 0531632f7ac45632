// An outline font file, TrueType or OpenType, single or a collection: opened plain and as a made-up bold italic, its
// names, metrics, tables and character map read, characters of several scripts measured and drawn (flattened and cut
// into triangles) at three qualities, right-to-left and joining texts shaped where the face has their characters,
// and the first glyphs of the face drawn by index. Seeds: small installed fonts and fonts written by `seeds.sh`.
#include "kernel/gi/conveyor/PvGiConveyorGeometry.h"
#include "kernel/gi/fonts/PvTrueTypeFont.h"
#include "kernel/runtime/PvError.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

/// Enough for the outlines of each kind of glyph that a face holds, while an input stays quick: the sanitized build
/// takes some milliseconds to flatten a glyph and cut it into triangles, and the finest quality, which cuts each
/// curve into 64 lines, far longer.
constexpr std::size_t kDrawnCharacters = 48;
constexpr std::size_t kFinestCharacters = 6;
constexpr std::uint32_t kDrawnGlyphIndices = 48;
/// Characters of the scripts that the kernel draws: Latin, Greek, Cyrillic, Hebrew, Arabic, Devanagari, Thai, CJK,
/// a ligature, combining marks and one beyond the basic plane.
constexpr std::u32string_view kScriptCharacters =
    U"Aa0?\u00e9\u0131\u03a9\u03c9\u0416\u0436\u05d0\u05e9\u0627\u0644\u0645\u0628\u0915\u094d\u0937\u0e01\u0e31"
    U"\u4e2d\u6587\u3042\uac00\ufb01\u0301\u0308\U0001d400";
/// Texts that shaping joins, reorders or turns into ligatures, and whether they read right to left.
struct ShapedText {
    std::u32string_view text;
    bool rightToLeft;
};
constexpr ShapedText kShapedTexts[] = {
    {U"\u0645\u0631\u062d\u0628\u0627 \u0644\u0627", true},              // Arabic, with the lam-alef ligature
    {U"\u05e9\u05b8\u05c1\u05dc\u05d5\u05b9\u05dd", true},               // Hebrew, with points
    {U"\u0915\u094d\u0937\u093f \u0939\u093f\u0902\u0926\u0940", false}, // Devanagari, a conjunct and a pre-base vowel
    {U"office AV\u0301 fi", false},
    {U"abc \u05d0\u05d1 123 \u0627\u0628", false}, // both directions in one text
};
/// Tables that a device asks for when it draws with the file's own text output.
constexpr std::uint32_t kTables[] = {0x68656164 /*head*/, 0x6e616d65 /*name*/, 0x636d6170 /*cmap*/,
                                     0x4f532f32 /*OS/2*/, 0x676c7966 /*glyf*/, 0x43464620 /*CFF */};
/// Coarse, of a deviation, and the finest, at which the deviation is 0.
constexpr int kCoarseQuality = 0;
constexpr int kFineQuality = 75;
constexpr int kFinestQuality = 100;

/// Reads every point and every triangle corner that it is given, so that the sanitizers see one that was never
/// written, and stops the process at a corner, face list entry or extreme that lies outside its shell.
class GlyphReader final : public PvGiEmptyGeometry
{
public:
    explicit GlyphReader(bool measuresOnly) : m_measuresOnly(measuresOnly) {}

    bool measuresOnly() const override { return m_measuresOnly; }

    void glyphProc(const PvGiShell& outline, const PvGiGlyphTriangles& triangles) override
    {
        shellProc(outline);
        for (const std::array<std::int32_t, 3>& triangle : triangles.triangles)
            for (const std::int32_t corner : triangle)
                read(vertexOf(outline, corner));
        for (const std::int32_t vertex : triangles.extremes)
            read(vertexOf(outline, vertex));
        for (const PvGiGlyphTriangles::Face& face : triangles.faces) {
            if (face.faceListOffset < 0 || static_cast<std::size_t>(face.faceListOffset) >= outline.faceList.size() ||
                face.firstTriangle < 0 || face.triangleCount < 0 ||
                static_cast<std::size_t>(face.firstTriangle) + static_cast<std::size_t>(face.triangleCount) >
                    triangles.triangles.size())
                std::abort();
        }
    }
    /// Each loop of the face list: its count, then as many vertices.
    void shellProc(const PvGiShell& shell) override
    {
        for (std::size_t at = 0; at < shell.faceList.size();) {
            const std::size_t count = static_cast<std::size_t>(std::abs(shell.faceList[at]));
            if (count > shell.faceList.size() - at - 1)
                std::abort();
            for (std::size_t k = 1; k <= count; ++k)
                read(vertexOf(shell, shell.faceList[at + k]));
            at += count + 1;
        }
    }
    void polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d*, const PvGeVector3d*,
                      PvGiMarker) override
    {
        for (const PvGePoint3d& point : points)
            read(point);
    }

private:
    static const PvGePoint3d& vertexOf(const PvGiShell& shell, std::int32_t vertex)
    {
        if (vertex < 0 || static_cast<std::size_t>(vertex) >= shell.vertices.size())
            std::abort();
        return shell.vertices[static_cast<std::size_t>(vertex)];
    }
    void read(const PvGePoint3d& point) { m_sum = m_sum + point.x + point.y + point.z; }

    bool m_measuresOnly;
    /// Volatile, so that no read is left out.
    volatile double m_sum = 0.0;
};

/// The reader opens a font by its file, for each window that it reads: each input is written to one file of this
/// process, which goes when the process ends.
class InputFile
{
public:
    InputFile()
    {
        const char* folder = std::getenv("TMPDIR");
        m_path = std::string(folder && *folder ? folder : "/tmp") + "/fuzz-truetype-face-" + std::to_string(getpid());
    }
    ~InputFile() { std::remove(m_path.c_str()); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

const std::string& inputPath()
{
    static const InputFile file;
    return file.path();
}

bool writeInput(const std::uint8_t* data, std::size_t size)
{
    std::ofstream file(inputPath(), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(file.flush());
}

void readNames(PvTrueTypeFont& font)
{
    font.getDescriptor();
    font.fileFace();
    font.getAbove();
    font.getBelow();
    font.getUnderlinePos(1.0);
    font.getOverlinePos(1.0);
    std::array<std::uint8_t, 64> buffer{};
    for (const std::uint32_t tag : kTables) {
        const std::optional<std::size_t> size = font.getFontData(tag, 0, {});
        font.getFontData(tag, 0, buffer);
        if (size)
            font.getFontData(tag, *size / 2, buffer);
    }
}

/// Only the characters that the face has: the others are taken from installed fonts, which are no input.
void drawCharacters(PvTrueTypeFont& font, std::span<const char32_t> characters, int quality, GlyphReader& drawer,
                    GlyphReader& measurer)
{
    using Flag = PvTextProperties::Flag;
    const PvTextProperties properties{.flags = PvFlags<Flag>(Flag::Underlined) | Flag::Overlined | Flag::Striked,
                                      .tracking = 1.5,
                                      .quality = quality};
    for (const char32_t character : characters) {
        if (!font.hasCharacter(character))
            continue;
        font.getCharAdvance(character, properties);
        font.drawCharacter(character, measurer, properties);
        font.drawCharacter(character, drawer, properties);
    }
}

void shapeTexts(PvTrueTypeFont& font, GlyphReader& drawer)
{
    const PvTextProperties properties{.quality = 100};
    std::optional<PvShapedGlyph> any;
    for (const ShapedText& shaped : kShapedTexts) {
        if (!std::ranges::all_of(shaped.text, [&](char32_t character) { return font.hasCharacter(character); }))
            continue;
        font.needsReordering(shaped.text);
        for (const PvShapedGlyph& glyph : font.getGlyphPlacement(shaped.text, properties)) {
            font.drawGlyph(glyph, drawer, properties);
            any = glyph;
        }
    }
    // Glyphs that no character maps to, which shaping may choose: by index, as shaping gives them.
    if (any) {
        for (std::uint32_t index = 0; index < kDrawnGlyphIndices; ++index)
            font.drawGlyph({.face = any->face, .index = index}, drawer, properties);
    }
}

/// Every quality and shaping only where `isThorough`: a made-up bold italic differs in its outlines alone.
void readFont(PvTrueTypeFont& font, bool isThorough)
{
    readNames(font);
    std::u32string characters(kScriptCharacters);
    for (const char16_t character : font.getAvailableChars()) {
        if (characters.size() >= kScriptCharacters.size() + kDrawnCharacters)
            break;
        characters.push_back(character);
    }
    GlyphReader drawer(false);
    GlyphReader measurer(true);
    drawCharacters(font, characters, kFineQuality, drawer, measurer);
    if (isThorough) {
        drawCharacters(font, characters, kCoarseQuality, drawer, measurer);
        drawCharacters(font, std::span(characters).last(std::min(characters.size(), kFinestCharacters)), kFinestQuality,
                       drawer, measurer);
        shapeTexts(font, drawer);
    }
    font.fileChangeError();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!writeInput(data, size))
        return 0;
    const PvString path = PvString::fromUtf8(inputPath());
    try {
        // A typeface that no face has makes the font look through every face of a collection.
        PvTtfDescriptor plain{.typeface = u"Fuzz"};
        PvTtfDescriptor boldItalic;
        boldItalic.setBold(true);
        boldItalic.setItalic(true);
        const PvSmartPtr<PvTrueTypeFont> font = PvTrueTypeFont::open(path, plain);
        if (!font)
            return 0;
        readFont(*font, true);
        if (const PvSmartPtr<PvTrueTypeFont> made = PvTrueTypeFont::open(path, boldItalic))
            readFont(*made, false);
    } catch (const PvError&) {
    }
    return 0;
}
