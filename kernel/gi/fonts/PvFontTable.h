/// The fonts of the process: each file is loaded once, and every text style that names it shares it.
#pragma once

#include "kernel/gi/fonts/PvFont.h"
#include "kernel/runtime/PvError.h"

#include <map>
#include <mutex>
#include <optional>
#include <vector>

/// Also holds the built-in fonts that stand in when no file is found. Any thread may use it; its lock is recursive,
/// so that one search can hold it from start to end.
class PvFontTable : public PvRxObject
{
    PV_DECLARE_CLASS(PvFontTable, PvRxObject);

public:
    /// The name under which the TrueType engine is registered in the root dictionary.
    static constexpr PvStringView kTrueTypeEngineName = u"TT_FONT_ENGINE";

    struct Entry {
        PvString path;
        PvSmartPtr<PvFont> font;
    };

    PvFontTable();

    /// Null before the first start of the font services and after their last stop.
    static PvFontTable* instance();
    static void start();
    static void stop();

    std::recursive_mutex& mutex() { return m_mutex; }

    std::optional<Entry> findFont(const PvString& key) const;
    /// A key that is present keeps its entry.
    void addFont(const PvString& key, PvSmartPtr<PvFont> font, const PvString& path);

    PvSmartPtr<PvFont> defaultFont() const { return m_defaultFont; }
    PvSmartPtr<PvFont> gdtFont() const { return m_gdtFont; }
    /// For shape files that are not found: its only shape, the space, draws nothing.
    PvSmartPtr<PvFont> blankFont() const { return m_blankFont; }

    /// A shape font by its extension ".shx", else a TrueType font. Null when the file cannot be read as one.
    PvSmartPtr<PvFont> loadFontFile(const PvString& path);
    /// The default font when the file cannot be read or is not a shape font.
    PvSmartPtr<PvFont> loadShxFile(const PvString& path);
    /// Null without an engine, or when the engine finds no face.
    PvSmartPtr<PvFont> createTrueTypeFont(const PvTtfDescriptor& descriptor, const PvString& path);

    /// Forgets the fonts whose files another program changed since they were opened, so that they are read again
    /// when next asked for: those whose glyphs not read yet are lost.
    void dropChangedFonts();
    /// The error that says what another program did to a file of the font since it was opened; nothing while its
    /// files are as they were, and for a font that reads its file whole when it is opened.
    static std::optional<PvError> fileChangeOf(PvFont& font);
    /// What was found wrong with font files since the last call, for the host to be told: why a file could not be
    /// read as a font, which files changed while they were read or in use, and which could not be opened when glyphs
    /// were read from them.
    std::vector<PvString> takeReadingFailures();
    /// Keeps what was found wrong with a file that fonts are read from, the font map and the names of a TrueType
    /// file among them, for `takeReadingFailures`; once while it is not taken.
    void noteReadingFailure(PvString failure);

private:
    mutable std::recursive_mutex m_mutex;
    PvSmartPtr<PvFont> m_defaultFont;
    PvSmartPtr<PvFont> m_gdtFont;
    PvSmartPtr<PvFont> m_blankFont;
    std::map<PvString, Entry> m_fonts;
    /// By path, so that styles that reach one file by different names share its font.
    std::map<PvString, PvSmartPtr<PvFont>> m_files;
    std::vector<PvString> m_readingFailures;
};

/// What a style's fonts are filed under: the typeface or file name, its weight, slant, character set, pitch and family.
PvString pvFontKey(const PvTtfDescriptor& descriptor);

/// What the host is told of a font file that cannot be read, and why.
PvString pvUnreadableFontFile(PvStringView path, PvStringView reason);

/// Makes the fonts of a TrueType descriptor. Registered under PvFontTable::kTrueTypeEngineName.
class PvTrueTypeEngine : public PvRxObject
{
    PV_DECLARE_CLASS(PvTrueTypeEngine, PvRxObject);

public:
    /// `path` may be empty: the engine then looks the typeface up itself. Null when there is no such face. Throws a
    /// PvError whose message the host is to be told when the file changed while it was read, or cannot be opened.
    virtual PvSmartPtr<PvFont> createFont(const PvString& path, const PvTtfDescriptor& descriptor) = 0;
};
