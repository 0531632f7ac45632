#include "import/dwf/package/DwfPackage.h"

#include "import/dwf/package/DwfXml.h"
#include "kernel/runtime/PvError.h"

namespace {

constexpr std::string_view kDwf6Manifest = "manifest.xml";
constexpr std::string_view kRelationshipsFolder = "_rels/";
constexpr std::string_view kRelationshipsExtension = ".rels";
/// The relationship types that lead from a DWFx package's root to its manifest, by their last path step.
constexpr std::string_view kDocumentSequenceType = "/documentsequence";
constexpr std::string_view kManifestType = "/manifest";

bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

/// The folder part of a part name, up to and including its last "/"; empty when it has none.
std::string_view folderOf(std::string_view name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1);
}

/// A part name, without the leading "/", from a target that is absolute or relative to `folder`, with "." and ".."
/// steps resolved; a ".." above the root stays at the root.
std::string resolvePart(std::string_view folder, std::string_view target)
{
    std::string path =
        target.starts_with('/') ? std::string(target.substr(1)) : std::string(folder) + std::string(target);
    std::vector<std::string_view> steps;
    std::string_view rest = path;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view step = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (step == "..") {
            if (!steps.empty())
                steps.pop_back();
        } else if (!step.empty() && step != ".") {
            steps.push_back(step);
        }
    }
    std::string result;
    for (const std::string_view step : steps) {
        if (!result.empty())
            result += '/';
        result += step;
    }
    return result;
}

/// The relationships part that belongs to a part: "a/_rels/b.xml.rels" for "a/b.xml".
std::string relationshipsPartOf(std::string_view part)
{
    const std::string_view folder = folderOf(part);
    return std::string(folder) + std::string(kRelationshipsFolder) + std::string(part.substr(folder.size())) +
           std::string(kRelationshipsExtension);
}

std::vector<DwfRelationship> readRelationshipsPart(std::span<const std::uint8_t> xml, std::string_view sourceFolder)
{
    std::vector<DwfRelationship> relationships;
    pvReadDwfXml(xml, "A relationships part", [&](const DwfXmlElement& element, int /*depth*/) {
        if (element.name() == "Relationship" && element.attribute("TargetMode") != "External")
            relationships.push_back(
                {std::string(element.attribute("Type")), resolvePart(sourceFolder, element.attribute("Target"))});
    });
    return relationships;
}

} // namespace

DwfPackage::DwfPackage(std::span<const std::uint8_t> bytes, Format format, std::string password)
    : m_archive(bytes), m_format(format), m_password(std::move(password))
{
    const std::string manifest = format == Format::Dwf6 ? std::string(kDwf6Manifest) : findDwfxManifest();
    if (!m_archive.has(manifest))
        throw PvError(PvResult::UnsupportedFileFormat, u"The package has no manifest");
    m_manifestFolder = folderOf(manifest);
    m_sections = pvReadDwfManifest(m_archive.read(manifest, m_password));
    if (format == Format::Dwfx) {
        for (DwfSection& section : m_sections)
            attachRelationships(section);
    }
}

std::string DwfPackage::findDwfxManifest() const
{
    // A damaged part on the way costs nothing where the manifest is found another way; else the first such damage is
    // why there is none.
    std::optional<PvError> damage;
    const auto relationshipsOf = [&](std::string_view part) {
        const std::optional<DwfEntryBytes> rels = readGuide(relationshipsPartOf(part), damage);
        return rels ? readRelationshipsPart(*rels, folderOf(part)) : std::vector<DwfRelationship>();
    };
    const auto targetOfType = [&](std::string_view part, std::string_view type) -> std::string {
        for (const DwfRelationship& r : relationshipsOf(part)) {
            if (endsWith(r.type, type))
                return r.target;
        }
        return {};
    };
    // The root's relationships are those of the part without a name: "_rels/.rels".
    for (const DwfRelationship& r : relationshipsOf({})) {
        if (!endsWith(r.type, kDocumentSequenceType))
            continue;
        if (std::string manifest = targetOfType(r.target, kManifestType); !manifest.empty())
            return manifest;
        if (std::string manifest = manifestNamedIn(r.target, damage); !manifest.empty())
            return manifest;
    }
    // A package whose relationships do not lead to it: its first manifest part.
    for (const std::string& name : m_archive.names()) {
        if (name == kDwf6Manifest || endsWith(name, "/" + std::string(kDwf6Manifest)))
            return name;
    }
    if (damage)
        throw *damage;
    return {};
}

std::optional<DwfEntryBytes> DwfPackage::readGuide(std::string_view part, std::optional<PvError>& damage) const
{
    if (!m_archive.has(part))
        return std::nullopt;
    try {
        return m_archive.read(part, m_password);
    } catch (const PvError& error) {
        // A password that opens nothing is no damage.
        if (error.code() != PvResult::UnsupportedFileFormat)
            throw;
        if (!damage)
            damage = error;
        return std::nullopt;
    }
}

std::string DwfPackage::manifestNamedIn(std::string_view sequence, std::optional<PvError>& damage) const
{
    const std::optional<DwfEntryBytes> bytes = readGuide(sequence, damage);
    if (!bytes)
        return {};
    std::string manifest;
    pvReadDwfXml(*bytes, "The package's document sequence", [&](const DwfXmlElement& element, int /*depth*/) {
        for (const std::string_view name : {"Source", "href"}) {
            const std::string_view target = element.attribute(name);
            if (manifest.empty() && endsWith(target, kDwf6Manifest))
                manifest = resolvePart(folderOf(sequence), target);
        }
    });
    return manifest;
}

void DwfPackage::attachRelationships(DwfSection& section) const
{
    for (DwfResource& resource : section.resources) {
        const std::string part = partName(resource.href);
        const std::string rels = relationshipsPartOf(part);
        if (m_archive.has(rels))
            resource.relationships = readRelationshipsPart(m_archive.read(rels, m_password), folderOf(part));
    }
}

void DwfPackage::readDescriptor(DwfSection& section) const
{
    readDescriptor(section, descriptorOf(section));
}

PvBinaryData DwfPackage::descriptorOf(const DwfSection& section) const
{
    const std::vector<const DwfResource*> descriptors = section.resourcesOfRole(DwfNames::kDescriptorRole);
    return descriptors.empty() ? PvBinaryData() : read(descriptors.front()->href);
}

bool DwfPackage::holdsDescriptorOf(const DwfSection& section) const
{
    const std::vector<const DwfResource*> descriptors = section.resourcesOfRole(DwfNames::kDescriptorRole);
    return !descriptors.empty() && m_archive.has(partName(descriptors.front()->href));
}

void DwfPackage::readDescriptor(DwfSection& section, std::span<const std::uint8_t> descriptor) const
{
    if (descriptor.empty())
        return;
    pvReadDwfSectionDescriptor(section, descriptor);
    if (m_format == Format::Dwfx)
        attachRelationships(section);
}

std::string DwfPackage::partName(std::string_view href) const
{
    if (m_format == Format::Dwf6)
        return std::string(href);
    // Publishers write a relative href from the manifest's folder, and some from the package's root.
    std::string part = resolvePart(m_manifestFolder, href);
    if (!m_archive.has(part)) {
        if (std::string fromRoot = resolvePart({}, href); m_archive.has(fromRoot))
            return fromRoot;
    }
    return part;
}

PvBinaryData DwfPackage::read(std::string_view href) const
{
    const DwfEntryBytes bytes = readPart(partName(href));
    return PvBinaryData(std::span<const std::uint8_t>(bytes));
}

DwfEntryBytes DwfPackage::readPart(std::string_view part) const
{
    return m_archive.read(part, m_password);
}

std::unique_ptr<DwfArrivingEntry> DwfPackage::startReadingPart(std::string_view part) const
{
    return m_archive.startReading(part, m_password);
}
