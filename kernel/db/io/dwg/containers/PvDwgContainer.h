/// A DWG file of 2004 or later, seen as the named sections that its pages add up to.
#pragma once

#include "kernel/db/io/dwg/containers/PvDwgPageBytes.h"
#include "kernel/db/io/dwg/containers/PvDwgSection.h"
#include "kernel/db/io/dwg/containers/security/PvDwgFileSecurity.h"
#include "kernel/runtime/DwgVersion.h"
#include "kernel/runtime/text/PvCodePageIndex.h"

#include <map>
#include <memory>

struct PvDwgSectionName {
    static constexpr PvStringView kAuxHeader = u"AcDb:AuxHeader";
    static constexpr PvStringView kClasses = u"AcDb:Classes";
    static constexpr PvStringView kDataStorage = u"AcDb:AcDsPrototype_1b";
    static constexpr PvStringView kHandles = u"AcDb:Handles";
    static constexpr PvStringView kHeader = u"AcDb:Header";
    static constexpr PvStringView kObjects = u"AcDb:AcDbObjects";
    static constexpr PvStringView kRevisionHistory = u"AcDb:RevHistory";
    static constexpr PvStringView kSecurity = u"AcDb:Security";
    static constexpr PvStringView kSummaryInfo = u"AcDb:SummaryInfo";
    static constexpr PvStringView kTemplate = u"AcDb:Template";
    static constexpr PvStringView kVbaProject = u"AcDb:VBAProject";
};

/// The plain fields at the start of the file. No checksum guards them.
struct PvDwgFilePrefix {
    std::uint8_t maintenanceVersion = 0;
    std::uint32_t previewAddress = 0;
    /// These two describe the program that wrote the file.
    std::uint8_t applicationVersion = 0;
    std::uint8_t applicationMaintenanceVersion = 0;
    PvCodePageIndex codePage = PvCodePageIndex::Undefined;
    std::uint32_t securityFlags = 0;
    std::uint32_t summaryInfoAddress = 0;
    std::uint32_t vbaProjectAddress = 0;
};

/// Moves the position of the file's stream whenever it needs a page.
class PvDwgContainer
{
public:
    /// Reads the file's header and maps in the layout of its version, and finds its password if it has one.
    static std::unique_ptr<PvDwgContainer> open(PvSmartPtr<PvStreamBuf> file, DwgVersion version,
                                                const PvDwgPasswordSource& passwords = {});

    virtual ~PvDwgContainer() = default;

    const PvDwgFilePrefix& prefix() const { return m_prefix; }
    const PvDwgFileSecurity& security() const { return m_security; }
    PvDwgFileSecurity& security() { return m_security; }

    PvArray<PvString> sectionNames() const;

    /// Null for a section that is missing or empty.
    const PvDwgSection* findSection(PvStringView name) const;

    /// Throws DwgFileNeedsRecovery for a section that is missing or empty.
    const PvDwgSection& section(PvStringView name) const;

protected:
    /// Where a page lies in the file.
    struct PageMapEntry {
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
    };

    /// Pages start at multiples of this.
    static constexpr std::uint64_t kPageAlignment = 32;

    explicit PvDwgContainer(PvSmartPtr<PvStreamBuf> file);

    /// Reads, checks, decrypts and unpacks a page into zeroed bytes of its size.
    virtual void loadPage(const PvDwgSectionFormat& format, const PvDwgPage& page, PvMutableBytes bytes) const = 0;

    /// Appends a page to the file, unless the layout lets it be left out.
    virtual std::optional<PvDwgPage> storePage(const PvDwgSectionFormat& format, std::uint64_t start,
                                               PvBytes bytes) = 0;

    /// Both throw UnexpectedEndOfFile for bytes that the file lacks.
    PvBinaryData readFile(std::uint64_t offset, std::uint64_t size) const;
    void readFile(std::uint64_t offset, PvMutableBytes bytes) const;

    std::uint64_t fileLength() const { return m_file->length(); }
    void appendToFile(PvBytes bytes);
    /// Appends the first bytes of `fill` that bring the file's length to a multiple of the page alignment.
    void padFileToPageAlignment(PvBytes fill);

    /// Appends a page to the file and the page map, and answers its id.
    std::uint64_t appendPage(PvBytes bytes);

    /// The size, if compression could have brought that much into the file; else throws DwgFileNeedsRecovery.
    std::uint64_t checkedUnpackedSize(std::uint64_t size) const;

    /// Throws InvalidIndex for a page that the map lacks.
    const PageMapEntry& pageMapEntry(std::uint64_t id) const;

    /// Replaces a section of the same name, and drops one that has none.
    void addSection(const PvDwgSectionFormat& format, std::uint64_t length, PvArray<PvDwgPage> pages);

    std::map<std::uint64_t, PageMapEntry> m_pageMap;

private:
    friend class PvDwgSection;
    friend class PvDwgSectionWriter;

    PvSmartPtr<PvStreamBuf> m_file;
    mutable std::mutex m_fileMutex;
    PvDwgFilePrefix m_prefix;
    PvDwgFileSecurity m_security;
    std::map<PvString, std::unique_ptr<PvDwgSection>, std::less<>> m_sections;
};
