#include "kernel/gi/fonts/PvFontTable.h"

#include "kernel/gi/fonts/PvStrokeFont.h"
#include "kernel/gi/fonts/PvTrueTypeFont.h"
#include "kernel/gi/fonts/shx/PvShxFont.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "kernel/runtime/streams/PvReadUnchanged.h"
#include "kernel/runtime/streams/PvStreamBuf.h"

PV_DEFINE_CLASS(PvFontTable);
PV_DEFINE_CLASS(PvTrueTypeEngine);

namespace {

constexpr int kExtensionLength = 4;

/// The blank font: one shape, the space, whose program lifts the pen and moves it ten units.
constexpr std::uint8_t kBlankShapeIndex[] = {0x20, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr std::uint8_t kBlankShapeData[] = {0x00, 0x02, 0xA0, 0x00};
constexpr double kBuiltInAbove = 21.0;
constexpr double kBuiltInBelow = 6.0;
constexpr std::uint8_t kBuiltInModes = 2;

PvSmartPtr<PvFontTable>& theTable()
{
    static PvSmartPtr<PvFontTable> table;
    return table;
}

std::mutex& startMutex()
{
    static std::mutex mutex;
    return mutex;
}

PvSmartPtr<PvFont> makeBlankFont()
{
    PvSmartPtr<PvShxFont> font = pvCreate<PvShxFont>();
    font->initFromTable(kBlankShapeIndex, 1, kBlankShapeData, kBuiltInAbove, kBuiltInBelow, kBuiltInModes,
                        PvFont::Flag::Shapes11);
    return font;
}

} // namespace

PvFontTable::PvFontTable()
    : m_defaultFont(PvStrokeFont::simplex()), m_gdtFont(PvStrokeFont::gdt()), m_blankFont(makeBlankFont())
{}

PvFontTable* PvFontTable::instance()
{
    const std::lock_guard lock(startMutex());
    return theTable().get();
}

void PvFontTable::start()
{
    const std::lock_guard lock(startMutex());
    if (!theTable())
        theTable() = pvCreate<PvFontTable>();
}

void PvFontTable::stop()
{
    const std::lock_guard lock(startMutex());
    theTable().reset();
}

std::optional<PvFontTable::Entry> PvFontTable::findFont(const PvString& key) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_fonts.find(key);
    return found == m_fonts.end() ? std::nullopt : std::optional(found->second);
}

void PvFontTable::addFont(const PvString& key, PvSmartPtr<PvFont> font, const PvString& path)
{
    const std::lock_guard lock(m_mutex);
    m_fonts.try_emplace(key, Entry{path, std::move(font)});
}

PvSmartPtr<PvFont> PvFontTable::loadFontFile(const PvString& path)
{
    const std::lock_guard lock(m_mutex);
    if (const auto known = m_files.find(path); known != m_files.end())
        return known->second;
    const bool isShapeFont = path.getLength() >= kExtensionLength && path.right(kExtensionLength).equalsNoCase(u".shx");
    PvSmartPtr<PvFont> font = isShapeFont ? loadShxFile(path) : createTrueTypeFont({}, path);
    if (font && font != m_defaultFont)
        m_files.emplace(path, font);
    return font;
}

PvSmartPtr<PvFont> PvFontTable::loadShxFile(const PvString& path)
{
    PvRxSystemServices& system = pvSystemServices();
    PvSmartPtr<PvStreamBuf> file;
    try {
        if (!system.accessFile(path))
            return m_defaultFont;
        file = system.createFile(path);
        PvSmartPtr<PvShxFont> font = pvReadUnchanged(*file, [&] { return PvShxFont::create(*file); });
        if (!font)
            return m_defaultFont;
        return font;
    } catch (const PvError& error) {
        // The text draws in the default font. A file that changed while it was read says so, as a drawing does.
        noteReadingFailure(file && pvWasChangedSinceOpened(*file) ? error.message()
                                                                  : pvUnreadableFontFile(path, error.description()));
        return m_defaultFont;
    }
}

PvSmartPtr<PvFont> PvFontTable::createTrueTypeFont(const PvTtfDescriptor& descriptor, const PvString& path)
{
    const PvSmartPtr<PvTrueTypeEngine> engine =
        pvStrictCast<PvTrueTypeEngine>(pvSystemRegistry().getAt(kTrueTypeEngineName));
    try {
        return engine ? engine->createFont(path, descriptor) : nullptr;
    } catch (const PvError& error) {
        // Only a file that changed while it was read, or that cannot be opened, fails so.
        noteReadingFailure(error.message());
        return nullptr;
    }
}

std::optional<PvError> PvFontTable::fileChangeOf(PvFont& font)
{
    auto* const trueType = pvCast<PvTrueTypeFont>(&font);
    return trueType ? trueType->fileChangeError() : std::nullopt;
}

void PvFontTable::dropChangedFonts()
{
    const std::lock_guard lock(m_mutex);
    const auto changeOf = [](const PvSmartPtr<PvFont>& font) { return font ? fileChangeOf(*font) : std::nullopt; };
    std::erase_if(m_files, [&](const auto& file) {
        const std::optional<PvError> change = changeOf(file.second);
        if (change)
            noteReadingFailure(change->message());
        return change.has_value();
    });
    std::erase_if(m_fonts, [&](const auto& entry) {
        const std::optional<PvError> change = changeOf(entry.second.font);
        if (change)
            noteReadingFailure(change->message());
        return change.has_value();
    });
}

std::vector<PvString> PvFontTable::takeReadingFailures()
{
    const std::lock_guard lock(m_mutex);
    const auto noteUnopened = [&](const PvSmartPtr<PvFont>& font) {
        if (auto* const trueType = pvCast<PvTrueTypeFont>(font.get())) {
            for (const PvTrueTypeFont::UnopenedFile& unopened : trueType->takeUnopenedFiles())
                noteReadingFailure(pvUnreadableFontFile(unopened.file, unopened.reason));
        }
    };
    for (const auto& [path, font] : m_files)
        noteUnopened(font);
    for (const auto& [key, entry] : m_fonts)
        noteUnopened(entry.font);
    for (PvString& failure : PvStrokeFont::takeStandInReadingFailures())
        noteReadingFailure(std::move(failure));
    return std::exchange(m_readingFailures, {});
}

void PvFontTable::noteReadingFailure(PvString failure)
{
    const std::lock_guard lock(m_mutex);
    if (std::ranges::find(m_readingFailures, failure) == m_readingFailures.end())
        m_readingFailures.push_back(std::move(failure));
}

PvString pvUnreadableFontFile(PvStringView path, PvStringView reason)
{
    return pvFormat(u"The font file \"%ls\" cannot be read: %ls", path, reason);
}

PvString pvFontKey(const PvTtfDescriptor& descriptor)
{
    const bool byTypeface = !descriptor.typeface.isEmpty();
    return pvFormat(u"%ls%ls%ls%03d%03d", byTypeface ? descriptor.typeface + u"_Font" : descriptor.fileName + u"_File",
                    descriptor.isBold() ? u"1" : u"0", descriptor.isItalic() ? u"1" : u"0", int{descriptor.charset()},
                    int{descriptor.pitchAndFamily()});
}
