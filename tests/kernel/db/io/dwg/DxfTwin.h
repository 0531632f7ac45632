/// What the DXF twin of a DWG drawing says of its entities: a reader of its own, so that it shares no misreading.
#pragma once

#include "kernel/geometry/PvGePoint3d.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct DxfTwinEntity {
    std::string kind;
    std::string layer;
    /// 256, by layer, when the record has no group 62.
    int color = 256;
    /// Groups 10, 20 and 30, the first point of the record.
    std::optional<PvGePoint3d> point;
    /// Group 420, the colour as red, green and blue, when the record gives one.
    std::optional<std::uint32_t> trueColor;
    /// The handles of groups 347 and 390, the material and the plot style, when the record names them.
    std::optional<std::uint64_t> material;
    std::optional<std::uint64_t> plotStyle;
};

struct DxfTwin {
    /// The entities of the ENTITIES and BLOCKS sections by handle.
    std::map<std::uint64_t, DxfTwinEntity> entities;
    /// The entities of the ENTITIES section in file order, without the vertices and attributes that belong to others.
    std::vector<DxfTwinEntity> entityOrder;
    /// Layer names in upper case, and their handles.
    std::map<std::string, std::uint64_t> layerHandles;
    /// The groups of each variable of the HEADER section, by its name without "$", in upper case.
    std::map<std::string, std::map<int, std::string>> header;
};

/// Reads an ASCII DXF file; empty for a binary one.
DxfTwin readDxfTwin(const std::filesystem::path& path);
