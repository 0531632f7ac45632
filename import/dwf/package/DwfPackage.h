/// A DWF 6 or DWFx package opened for reading: its sections as the manifest and their descriptors give them, and the
/// bytes of each resource.
#pragma once

#include "import/dwf/package/DwfManifest.h"
#include "import/dwf/package/DwfZipArchive.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvError.h"

#include <memory>
#include <optional>

/// Every failure is a PvError: PasswordIsIncorrect when the password does not open an enciphered entry,
/// UnsupportedFileFormat with the reason for a damaged or incomplete package.
class DwfPackage
{
public:
    enum class Format { Dwf6, Dwfx };

    /// The DWFx relationship that links a FixedPage to the W2D stream that holds what its XAML cannot.
    static constexpr std::string_view kGraphicsExtensionRelationship =
        "http://schemas.autodesk.com/dwfx/2007/relationships/graphics2dextensionresource";

    /// Reads the zip directory and the manifest; `bytes` must outlive the package. A section's descriptor is read by
    /// `readDescriptor`, apart, so that a caller can tell a damaged entry from a text that cannot be read.
    DwfPackage(std::span<const std::uint8_t> bytes, Format format, std::string password);

    Format format() const { return m_format; }
    const std::vector<DwfSection>& sections() const { return m_sections; }
    /// Throws as the constructor does; the section keeps what the manifest said when it throws.
    void readDescriptor(DwfSection& section) const;
    /// The bytes of the section's descriptor, empty when it has none; throws as `read` does.
    PvBinaryData descriptorOf(const DwfSection& section) const;
    /// Whether the package holds the entry of the descriptor that the section names.
    bool holdsDescriptorOf(const DwfSection& section) const;
    /// Takes in the descriptor that `descriptorOf` gave; throws as the constructor does.
    void readDescriptor(DwfSection& section, std::span<const std::uint8_t> descriptor) const;
    std::vector<DwfSection>& sections() { return m_sections; }

    /// The bytes of the resource that `href` names, as the manifest writes it, in an array of their own.
    PvBinaryData read(std::string_view href) const;
    /// The bytes of a zip entry by its name, such as the target of a relationship.
    DwfEntryBytes readPart(std::string_view part) const;
    /// A zip entry whose bytes can be read while it inflates; null where `readPart` must read it whole, as
    /// DwfZipArchive::startReading says. The package must outlive the entry.
    std::unique_ptr<DwfArrivingEntry> startReadingPart(std::string_view part) const;

    /// The zip entry of an href: a DWF 6 href is the entry's name; a DWFx one is a part name, absolute from the
    /// package's root or relative to the manifest's folder (or, where no such part is, to the root). Relationship
    /// targets are such names already.
    std::string partName(std::string_view href) const;

private:
    /// The manifest part that the root's relationships lead to, through the document sequence's relationships or
    /// the manifest that the sequence names; else the package's first manifest part.
    std::string findDwfxManifest() const;
    /// A part that only leads to the manifest; nullopt when the package lacks it or it is damaged, and then the first
    /// such damage is kept in `damage`. A wrong password fails.
    std::optional<DwfEntryBytes> readGuide(std::string_view part, std::optional<PvError>& damage) const;
    std::string manifestNamedIn(std::string_view sequence, std::optional<PvError>& damage) const;
    /// A DWFx part's relationships are in a part of their own beside it.
    void attachRelationships(DwfSection& section) const;

    DwfZipArchive m_archive;
    Format m_format;
    std::string m_password;
    /// The folder of the manifest within the package, with its closing "/"; empty at the root.
    std::string m_manifestFolder;
    std::vector<DwfSection> m_sections;
};
