#include "kernel/db/io/dwg/PvDwgPagedFileLoader.h"

#include "kernel/db/datastorage/PvDsFileController.h"
#include "kernel/db/io/PvDbDwgFileOrigin.h"

PvDwgPagedFileLoader::PvDwgPagedFileLoader(PvDbFileVersion version, PvDwgPasswordSource passwords)
    : PvDwgFileLoader(version), m_passwords(std::move(passwords))
{}

PvSmartPtr<PvStreamBuf> PvDwgPagedFileLoader::openSection(PvStringView name) const
{
    PvSmartPtr<PvStreamBuf> section;
    readPart(pvFormat(u"the pages of section %ls", name), file(),
             [&] { section = m_container->section(name).openStream(); });
    return section;
}

PvSmartPtr<PvStreamBuf> PvDwgPagedFileLoader::openObjectStreamForThread() const
{
    return m_container ? m_container->section(PvDwgSectionName::kObjects).openStream() : nullptr;
}

void PvDwgPagedFileLoader::readWholeSection(PvStringView name, const std::function<void(PvStreamBuf&)>& read) const
{
    const PvSmartPtr<PvStreamBuf> section = openSection(name);
    readPart(pvFormat(u"section %ls", name), *section, [&] { read(*section); });
}

void PvDwgPagedFileLoader::openContainer()
{
    m_container = PvDwgContainer::open(stream(), version(), m_passwords);
    const PvDwgFilePrefix& prefix = m_container->prefix();
    setFileVersion({version(), prefix.maintenanceVersion});
    auto& origin = database()->feature<PvDbDwgFileOrigin>();
    origin.writerVersion = prefix.applicationVersion;
    origin.writerMaintenanceRelease = prefix.applicationMaintenanceVersion;
    origin.codePage = static_cast<std::uint16_t>(prefix.codePage);
    // A protected drawing keeps the settings and the password that opened it.
    if (const DwgSecurityParameters& security = m_container->security().parameters(); security.flags != 0)
        database()->feature<DwgSecurityParameters>() = security;
    database()->file().loadedVersion = fileVersion();
    database()->setOriginalFileVersion(fileVersion());
}

PvBinaryData PvDwgPagedFileLoader::readVbaProject(std::size_t size)
{
    /// The section opens with a head that nothing reads.
    constexpr std::int64_t kHeadSize = 16;
    if (size == 0)
        return {};
    const PvSmartPtr<PvStreamBuf> section = openSection(PvDwgSectionName::kVbaProject);
    section->seek(kHeadSize);
    if (size > section->remaining())
        throw PvError(PvResult::UnexpectedEndOfFile);
    return section->readBytes(size);
}

void PvDwgPagedFileLoader::readHeaderStructure()
{
    readPart(u"the file header and its section maps", file(), [&] { openContainer(); });
    readWholeSection(PvDwgSectionName::kHeader, [&](PvStreamBuf& header) { readHeaderSection(header, 0); });
}

void PvDwgPagedFileLoader::readFileStructure()
{
    readPart(u"the file header and its section maps", file(), [&] { openContainer(); });
    // 2007 files have an auxiliary header that no reader takes in.
    const bool hasAuxHeader = version() < DwgVersion::R2007Beta || version() > DwgVersion::R2007;
    if (hasAuxHeader && m_container->findSection(PvDwgSectionName::kAuxHeader))
        readSection(PvDwgSectionName::kAuxHeader, [&](PvStreamBuf& data) { readAuxHeader(data); });

    readWholeSection(PvDwgSectionName::kHandles,
                     [&](PvStreamBuf& handles) { readObjectMap(handles, 0, handles.length()); });
    PvSmartPtr<PvStreamBuf> objects = openSection(PvDwgSectionName::kObjects);
    const std::uint64_t objectsLength = objects->length();
    setObjectStream(std::move(objects), objectsLength, pvFormat(u"section %ls", PvDwgSectionName::kObjects));
    if (!auditInfo() || m_container->findSection(PvDwgSectionName::kClasses))
        readSection(PvDwgSectionName::kClasses, [&](PvStreamBuf& classes) { readClassesSection(classes, 0); });
    else
        reportFileDamage(pvFormatMessage(PvMessage::FileSectionHasInvalidData, PvDwgSectionName::kClasses),
                         PvMessage::Failed);
    readWholeSection(PvDwgSectionName::kHeader, [&](PvStreamBuf& header) { readHeaderSection(header, 0); });
    if (const PvDwgSection* measurement = m_container->findSection(PvDwgSectionName::kTemplate))
        readSection(PvDwgSectionName::kTemplate, [&](PvStreamBuf& data) { readTemplate(data, measurement->length()); });
    readPart(u"the preview", file(), [&] { readPreview(m_container->prefix().previewAddress); });
    if (m_container->findSection(PvDwgSectionName::kSummaryInfo))
        readSection(PvDwgSectionName::kSummaryInfo, [&](PvStreamBuf& data) { readSummaryInfo(data); });
    // Solid models are kept there from the 2013 format on; a file of an earlier one that holds the section anyway
    // has its models read from it too, rather than lost.
    if (m_container->findSection(PvDwgSectionName::kDataStorage))
        readSection(PvDwgSectionName::kDataStorage,
                    [&](PvStreamBuf& data) { PvDs::FileController(*database(), data).read(); });
}

/// In a recovery, a damaged section that the drawing can do without is reported and left out, in a 2007 file as in
/// the others: what is left of a damaged drawing is worth more to the user than an error.
void PvDwgPagedFileLoader::readSection(PvStringView name, const std::function<void(PvStreamBuf&)>& read)
{
    if (!auditInfo())
        return readWholeSection(name, read);
    try {
        readWholeSection(name, read);
    } catch (const PvError&) {
        // The data storage goes by a shorter name in reports.
        constexpr PvStringView kDataStorageReportName = u"AcDb:AcDsPrototype";
        const PvStringView reported = name == PvDwgSectionName::kDataStorage ? kDataStorageReportName : name;
        reportFileDamage(pvFormatMessage(PvMessage::FileSectionHasInvalidData, reported), PvMessage::Removed);
    }
}
