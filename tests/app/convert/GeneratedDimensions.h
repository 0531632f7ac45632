/// Dimensions that tests write as DXF groups: one of each kind, with the circles and lines that they measure, and
/// the extended data that overrides their style; and multileaders of a text or of a block with an attribute.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

/// A dimension of the style Standard without a block of its own, unless it names one: its class and subclasses, its
/// definition point and text position, its kind, its own groups, and the extended data that overrides its style.
struct Dimension {
    const char* entity = "DIMENSION";
    double definition[2]{};
    double textAt[2]{};
    int kind = 0;
    std::string groups;
    std::string blockName = {};
    std::string overrides = {};

    std::string operator()() const;
};

/// The groups of a point in the plane: x under `code`, y under `code` + 10 and z 0 under `code` + 20.
std::string dimensionPoint(int code, double x, double y);

/// The extended data that overrides these variables of the dimension's style, given as code and value pairs.
std::string styleOverrides(std::initializer_list<std::pair<int, double>> variables);

/// Where the texts of `everyDimension` stand: where the style puts them, or where the file says, at `textAt`.
enum class TextPlace { ByStyle, AsPlaced };

/// One dimension of each kind, at `scale` times the size of a drawing some 50 units across, with `overrides`, and
/// the circles and lines that they measure, all moved by `away` along x and along y.
std::string everyDimension(double scale = 1, const std::string& overrides = {}, TextPlace place = TextPlace::ByStyle,
                           double away = 0);

/// The block "TAG" of the block record of handle 40: a circle round its base point, and the definition of its
/// attribute "NUM", of handle 41.
std::string tagBlock();

/// A multileader whose content stands at (x + 10, y + 5), with `lines` leader lines from below left of it: a text with
/// formatting codes in the text style of handle 11, or the block "TAG" with its attribute set to `value`.
std::string multileader(double x, double y, int lines, const std::string& value = {});
