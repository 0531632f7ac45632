/// The XML of DWF packages read element by element: manifests, section descriptors, relationships and content types.
#pragma once

#include <functional>
#include <span>
#include <string_view>

/// An element as the handler sees it: its name without the namespace prefix, and its attributes, found by their
/// names without prefix.
class DwfXmlElement
{
public:
    DwfXmlElement(std::string_view name, const char** attributes) : m_name(name), m_attributes(attributes) {}

    std::string_view name() const { return m_name; }
    /// Empty when the element has no such attribute.
    std::string_view attribute(std::string_view name) const;
    bool hasAttribute(std::string_view name) const;

private:
    std::string_view m_name;
    const char** m_attributes;
};

/// Calls `onStart` for each element in document order with its depth (the root is 0), and `onEnd` (when given) as it
/// closes. Throws PvError UnsupportedFileFormat with the line and reason when the bytes are not well-formed XML.
void pvReadDwfXml(std::span<const std::uint8_t> bytes, std::string_view what,
                  const std::function<void(const DwfXmlElement&, int depth)>& onStart,
                  const std::function<void(std::string_view name, int depth)>& onEnd = {});

/// The name after its namespace prefix: "dwf:Section" is "Section".
std::string_view pvLocalXmlName(std::string_view name);
