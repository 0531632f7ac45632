/// Writes W2D streams for tests, in the binary forms with relative coordinates or in the ASCII forms, so that a test
/// states a sheet object by object.
#pragma once

#include "import/dwf/w2d/reader/W2dObjects.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class W2dStreamWriter
{
public:
    enum class Form { Binary, Ascii };

    explicit W2dStreamWriter(Form form = Form::Binary);

    /// The stream so far, and the end record after it when `closed`.
    std::vector<std::uint8_t> bytes(bool closed = true) const;

    W2dStreamWriter& raw(std::string_view text);
    W2dStreamWriter& polyline(const W2dPoints& points);
    W2dStreamWriter& polymarker(const W2dPoints& points);
    W2dStreamWriter& polytriangle(const W2dPoints& points);
    W2dStreamWriter& circle(W2dPoint centre, std::int32_t radius);
    W2dStreamWriter& ellipse(const W2dEllipse& ellipse);
    W2dStreamWriter& contours(const std::vector<W2dPoints>& contours);
    W2dStreamWriter& gouraudPolyline(const W2dPoints& points, const std::vector<W2dRgba>& colours);
    W2dStreamWriter& gouraudTriangles(const W2dPoints& points, const std::vector<W2dRgba>& colours);
    W2dStreamWriter& text(W2dPoint position, std::string_view string, const W2dPoint* bounds = nullptr);
    W2dStreamWriter& image(const W2dImage& image);

    W2dStreamWriter& fill(bool on);
    W2dStreamWriter& visible(bool on);
    W2dStreamWriter& colourIndex(int index);
    W2dStreamWriter& colourRgba(W2dRgba rgba);
    W2dStreamWriter& lineWeight(std::int32_t weight);
    W2dStreamWriter& linePattern(int index);
    W2dStreamWriter& layer(std::int32_t number, std::string_view name);
    /// A layer without a name selects one named before.
    W2dStreamWriter& layer(std::int32_t number) { return layer(number, {}); }
    W2dStreamWriter& node(std::int32_t number, std::string_view name);
    /// The node after the last one.
    W2dStreamWriter& nextNode();
    W2dStreamWriter& font(const W2dFont& font);

    std::size_t size() const { return m_bytes.size(); }

private:
    void byte(std::uint8_t value) { m_bytes.push_back(value); }
    template <class Number>
    void number(Number value);
    void point32(W2dPoint point);
    void ascii(std::string_view text) { m_bytes.insert(m_bytes.end(), text.begin(), text.end()); }
    void asciiPoints(const W2dPoints& points);
    /// A string of the ASCII form, quoted.
    static std::string quoted(std::string_view text);
    void binaryString(std::string_view text);
    W2dStreamWriter& pointSet(char asciiOpcode, char binaryOpcode, const W2dPoints& points);
    W2dStreamWriter& gouraud(const char* asciiName, char binaryOpcode, const W2dPoints& points,
                             const std::vector<W2dRgba>& colours);

    Form m_form;
    std::vector<std::uint8_t> m_bytes;
    W2dPoint m_current;
    std::int32_t m_lastNode = -1;
};

/// The bytes of a stored or deflated entry of a zip file, such as a sheet of a DWF package; empty when it has none.
std::vector<std::uint8_t> zipEntry(const std::vector<std::uint8_t>& zip, std::string_view name);
std::vector<std::uint8_t> fileBytes(const std::string& path);
