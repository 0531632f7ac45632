/// Arithmetic on paths as drawings store them: with backslashes, and without a look at the disk.
#pragma once

#include "kernel/runtime/PvString.h"

#include <optional>

/// The way from one folder to another, ending in a backslash; nothing if their roots differ.
/// Both folders end in a backslash. Case matters.
std::optional<PvString> makeRelativePath(PvStringView fromFolder, PvStringView toFolder);

/// The path without its "." and ".." folders; nothing if a ".." would climb above the root.
std::optional<PvString> normalizePath(PvStringView path);
