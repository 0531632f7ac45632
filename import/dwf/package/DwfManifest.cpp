#include "import/dwf/package/DwfManifest.h"

#include "import/dwf/package/DwfXml.h"

#include <charconv>
#include <cmath>

namespace {

/// Numbers separated by spaces, as many as the array holds; nullopt when there are fewer or one is not a finite number.
template <std::size_t count>
std::optional<std::array<double, count>> numbersOf(std::string_view text)
{
    std::array<double, count> numbers{};
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (double& number : numbers) {
        while (at < end && (*at == ' ' || *at == ',' || *at == '\t' || *at == '\n' || *at == '\r'))
            ++at;
        const auto [next, error] = std::from_chars(at, end, number);
        if (error != std::errc() || !std::isfinite(number))
            return std::nullopt;
        at = next;
    }
    return numbers;
}

std::optional<double> numberOf(std::string_view text)
{
    const std::optional<std::array<double, 1>> numbers = numbersOf<1>(text);
    return numbers ? std::optional<double>((*numbers)[0]) : std::nullopt;
}

/// "R G B" in decimal, as the descriptor writes a colour, opaque.
std::optional<std::uint32_t> colourOf(std::string_view text)
{
    const std::optional<std::array<double, 3>> rgb = numbersOf<3>(text);
    if (!rgb)
        return std::nullopt;
    std::uint32_t argb = 0;
    for (const double channel : *rgb)
        argb = argb << 8 | static_cast<std::uint32_t>(std::clamp(channel, 0.0, 255.0));
    return argb | 0xff000000;
}

std::optional<DwfResource::Kind> resourceKindOf(std::string_view element)
{
    if (element == "Resource")
        return DwfResource::Kind::Plain;
    if (element == "GraphicResource")
        return DwfResource::Kind::Graphic;
    if (element == "ImageResource")
        return DwfResource::Kind::Image;
    return std::nullopt;
}

DwfResource resourceOf(const DwfXmlElement& element, DwfResource::Kind kind)
{
    DwfResource resource;
    resource.kind = kind;
    resource.role = element.attribute("role");
    resource.mime = element.attribute("mime");
    resource.href = element.attribute("href");
    resource.objectId = element.attribute("objectId");
    if (element.hasAttribute("extents"))
        resource.extents = numbersOf<4>(element.attribute("extents"));
    if (element.hasAttribute("transform"))
        resource.transform = numbersOf<16>(element.attribute("transform"));
    return resource;
}

DwfPaper paperOf(const DwfXmlElement& element)
{
    DwfPaper paper;
    paper.width = numberOf(element.attribute("width")).value_or(0);
    paper.height = numberOf(element.attribute("height")).value_or(0);
    paper.inInches = element.attribute("units") != "mm";
    paper.argb = colourOf(element.attribute("color")).value_or(paper.argb);
    return paper;
}

} // namespace

std::vector<const DwfResource*> DwfSection::resourcesOfRole(std::string_view role) const
{
    std::vector<const DwfResource*> found;
    for (const DwfResource& resource : resources) {
        if (resource.role == role)
            found.push_back(&resource);
    }
    return found;
}

const DwfResource* DwfSection::resourceByHref(std::string_view href) const
{
    const auto found = std::ranges::find(resources, href, &DwfResource::href);
    return found == resources.end() ? nullptr : &*found;
}

std::optional<std::string_view> DwfSection::property(std::string_view name, std::string_view category) const
{
    for (const DwfProperty& p : properties) {
        if (p.name == name && p.category == category)
            return p.value;
    }
    return std::nullopt;
}

std::vector<DwfSection> pvReadDwfManifest(std::span<const std::uint8_t> xml)
{
    std::vector<DwfSection> sections;
    bool inSection = false;
    pvReadDwfXml(
        xml, "The package's manifest",
        [&](const DwfXmlElement& element, int /*depth*/) {
            if (element.name() == "Section") {
                DwfSection& section = sections.emplace_back();
                section.type = element.attribute("type");
                section.name = element.attribute("name");
                section.title = element.attribute("title");
                inSection = true;
            } else if (inSection) {
                if (const std::optional<DwfResource::Kind> kind = resourceKindOf(element.name()))
                    sections.back().resources.push_back(resourceOf(element, *kind));
            }
        },
        [&](std::string_view name, int /*depth*/) {
            if (name == "Section")
                inSection = false;
        });
    return sections;
}

void pvReadDwfSectionDescriptor(DwfSection& section, std::span<const std::uint8_t> xml)
{
    DwfSection described;
    described.title = section.title;
    pvReadDwfXml(xml, "A section's descriptor", [&](const DwfXmlElement& element, int depth) {
        if (depth == 0 && described.title.empty())
            described.title = element.attribute("name");
        else if (element.name() == "Paper")
            described.paper = paperOf(element);
        else if (element.name() == "Property")
            described.properties.push_back({std::string(element.attribute("name")),
                                            std::string(element.attribute("value")),
                                            std::string(element.attribute("category"))});
        else if (const std::optional<DwfResource::Kind> kind = resourceKindOf(element.name()))
            described.resources.push_back(resourceOf(element, *kind));
    });
    section.title = std::move(described.title);
    section.paper = described.paper;
    section.properties = std::move(described.properties);
    // The descriptor describes the resources more fully; those that only the table of contents lists stay after them.
    for (DwfResource& listed : section.resources) {
        if (!described.resourceByHref(listed.href))
            described.resources.push_back(std::move(listed));
    }
    section.resources = std::move(described.resources);
}
