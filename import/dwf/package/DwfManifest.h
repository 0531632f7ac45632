/// What a DWF package's manifest and section descriptors say: its sections, their resources by role and MIME type,
/// their paper and properties, and each resource's transform and extents.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// The section types and resource roles that the import reads.
namespace DwfNames {
constexpr std::string_view kEPlotSection = "com.autodesk.dwf.ePlot";
constexpr std::string_view kEModelSection = "com.autodesk.dwf.eModel";
constexpr std::string_view kDescriptorRole = "descriptor";
constexpr std::string_view kStreamingGraphics = "2d streaming graphics";
constexpr std::string_view kVectorOverlay = "2d vector overlay";
constexpr std::string_view kVectorMarkup = "2d vector markup";
constexpr std::string_view kRasterOverlay = "raster overlay";
constexpr std::string_view kThumbnail = "thumbnail";
constexpr std::string_view k3dGraphics = "3d streaming graphics";
/// MIME types of content enciphered by its publisher, which the import cannot read.
constexpr std::string_view kSecuredW2d = "application/x-w2d-s";
constexpr std::string_view kSecuredW3d = "application/x-w3d-s";
} // namespace DwfNames

/// A link from a resource of a DWFx package to another part.
struct DwfRelationship {
    std::string type;
    std::string target;
};

struct DwfResource {
    /// The element that described it: a plain resource, one of graphics, or an image.
    enum class Kind { Plain, Graphic, Image };

    Kind kind = Kind::Plain;
    std::string role;
    std::string mime;
    std::string href;
    std::string objectId;
    /// x1, y1, x2, y2, as the descriptor gives them.
    std::optional<std::array<double, 4>> extents;
    /// Row by row: [3][0] and [3][1] are the translation.
    std::optional<std::array<double, 16>> transform;
    std::vector<DwfRelationship> relationships;
};

struct DwfPaper {
    double width = 0;
    double height = 0;
    bool inInches = false;
    std::uint32_t argb = 0xffffffff; ///< 0xAARRGGBB
};

struct DwfProperty {
    std::string name;
    std::string value;
    std::string category;
};

struct DwfSection {
    std::string type;
    std::string name;
    std::string title;
    /// The manifest's table of contents, and once the section's descriptor is read, what that says of them first.
    std::vector<DwfResource> resources;
    std::optional<DwfPaper> paper;
    std::vector<DwfProperty> properties;

    bool isEPlot() const { return type == DwfNames::kEPlotSection; }
    bool isEModel() const { return type == DwfNames::kEModelSection; }

    /// In the section's order.
    std::vector<const DwfResource*> resourcesOfRole(std::string_view role) const;
    const DwfResource* resourceByHref(std::string_view href) const;
    /// The first property of the name in the category, an empty category being one of its own; nullopt when none.
    std::optional<std::string_view> property(std::string_view name, std::string_view category) const;
};

/// Throws PvError UnsupportedFileFormat for what is not well-formed XML.
std::vector<DwfSection> pvReadDwfManifest(std::span<const std::uint8_t> xml);

/// Reads a section's descriptor into it: its title, paper, properties and resources. Throws as the manifest does, and
/// leaves the section as it was then.
void pvReadDwfSectionDescriptor(DwfSection& section, std::span<const std::uint8_t> xml);
