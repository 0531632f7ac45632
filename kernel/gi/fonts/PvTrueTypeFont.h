/// Outline fonts, TrueType and OpenType, whose characters draw as filled shapes.
#pragma once

#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/gi/PvGiPrimitives.h"
#include "kernel/gi/fonts/PvFont.h"
#include "kernel/runtime/PvError.h"
#include "platform/PvOutlineFace.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

/// One character, flattened at a deviation, with the face list that tells its outer contours from its holes. A glyph
/// that was only measured has its advance alone, and one that was never drawn no triangles.
struct PvTtfGlyph {
    double deviation = 0.0;
    /// Those of the contours, then those that the cut made where the edges of a face cross, which only its triangles
    /// use.
    std::vector<PvGePoint3d> points;
    std::size_t contourPoints = 0;
    std::vector<std::int32_t> faceList;
    PvGeVector2d advance;
    PvGeExtents2d box;
    /// The faces cut into triangles, which every drawing of the glyph shares.
    std::vector<PvGiGlyphTriangles::Face> cutFaces;
    std::vector<std::array<std::int32_t, 3>> triangles;
    /// Found with the faces; none without them.
    std::array<std::int32_t, kPvGiGlyphExtremes> extremes{};

    PvGiGlyphTriangles cut() const
    {
        return {cutFaces, triangles, faceList.empty() ? std::span<const std::int32_t>() : extremes};
    }
};

/// Gives the glyph the points, box and faces of its flattened contours, closed and in font units, and the extremes by
/// which it is measured. Each crossing of a contour with itself becomes a point of both its edges; the largest
/// contours are outer ones, and those that lie in them holes, and outer ones again within those.
void pvTtfShapeGlyph(std::vector<std::vector<PvGePoint2d>> contours, PvTtfGlyph& glyph);
/// Cuts the faces of a shaped glyph into triangles, which only its drawing needs.
void pvTtfCutGlyph(PvTtfGlyph& glyph);

/// Units in which a capital A is 1000 high. A character that the face lacks is taken from an installed font that has
/// it, scaled to the same capitals, and its glyphs are shared with the other fonts that take characters from it. Glyphs
/// are made once per glyph of a face and deviation, under the lock of their face, whether a character or shaping chose
/// them, and only as far as they are used: a measured glyph is not cut into triangles, and one whose advance alone is
/// asked is not flattened.
class PvTrueTypeFont final : public PvFont
{
    PV_DECLARE_CLASS(PvTrueTypeFont, PvFont);

public:
    /// The file at `path`, or when it is empty the installed file of the descriptor's typeface. Null when there is
    /// neither, or the file is no outline font. Throws the error of pvFileChangeError when another program changed
    /// the file while it was read, and one of FileAccessError that says why when the file cannot be opened, at first
    /// or again while its face is read.
    static PvSmartPtr<PvTrueTypeFont> open(const PvString& path, const PvTtfDescriptor& descriptor);

    bool isShxFont() const override { return false; }
    PvString getFileName() const override;
    void setFileName(PvString name) override;
    PvTtfDescriptor getDescriptor() const override;
    /// The font as its file names it: by the file alone, with no typeface or style.
    PvTtfDescriptor getFileDescriptor() const { return {.fileName = getFileName()}; }

    bool hasCharacter(char32_t character) const override;
    PvArray<char16_t> getAvailableChars() const override;

    std::optional<PvGeVector2d> drawCharacter(char32_t character, PvGiConveyorGeometry& destination,
                                              const PvTextProperties& properties) override;
    std::optional<PvGeVector2d> drawCharacter(char32_t character, PvGiCommonDraw& draw,
                                              const PvTextProperties& properties) override;
    std::optional<PvGeVector2d> getCharAdvance(char32_t character, const PvTextProperties& properties) override;

    /// Texts of scripts that read right to left or whose letters join are shaped by the faces that have their
    /// characters, run by run, and their runs put in the order in which they read.
    bool needsReordering(std::u32string_view text) const override;
    PvArray<PvShapedGlyph> getGlyphPlacement(std::u32string_view text, const PvTextProperties& properties) override;
    void drawGlyph(const PvShapedGlyph& glyph, PvGiConveyorGeometry& destination,
                   const PvTextProperties& properties) override;
    void drawGlyph(const PvShapedGlyph& glyph, PvGiCommonDraw& draw, const PvTextProperties& properties) override;

    double getAbove() const override { return m_above; }
    double getBelow() const override { return m_below; }
    double getHeight() const override { return m_height; }
    double getInternalLeading() const override { return m_internalLeading; }
    double getAverageWidth() const override { return m_averageWidth; }
    double getUnderlinePos(double height) const override { return height * m_below / m_above; }
    double getOverlinePos(double height) const override { return height * m_ascent / m_above; }
    /// The error that says what another program did to the file of the font, or of a font that it takes characters
    /// from, since the font was opened: the glyphs that it had not read yet are lost. Nothing while the files are as
    /// they were.
    std::optional<PvError> fileChangeError();
    /// A file of the font, or of a font that it takes characters from, that could not be opened to read glyphs since
    /// the last call, and the system's reason: those glyphs are read again when they are next asked for.
    struct UnopenedFile {
        PvString file;
        PvString reason;
    };
    std::vector<UnopenedFile> takeUnopenedFiles();

    /// From the file of the main face; characters taken from other fonts are not in it.
    std::optional<std::size_t> getFontData(std::uint32_t tag, std::size_t offset,
                                           std::span<std::uint8_t> buffer) override;

    /// What a device needs to draw this font's characters with its own text output from the same file: the face's
    /// family, its units per em and the scale from them to this font's units. Nothing where the letters are made bold
    /// or italic, which the file does not hold.
    struct FileFace {
        std::string family;
        double unitsPerEm = 0.0;
        double scale = 1.0;
    };
    std::optional<FileFace> fileFace() const;

    /// The deviation from the outline at which a text quality of 0 to 100 flattens the curves, in font units.
    static double deviationFor(int quality);

    /// `scale` takes the face's units to the font's.
    PvTrueTypeFont(std::unique_ptr<PvOutlineFace> face, double scale, const PvTtfDescriptor& descriptor);

private:
    /// How far a glyph is made: its advance, its shape at a deviation, or that cut into triangles too.
    enum class Use : std::uint8_t { Advance, Shape, Triangles };
    /// A glyph of a face at one deviation, with the letters plain or made bold or italic. Each deviation has a glyph
    /// of its own, made at it, so that what a text draws does not hang on which quality asked for the glyph first.
    struct MadeKey {
        std::uint32_t index = 0;
        double deviation = 0.0;
        bool isBold = false;
        bool isItalic = false;
        bool operator==(const MadeKey&) const = default;
    };
    struct MadeKeyHash {
        std::size_t operator()(const MadeKey& key) const noexcept
        {
            return (std::hash<std::uint32_t>()(key.index) * 0x9E3779B97F4A7C15u) ^
                   (std::hash<double>()(key.deviation) << 2) ^ (std::size_t{key.isBold} << 1) ^ key.isItalic;
        }
    };
    struct MadeGlyph {
        PvTtfGlyph glyph;
        /// Flattened, and not only measured.
        bool isShaped = false;
        bool isCut = false;
    };
    /// A face that glyphs are made of, and every glyph made of it: those of characters drawn one by one and those
    /// that shaping chose are one. A font's own face is its alone; an installed font that fonts borrow characters
    /// from is one source for all of them while its file is as it was, and so are its glyphs.
    struct Source {
        std::unique_ptr<PvOutlineFace> face;
        double scale = 1.0; ///< From its units to the font's.
        /// The native path of the face's file.
        std::string file;
        /// Guards the face and the glyphs; held while a glyph is used.
        mutable std::mutex mutex;
        mutable std::unordered_map<MadeKey, MadeGlyph, MadeKeyHash> glyphs;
    };
    /// A glyph by the face that has it and its index there.
    using GlyphKey = std::pair<const Source*, std::uint32_t>;
    /// A glyph while it is used, with the lock of its source; none when no face has the character, or its glyph has
    /// no outline.
    struct GlyphInUse {
        std::unique_lock<std::mutex> lock;
        const PvTtfGlyph* glyph = nullptr;

        explicit operator bool() const { return glyph != nullptr; }
        const PvTtfGlyph& operator*() const { return *glyph; }
        const PvTtfGlyph* operator->() const { return glyph; }
    };

    /// The font's lock is held while the glyph is used.
    GlyphInUse glyphOf(char32_t character, Use use, int quality);
    GlyphInUse glyphOf(const GlyphKey& key, Use use, int quality);
    /// Triangles only for a destination that draws: one that only measures takes a glyph by its extremes.
    static Use useFor(const PvGiConveyorGeometry& destination);
    static void makeGlyph(PvOutlineFace::Outline& outline, double scale, double deviation, bool makesItalic,
                          PvTtfGlyph& glyph);
    static void drawFilled(const PvTtfGlyph& glyph, PvGiCommonDraw& draw);
    /// The installed fonts that could not be opened while one text was being looked up.
    using UnopenedFiles = std::set<std::string>;
    /// Null where no face has the character, and where the installed font that has it cannot be opened now: that one
    /// is noted and looked for again when the character is next asked for, and is not kept as missing. A font noted in
    /// `unopened` is not tried again, so that a text tries each such font once.
    Source* sourceFor(char32_t character, UnopenedFiles* unopened = nullptr);
    /// The source of the installed face, shared by every font that borrows from it while its file is as it was; null
    /// when the file holds no such face, and when it cannot be opened, for which `openFailure` takes the system's
    /// reason.
    static std::shared_ptr<Source> borrowedSource(const PvInstalledFace& face, std::string& openFailure);
    template <class LineSink>
    void drawDecorations(double advance, const PvTextProperties& properties, LineSink&& line) const;
    /// A style may ask for bold or italic letters of a face that has none, the main face or one that lends it letters:
    /// they are made from the plain ones.
    bool makesBold(const Source& source) const { return m_descriptor.isBold() && !source.face->isBold(); }
    bool makesItalic(const Source& source) const { return m_descriptor.isItalic() && !source.face->isItalic(); }

    Source m_main;
    /// Installed faces that have what the main face lacks; null where none has it.
    std::map<PvInstalledFace, std::shared_ptr<Source>> m_fallbacks;
    std::unordered_map<char32_t, Source*> m_fallbackByCharacter;
    /// Installed fonts that could not be opened to borrow characters from since the last time the host was told, by
    /// file, with the system's reason.
    std::map<std::string, std::string> m_unopenedFallbacks;
    /// The glyph of each character asked for; index 0 where no face has it.
    std::unordered_map<char32_t, GlyphKey> m_glyphOfCharacter;
    std::mutex m_mutex;

    PvTtfDescriptor m_descriptor;
    double m_above = 1000.0;
    double m_below = 0.0;
    double m_ascent = 0.0;
    double m_height = 0.0;
    double m_internalLeading = 0.0;
    double m_averageWidth = 0.0;
    mutable std::mutex m_fileNameMutex;
    PvString m_fileName;
};

/// Registers the engine that makes these fonts, and takes it back.
void pvTrueTypeEngineRegister();
void pvTrueTypeEngineUnregister();
