#include "kernel/db/io/dwg/containers/PvDwgContainer.h"

#include "kernel/db/io/dwg/containers/PvDwgStreamPadding.h"
#include "kernel/db/io/dwg/containers/r18/PvDwgR18FileController.h"
#include "kernel/db/io/dwg/containers/r21/PvDwgR21FileController.h"
#include "kernel/runtime/PvError.h"

namespace {

PvDwgFilePrefix readPrefix(PvStreamBuf& file)
{
    const auto at = [&file](std::int64_t offset) -> PvStreamBuf& {
        file.seek(offset);
        return file;
    };
    return {
        .maintenanceVersion = at(0x0B).getByte(),
        .previewAddress = at(0x0D).read<std::uint32_t>(),
        .applicationVersion = at(0x11).getByte(),
        .applicationMaintenanceVersion = at(0x12).getByte(),
        .codePage = static_cast<PvCodePageIndex>(at(0x13).read<std::uint16_t>()),
        .securityFlags = at(0x18).read<std::uint32_t>(),
        .summaryInfoAddress = at(0x20).read<std::uint32_t>(),
        .vbaProjectAddress = at(0x24).read<std::uint32_t>(),
    };
}

} // namespace

std::unique_ptr<PvDwgContainer> PvDwgContainer::open(PvSmartPtr<PvStreamBuf> file, DwgVersion version,
                                                     const PvDwgPasswordSource& passwords)
{
    if (version < DwgVersion::R2004Beta || version > DwgVersion::Current)
        throw PvError(PvResult::InvalidFileVersion);

    std::unique_ptr<PvDwgContainer> container;
    if (version == DwgVersion::R2007Beta || version == DwgVersion::R2007)
        container = std::make_unique<PvDwgR21FileController>(std::move(file), version);
    else
        container = std::make_unique<PvDwgR18FileController>(std::move(file));

    const std::uint32_t securityFlags = container->prefix().securityFlags;
    const PvDwgSection* security = container->findSection(PvDwgSectionName::kSecurity);
    if (securityFlags != 0 && security)
        container->m_security.readSecuritySection(*security->openStream(), securityFlags, passwords);
    return container;
}

PvDwgContainer::PvDwgContainer(PvSmartPtr<PvStreamBuf> file) : m_file(std::move(file)), m_prefix(readPrefix(*m_file)) {}

PvArray<PvString> PvDwgContainer::sectionNames() const
{
    PvArray<PvString> names;
    for (const auto& [name, section] : m_sections)
        names.push_back(name);
    return names;
}

const PvDwgSection* PvDwgContainer::findSection(PvStringView name) const
{
    const auto found = m_sections.find(name);
    return found != m_sections.end() && found->second->length() > 0 ? found->second.get() : nullptr;
}

const PvDwgSection& PvDwgContainer::section(PvStringView name) const
{
    if (const PvDwgSection* found = findSection(name))
        return *found;
    throw PvError(PvResult::DwgFileNeedsRecovery);
}

PvBinaryData PvDwgContainer::readFile(std::uint64_t offset, std::uint64_t size) const
{
    const std::lock_guard lock(m_fileMutex);
    if (offset > fileLength())
        throw PvError(PvResult::UnexpectedEndOfFile);
    m_file->seek(static_cast<std::int64_t>(offset));
    return m_file->readBytes(size);
}

void PvDwgContainer::readFile(std::uint64_t offset, PvMutableBytes bytes) const
{
    std::ranges::copy(readFile(offset, bytes.size()), bytes.begin());
}

void PvDwgContainer::appendToFile(PvBytes bytes)
{
    m_file->seek(0, PvSeekFrom::End);
    m_file->putBytes(bytes);
}

void PvDwgContainer::padFileToPageAlignment(PvBytes fill)
{
    m_file->seek(0, PvSeekFrom::End);
    pvPadStreamToAlignment(*m_file, kPageAlignment, fill);
}

std::uint64_t PvDwgContainer::appendPage(PvBytes bytes)
{
    const PageMapEntry entry{fileLength(), bytes.size()};
    appendToFile(bytes);
    const std::uint64_t id = m_pageMap.empty() ? 1 : m_pageMap.rbegin()->first + 1;
    m_pageMap[id] = entry;
    return id;
}

std::uint64_t PvDwgContainer::checkedUnpackedSize(std::uint64_t size) const
{
    // A length byte stands for at most 255 bytes. The allowance is for pages of zeros, which are not stored at all.
    constexpr std::uint64_t greatestExpansion = 256;
    constexpr std::uint64_t allowance = 1 << 20;
    if (size > fileLength() * greatestExpansion + allowance)
        throw PvError(PvResult::DwgFileNeedsRecovery);
    return size;
}

const PvDwgContainer::PageMapEntry& PvDwgContainer::pageMapEntry(std::uint64_t id) const
{
    const auto found = m_pageMap.find(id);
    if (found == m_pageMap.end())
        throw PvError(PvResult::InvalidIndex);
    return found->second;
}

void PvDwgContainer::addSection(const PvDwgSectionFormat& format, std::uint64_t length, PvArray<PvDwgPage> pages)
{
    if (!format.name.isEmpty())
        m_sections.insert_or_assign(format.name,
                                    std::make_unique<PvDwgSection>(*this, format, length, std::move(pages)));
}
