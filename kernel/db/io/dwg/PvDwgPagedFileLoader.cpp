#include "kernel/db/io/dwg/PvDwgPagedFileLoader.h"

PvDwgPagedFileLoader::PvDwgPagedFileLoader(PvDbFileVersion version, PvDwgPasswordSource passwords)
    : PvDwgFileLoader(version), m_passwords(std::move(passwords))
{}

PvSmartPtr<PvStreamBuf> PvDwgPagedFileLoader::openSection(PvStringView name) const
{
    return m_container->section(name).openStream();
}

void PvDwgPagedFileLoader::readFileStructure()
{
    m_container = PvDwgContainer::open(stream(), version(), m_passwords);
    setFileVersion({version(), m_container->prefix().maintenanceVersion});
    database()->file().loadedVersion = fileVersion();
    database()->setOriginalFileVersion(fileVersion());

    const PvSmartPtr<PvStreamBuf> handles = openSection(PvDwgSectionName::kHandles);
    readObjectMap(*handles, 0, handles->length());
    PvSmartPtr<PvStreamBuf> objects = openSection(PvDwgSectionName::kObjects);
    const std::uint64_t objectsLength = objects->length();
    setObjectStream(std::move(objects), objectsLength);
    readClassesSection(*openSection(PvDwgSectionName::kClasses), 0);
    readHeaderSection(*openSection(PvDwgSectionName::kHeader), 0);
    if (const PvDwgSection* measurement = m_container->findSection(PvDwgSectionName::kTemplate))
        readTemplate(*measurement->openStream(), measurement->length());
    readPreview(m_container->prefix().previewAddress);
    if (const PvDwgSection* summary = m_container->findSection(PvDwgSectionName::kSummaryInfo))
        readSummaryInfo(*summary->openStream());
}
