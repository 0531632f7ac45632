/// One face of an outline font file: its metrics, its characters and their outlines, in the file's own units.
#pragma once

#include "platform/PvPlatformFileMapping.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// Not for two threads at once: each face has a reader of its own, which a caller guards.
class PvOutlineFace
{
public:
    /// How a point of an outline stands to the curve.
    enum class PointKind : std::uint8_t { OnCurve, Quadratic, Cubic };

    struct Point {
        double x = 0.0, y = 0.0;
        PointKind kind = PointKind::OnCurve;
    };

    /// Closed contours, each a run of `points` up to its entry of `contourEnds`. The y axis points up.
    struct Outline {
        std::vector<Point> points;
        std::vector<std::size_t> contourEnds;
        double advanceX = 0.0, advanceY = 0.0;
        double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
    };

    /// One glyph of a shaped run, in the file's units: drawn at the pen moved by the offset, after which the pen
    /// moves by the advance. `cluster` is the index in the run of the first character that the glyph stands for.
    struct ShapedGlyph {
        std::uint32_t index = 0;
        std::uint32_t cluster = 0;
        double advanceX = 0.0, advanceY = 0.0;
        double offsetX = 0.0, offsetY = 0.0;
    };

    struct Metrics {
        double unitsPerEm = 1000.0;
        double ascender = 0.0;
        double descender = 0.0; ///< Below the baseline, so negative.
        double lineHeight = 0.0;
        double averageWidth = 0.0;
        double capitalHeight = 0.0; ///< 0 when the file does not say.
    };

    ~PvOutlineFace();
    PvOutlineFace(const PvOutlineFace&) = delete;
    PvOutlineFace& operator=(const PvOutlineFace&) = delete;

    /// Null when the file is not an outline font or has no such face, when it changed while the face was being
    /// opened, which `change` then tells, and when it cannot be opened, at first or again while the face is being
    /// read, for which `openFailure` takes the system's reason. Texts are UTF-8. A face holds no descriptor of its file
    /// while it lives: it opens the file for each part that it reads.
    static std::unique_ptr<PvOutlineFace> open(const std::string& path, int faceIndex = 0,
                                               PvFileChange* change = nullptr, std::string* openFailure = nullptr);

    /// What another program did to the file since the face was opened, once the face has read a part of it since:
    /// after a change the face reads nothing more, and the glyphs not read yet are lost.
    PvFileChange changeSinceOpened() const;
    /// The system's reason why the file could not be opened for a part that the face read since the last call: the
    /// outlines that it could not read then are read again when they are next asked for.
    std::optional<std::string> takeOpenFailure();

    const std::string& familyName() const { return m_familyName; }
    bool isBold() const { return m_isBold; }
    bool isItalic() const { return m_isItalic; }
    const Metrics& metrics() const { return m_metrics; }

    bool hasCharacter(char32_t character) const;
    /// The index of the character's glyph, as shaping gives glyphs; 0 for a character that the face lacks.
    std::uint32_t glyphIndex(char32_t character) const;
    std::vector<char32_t> characters() const;
    /// Nothing for a character that the face lacks; an outline without contours for a blank. `embolden` thickens the
    /// strokes and widens the advance, for a face that has no bold of its own.
    std::optional<Outline> outline(char32_t character, bool embolden = false);
    /// The same for a glyph of the face by its index, as shaping gives it.
    std::optional<Outline> glyphOutline(std::uint32_t index, bool embolden = false);

    /// The glyphs of a run of text that reads one way, joined and placed as the face's own rules say for its script,
    /// in the order in which they stand from left to right. Characters that the face lacks come out as glyph 0.
    std::vector<ShapedGlyph> shape(std::u32string_view text, bool rightToLeft, bool embolden = false);

    /// The bytes of one table of the file, by its tag ("head" is 0x68656164), from `offset` on: as many as fit in
    /// `buffer`, or with an empty buffer none. Answers how many there are from `offset` to the table's end, or
    /// nothing when the face has no such table or the offset lies beyond it.
    std::optional<std::size_t> tableData(std::uint32_t tag, std::size_t offset, std::span<std::uint8_t> buffer);

private:
    struct Library;
    PvOutlineFace() = default;

    std::unique_ptr<Library> m_library;
    std::string m_familyName;
    bool m_isBold = false;
    bool m_isItalic = false;
    Metrics m_metrics;
};

/// One face of an installed outline font file. A collection holds several, each at its index.
struct PvInstalledFace {
    std::string file;
    /// 0 for the first face of a collection, and for the one face of a file of one.
    int index = 0;

    auto operator<=>(const PvInstalledFace&) const = default;
};

/// The face of an installed outline font that has the character, preferring faces like `family`; nothing when no
/// installed font has it.
std::optional<PvInstalledFace> pvFindFontForCharacter(char32_t character, const std::string& family);

/// The file of the installed face that the system draws plain sans-serif text in; nothing when it has none.
std::optional<std::string> pvFindDefaultSansFontFile();
