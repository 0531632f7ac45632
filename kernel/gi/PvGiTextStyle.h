/// How a text is drawn: its fonts, size, slant, spacing and decorations.
#pragma once

#include "kernel/gi/fonts/PvFont.h"
#include "kernel/runtime/text/PvCodePageIndex.h"

/// A value. It remembers the fonts it loaded until one of their names changes; its setters mend values out of range.
class PvGiTextStyle
{
public:
    enum class Flag : std::uint16_t {
        ShapeFile = 0x1,
        UpsideDown = 0x2,
        Vertical = 0x4,
        Underlined = 0x8,
        Overlined = 0x10,
        ShxFont = 0x20,
        FontsLoaded = 0x40,
        Backward = 0x80,
        ShapeFontResolved = 0x100, ///< A shape file style got its own file, not a substitute.
        Striked = 0x200,
    };

    /// Text cannot lean further than this, 85 degrees, to either side.
    static constexpr double kMaxObliquingAngle = 1.4835298641951802;

    /// Everything that `set` changes at once, as a text entity or a shape describes its style.
    struct Settings {
        PvString fileName;
        PvString bigFontFileName;
        double textSize = 0.2;
        double xScale = 1.0;
        double obliquingAngle = 0.0;
        double trackingPercent = 1.0;
        bool backward = false;
        bool upsideDown = false;
        bool vertical = false;
        bool overlined = false;
        bool underlined = false;
    };

    const PvString& styleName() const { return m_styleName; }
    void setStyleName(PvString name) { m_styleName = std::move(name); }

    // The names of the fonts. Their setters make the next loadFonts search again.
    const PvTtfDescriptor& descriptor() const { return m_descriptor; }
    const PvString& fileName() const { return m_descriptor.fileName; }
    const PvString& bigFontFileName() const { return m_bigFontFileName; }
    /// Forgets the typeface.
    void setFileName(PvString name);
    void setBigFontFileName(PvString name);
    /// Forgets both file names.
    void setFont(PvString typeface, bool bold, bool italic, std::uint8_t charset, std::uint8_t pitchAndFamily);
    /// Names both font files and sets every value with the rules of the single setters; the fonts load anew.
    void set(Settings settings);
    /// For a style that has both a file name and a typeface.
    void setDescriptor(PvTtfDescriptor descriptor);

    // The fonts.
    /// Asks the font services, unless the fonts are loaded. Without the services the style takes the built-in font.
    void loadFonts(PvRxObject* database);
    /// The default font until another is loaded; never null.
    PvFont* font() const { return m_font ? m_font.get() : defaultFont(); }
    PvFont* bigFont() const { return m_bigFont.get(); }
    /// Searches for the file when the fonts are not loaded.
    const PvString& fontFilePath(PvRxObject* database);
    /// As last found.
    const PvString& fontFilePath() const { return m_fontFilePath; }
    const PvString& bigFontFilePath() const { return m_bigFontFilePath; }
    void setLoadedFont(PvSmartPtr<PvFont> font, PvString path = {});
    void setLoadedBigFont(PvSmartPtr<PvFont> font, PvString path = {});

    /// The code page of the drawing, by which characters are mapped into fonts that are not Unicode.
    PvCodePageIndex codePage() const { return m_codePage; }
    void setCodePage(PvCodePageIndex codePage) { m_codePage = codePage; }

    double textSize() const { return m_textSize; }
    double xScale() const { return m_xScale; }
    /// In [0, 2 pi).
    double obliquingAngle() const { return m_obliquingAngle; }
    double trackingPercent() const { return m_trackingPercent; }
    void setTextSize(double size) { m_textSize = size; }
    void setXScale(double scale) { m_xScale = scale > 0.0 ? scale : 1.0; }
    /// An angle beyond kMaxObliquingAngle gives upright text.
    void setObliquingAngle(double angle);
    /// A factor, despite its name, held to [0.75, 4].
    void setTrackingPercent(double factor);

    PvFlags<Flag> flags() const { return m_flags | m_loadState; }
    bool isShapeFile() const { return m_flags.has(Flag::ShapeFile); }
    bool isUpsideDown() const { return m_flags.has(Flag::UpsideDown); }
    bool isVertical() const { return m_flags.has(Flag::Vertical); }
    bool isUnderlined() const { return m_flags.has(Flag::Underlined); }
    bool isOverlined() const { return m_flags.has(Flag::Overlined); }
    bool isShxFont() const { return m_loadState.has(Flag::ShxFont); }
    bool areFontsLoaded() const { return m_loadState.has(Flag::FontsLoaded); }
    bool isBackward() const { return m_flags.has(Flag::Backward); }
    bool isShapeFontResolved() const { return m_loadState.has(Flag::ShapeFontResolved); }
    bool isStriked() const { return m_flags.has(Flag::Striked); }
    void setShapeFile(bool on) { m_flags.set(Flag::ShapeFile, on); }
    void setUpsideDown(bool on) { m_flags.set(Flag::UpsideDown, on); }
    void setVertical(bool on) { m_flags.set(Flag::Vertical, on); }
    void setUnderlined(bool on) { m_flags.set(Flag::Underlined, on); }
    void setOverlined(bool on) { m_flags.set(Flag::Overlined, on); }
    void setShxFont(bool on) { m_loadState.set(Flag::ShxFont, on); }
    void setFontsLoaded(bool on) { m_loadState.set(Flag::FontsLoaded, on); }
    void setBackward(bool on) { m_flags.set(Flag::Backward, on); }
    void setShapeFontResolved(bool on) { m_loadState.set(Flag::ShapeFontResolved, on); }
    void setStriked(bool on) { m_flags.set(Flag::Striked, on); }

private:
    static PvFont* defaultFont();
    static PvSmartPtr<PvFont> defaultFontOwner();
    void unloadFonts(bool expectShxFont);

    PvString m_styleName;
    PvTtfDescriptor m_descriptor;
    PvString m_bigFontFileName;
    PvSmartPtr<PvFont> m_font;
    PvSmartPtr<PvFont> m_bigFont;
    PvString m_fontFilePath;
    PvString m_bigFontFilePath;
    double m_textSize = 0.2;
    double m_xScale = 1.0;
    double m_obliquingAngle = 0.0;
    double m_trackingPercent = 1.0;
    PvCodePageIndex m_codePage{};
    /// The style's own settings.
    PvFlags<Flag> m_flags;
    /// What loading its fonts found (ShxFont, FontsLoaded, ShapeFontResolved), apart from the settings: a style that
    /// a drawing's threads share is loaded under a lock while others read its settings.
    PvFlags<Flag> m_loadState;
};
