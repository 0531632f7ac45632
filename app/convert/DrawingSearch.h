/// Finds the drawings in a folder.
#pragma once

#include <filesystem>
#include <vector>

struct DrawingSearch {
    bool dwg = true;
    bool dxf = true;
    bool dwf = true;
    bool subfolders = true;
};

/// Depth first, each folder in the order of its names. Hidden entries and folders that cannot be read are passed over,
/// and no folder is searched twice, however links lead to it.
std::vector<std::filesystem::path> scanFolder(const std::filesystem::path& folder, const DrawingSearch& search);

/// The spelling that all paths to one file share.
std::filesystem::path identityOf(const std::filesystem::path& path);
