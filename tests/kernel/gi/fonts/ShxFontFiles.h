/// Shape font files made in memory, shape by shape, as a font compiler lays them out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ShapeSource {
    std::uint16_t number;
    std::string name;
    std::vector<std::uint8_t> program; ///< Without its closing 0.
};

/// A regular font of the header's kind ("shapes 1.0", "shapes 1.1").
inline std::vector<std::uint8_t> regularShapeFont(const std::vector<ShapeSource>& shapes,
                                                  const std::string& kind = "shapes 1.0")
{
    const std::string header = "AutoCAD-86 " + kind + "\r\n\x1a";
    std::vector<std::uint8_t> file(header.begin(), header.end());
    const auto u16 = [&](std::uint16_t value) {
        file.push_back(static_cast<std::uint8_t>(value));
        file.push_back(static_cast<std::uint8_t>(value >> 8));
    };
    u16(shapes.empty() ? 0 : shapes.front().number);
    u16(shapes.empty() ? 0 : shapes.back().number);
    u16(static_cast<std::uint16_t>(shapes.size()));
    for (const ShapeSource& shape : shapes) {
        u16(shape.number);
        u16(static_cast<std::uint16_t>(shape.name.size() + 1 + shape.program.size() + 1));
    }
    for (const ShapeSource& shape : shapes) {
        file.insert(file.end(), shape.name.begin(), shape.name.end());
        file.push_back(0);
        file.insert(file.end(), shape.program.begin(), shape.program.end());
        file.push_back(0);
    }
    return file;
}

/// A font of Unicode characters ("unifont 1.0"): a count of four bytes, then each shape with its number and length,
/// but the first, the description, which the file keeps without a number: its number 0 is written as the count's
/// upper half.
inline std::vector<std::uint8_t> unicodeShapeFont(const std::vector<ShapeSource>& shapes)
{
    const std::string header = "AutoCAD-86 unifont 1.0\r\n\x1a";
    std::vector<std::uint8_t> file(header.begin(), header.end());
    const auto u16 = [&](std::uint16_t value) {
        file.push_back(static_cast<std::uint8_t>(value));
        file.push_back(static_cast<std::uint8_t>(value >> 8));
    };
    u16(static_cast<std::uint16_t>(shapes.size()));
    for (const ShapeSource& shape : shapes) {
        u16(shape.number);
        u16(static_cast<std::uint16_t>(shape.name.size() + 1 + shape.program.size() + 1));
        file.insert(file.end(), shape.name.begin(), shape.name.end());
        file.push_back(0);
        file.insert(file.end(), shape.program.begin(), shape.program.end());
        file.push_back(0);
    }
    return file;
}

/// A big font with the given lead-byte ranges, description bytes and shapes, each found by its file offset.
inline std::vector<std::uint8_t> bigShapeFont(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& escapes,
                                              const std::vector<std::uint8_t>& description,
                                              const std::vector<ShapeSource>& shapes)
{
    const std::string header = "AutoCAD-86 bigfont 1.0\r\n\x1a";
    std::vector<std::uint8_t> file(header.begin(), header.end());
    const auto u16 = [&](std::uint16_t value) {
        file.push_back(static_cast<std::uint8_t>(value));
        file.push_back(static_cast<std::uint8_t>(value >> 8));
    };
    u16(0);
    u16(static_cast<std::uint16_t>(shapes.size() + 1));
    u16(static_cast<std::uint16_t>(escapes.size()));
    for (const auto& [first, last] : escapes) {
        u16(first);
        u16(last);
    }
    const std::size_t indexEnd = file.size() + 8 * (shapes.size() + 1);
    std::vector<std::uint8_t> data = {'b', 'i', 'g', 0};
    data.insert(data.end(), description.begin(), description.end());
    std::vector<std::size_t> offsets{indexEnd};
    for (const ShapeSource& shape : shapes) {
        offsets.push_back(indexEnd + data.size());
        data.insert(data.end(), shape.name.begin(), shape.name.end());
        data.push_back(0);
        data.insert(data.end(), shape.program.begin(), shape.program.end());
        data.push_back(0);
    }
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        u16(i == 0 ? 0 : shapes[i - 1].number);
        u16(0);
        for (int shift = 0; shift < 32; shift += 8)
            file.push_back(static_cast<std::uint8_t>(offsets[i] >> shift));
    }
    file.insert(file.end(), data.begin(), data.end());
    return file;
}
