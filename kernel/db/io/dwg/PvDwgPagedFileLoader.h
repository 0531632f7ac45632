/// Reads DWG files of 2004 and later, whose sections are named runs of pages, through the loader of R13 to R2000.
#pragma once

#include "kernel/db/io/dwg/PvDwgFileLoader.h"
#include "kernel/db/io/dwg/containers/PvDwgContainer.h"

#include <functional>

/// The container opens the pages (compressed, with Reed-Solomon parity in the 2007 layout, perhaps encrypted); this
/// loader reads the object map, classes, header and template from their sections and the objects from theirs.
class PvDwgPagedFileLoader final : public PvDwgFileLoader
{
public:
    PvDwgPagedFileLoader(PvDbFileVersion version, PvDwgPasswordSource passwords);

    /// From the section of its own, after its 16-byte head. Throws DwgFileNeedsRecovery when the section is missing or
    /// empty, and UnexpectedEndOfFile when it is shorter than the size.
    PvBinaryData readVbaProject(std::size_t size) override;

protected:
    PvSmartPtr<PvStreamBuf> openObjectStreamForThread() const override;

private:
    void readFileStructure() override;
    void readHeaderStructure() override;
    void openContainer();
    PvSmartPtr<PvStreamBuf> openSection(PvStringView name) const;
    /// The section read whole; a structural error says which section, and where in it.
    void readWholeSection(PvStringView name, const std::function<void(PvStreamBuf&)>& read) const;
    /// As `readWholeSection`, but in a recovery a damaged section that the drawing can do without is left out.
    void readSection(PvStringView name, const std::function<void(PvStreamBuf&)>& read);

    PvDwgPasswordSource m_passwords;
    std::unique_ptr<PvDwgContainer> m_container;
};
