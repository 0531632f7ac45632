/// What the database asks of the program that uses it.
#pragma once

#include "kernel/db/host/PvDbHostAppProgressMeter.h"
#include "kernel/db/host/PvDbHostVariables.h"
#include "kernel/gi/fonts/PvTtfDescriptor.h"
#include "kernel/runtime/PvResult.h"
#include "kernel/runtime/PvSmartPtr.h"
#include "kernel/runtime/PvWarningHold.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class PvDbAuditInfo;
class PvDbDatabase;
class PvPwdCache;
class PvStreamBuf;

/// What kind of file is wanted, which decides where it is looked for.
enum class FindFileHint {
    Any = 0,
    Font = 1,
    ShapeFont = 2,
    TrueTypeFont = 3,
    RasterImage = 4,
    ExternalReference = 5,
    HatchPattern = 6,
    FontMap = 8,
    Underlay = 9,
    TextureMap = 10,
    PhotometricWeb = 11,
};

/// What a font is wanted as.
/// `None` asks for a font when the style names neither a file nor a typeface.
enum class PvFontKind { None = 0, Shx, TrueType, Shapes, BigFont };

/// As it stands, a host that shows nothing and knows no password. It must outlive its databases.
class PvDbHostAppServices : public PvDbHostVariables, private PvWarningOutput
{
public:
    static constexpr PvStringView kProductName = u"Plotvane";
    static constexpr PvStringView kCompanyName = u"Quillon";
    static constexpr int kProductCode = 3;
    static constexpr int kMajorVersion = 3;
    static constexpr int kMinorVersion = 9;
    /// The name under which a font that no file can stand for is shown.
    static constexpr PvStringView kUnsupportedFontName = u"*unsupported*";

    PvDbHostAppServices() = default;
    PvDbHostAppServices(const PvDbHostAppServices&) = delete;
    PvDbHostAppServices& operator=(const PvDbHostAppServices&) = delete;
    virtual ~PvDbHostAppServices();

    /// The host of the databases that were given none.
    static PvDbHostAppServices& plain();
    /// "3.09": the major version, a dot and the minor version in two digits.
    static PvString versionText();

    // Who answers: the kit's names and numbers, which a host that is a product of its own changes.

    virtual PvString productName() const { return PvString(kProductName); }
    virtual PvString programName() const { return productName(); }
    virtual PvString companyName() const { return PvString(kCompanyName); }
    virtual int productCode() const { return kProductCode; }
    virtual int majorVersion() const { return kMajorVersion; }
    virtual int minorVersion() const { return kMinorVersion; }
    virtual PvString releaseText() const { return versionText(); }

    /// Something went wrong that the conversion survives. Database code calls PvDbDatabase::warning. A hold of the
    /// calling thread (`WarningHold`, PvWarningHold) keeps it back; otherwise the host shows it (`showWarning`). With a
    /// key, it shows unless a warning of that key was shown before.
    void warning(PvStringView message, const PvWarningKey& once = {});

    /// Keeps back the warnings that its thread gives the host while it lives, and gives them on at its end, to the
    /// hold around it or to be shown, unless they were dropped: a drawing read once more, as its file changed while it
    /// was read, is told of with one reading's warnings. Warnings of other threads pass it by, so that what a drawing
    /// says on one thread is not lost with a reading on another.
    class WarningHold : private PvWarningHold
    {
    public:
        explicit WarningHold(PvDbHostAppServices& host);
        /// Gives each warning on after `heading`, which says where it comes from: a drawing that the host's drawing
        /// names, say, whose reading would otherwise seem to speak of the host's own.
        WarningHold(PvDbHostAppServices& host, PvString heading);
        /// Throws what the host throws as it is told a warning, unless an error leaves the hold.
        ~WarningHold() noexcept(false) override;

        /// Forgets the warnings that this hold kept so far.
        void drop() { m_kept.clear(); }

    private:
        bool keeps(const PvWarningOutput& output) const override
        {
            return &output == static_cast<const PvWarningOutput*>(&m_host);
        }
        bool keep(PvHeldWarning warning) override
        {
            m_kept.push_back(std::move(warning));
            return true;
        }
        void giveOn();

        PvDbHostAppServices& m_host;
        /// How many errors were leaving their scopes as the hold began.
        int m_errorsAtStart;
        PvString m_heading;
        std::vector<PvHeldWarning> m_kept;
    };

    virtual PvDbHostAppProgressMeter& progressMeter() { return m_silentMeter; }

    // Files and fonts. What is not found is the empty text.

    /// The path of a readable file, as this system spells it. A path from the root is taken as it stands; a relative
    /// one, or one that is not here, is looked for beside the database's drawing, and fonts and patterns by their
    /// bare names in the folders of the environment and among the installed fonts too. Never in the working folder.
    /// Blanks and line ends around the name are no part of it; a referenced drawing may be named without ".dwg".
    virtual PvString findFile(PvStringView name, const PvDbDatabase* database = nullptr,
                              FindFileHint hint = FindFileHint::Any);
    /// The file of a typeface, in the wanted weight and slant if there is one.
    virtual PvString findTrueTypeFontFile(const PvTtfDescriptor& font);
    /// The file that maps font names to others; empty for none.
    virtual PvString getFontMapFileName() const { return {}; }
    virtual PvString getAlternateFontName() const { return getFONTALT(); }
    /// The font to use when the named one cannot be found. An outline face stands in as `getStandInFace` chooses it.
    virtual PvString getFallbackFontName(PvStringView name, PvFontKind kind, const PvTtfDescriptor& asked);
    /// The installed outline face that stands in for a missing one, as the system's font mapper chooses one from what
    /// the text's style says of the face it wants: its pitch, family and character set. Its file, and the typeface
    /// that tells it from the first face of a collection, which has none; nothing when no outline face is installed.
    virtual std::optional<PvTtfDescriptor> getStandInFace(const PvTtfDescriptor& asked);
    /// The font that the font map puts in place of the named one, before any search; empty for none.
    virtual PvString getSubstituteFont(PvStringView name, PvFontKind kind);
    virtual PvString getUnsupportedFontName() const { return PvString(kUnsupportedFontName); }

    // Making and reading drawings

    /// A database of this host. With defaults it holds the contents of a new drawing in imperial or metric units;
    /// without, it waits for a file to be read into it. The process's event reactors hear that it was constructed.
    PvSmartPtr<PvDbDatabase> createDatabase(bool buildDefaults = true, bool isMetric = false);
    /// A new database of this host with the drawing of the file or stream read into it, whole or in part as
    /// pvDbReadFile says. Errors are PvError.
    PvSmartPtr<PvDbDatabase> readFile(PvStringView fileName, bool partialLoad = false);
    PvSmartPtr<PvDbDatabase> readFile(PvSmartPtr<PvStreamBuf> stream, bool partialLoad = false);
    /// The same for a damaged drawing, which is repaired as it is read: what the repair finds goes to `info`, or
    /// nowhere without one.
    PvSmartPtr<PvDbDatabase> recoverFile(PvSmartPtr<PvStreamBuf> stream, PvDbAuditInfo* info = nullptr);

    virtual bool crcCheckOnRead() const { return true; }

    /// The kinds of work that the host may offer several threads for.
    enum class ThreadedWork { Regeneration = 1, Loading = 2 };
    /// The threads of the "ThreadPool" service while the bit of MtMode for the kind is set (0x2 regeneration, 0x1
    /// loading); 1 without the service or the bit. The service offers one until the host asks it for more.
    virtual int numThreads(ThreadedWork kind) const;
    /// Asks for the password of a protected drawing. Nothing when the user gives up.
    virtual std::optional<PvString> getPassword(PvStringView /*drawingName*/, bool /*isExternalReference*/)
    {
        return std::nullopt;
    }
    PvPwdCache& passwordCache();
    /// Runs one paging pass over the database's objects (PvDbPaging), whatever it pages: InvalidInput without a
    /// database, else Ok.
    virtual PvResult pageObjects(PvDbDatabase* database);

    /// This host's one Service (layout manager, hatch pattern manager, ...), built on first use from a
    /// `PvDbHostAppServices&` or from nothing. Any thread may ask. Services are destroyed the newest first.
    template <class Service>
    Service& service();

protected:
    /// Shows a warning that no hold keeps back, on the thread that gave it: any thread that draws may.
    virtual void showWarning(PvStringView /*message*/) {}

    /// The file of that name, with the extension that the kind implies, in the folder; empty when it is not there.
    /// A font or a pattern is looked for by its bare name; any other file by its relative path where that stays
    /// within the folder, then by its bare name.
    static PvString findInFolder(PvStringView folder, PvStringView name, FindFileHint hint);

private:
    void showHeldWarning(PvStringView message) override { showWarning(message); }
    void* findService(const void* key) const;

    PvDbSilentProgressMeter m_silentMeter;
    /// Recursive, since a service may ask for another while it is built.
    std::recursive_mutex m_servicesMutex;
    std::vector<std::pair<const void*, std::shared_ptr<void>>> m_services;
};

template <class Service>
Service& PvDbHostAppServices::service()
{
    // Its address stands for the type. Constants could be merged by the linker.
    static char key;
    const std::lock_guard lock(m_servicesMutex);
    if (void* found = findService(&key))
        return *static_cast<Service*>(found);

    std::shared_ptr<Service> created;
    if constexpr (std::is_constructible_v<Service, PvDbHostAppServices&>)
        created = std::make_shared<Service>(*this);
    else
        created = std::make_shared<Service>();
    m_services.emplace_back(&key, created);
    return *created;
}
