/// Access to the drawings that other programs wrote, which live outside the repository.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

/// The folder that PLOTVANE_DRAWINGS names, or ../shared/drawings beside the checkout.
std::filesystem::path realDrawingsFolder();

/// The files of one subfolder that end in `extension` (".dwg"), sorted. Fails the test if there is none.
std::vector<std::filesystem::path> realDrawings(std::string_view subfolder, std::string_view extension);

/// Whether the real drawings are there. In CI their absence also fails the running test.
bool haveRealDrawings();

/// The score of the likeness tool beside the real drawings, from 0 to 1, of two pictures of one drawing; -1 when it
/// cannot be run. With a third path the tool also draws where the two differ.
double pictureLikeness(const std::filesystem::path& picture, const std::filesystem::path& reference,
                       const std::filesystem::path& differences = {});

/// Opens a test that needs the real drawings.
#define REQUIRE_REAL_DRAWINGS() \
    if (!haveRealDrawings()) \
    GTEST_SKIP() << "No real drawings in " << realDrawingsFolder() << "; set PLOTVANE_DRAWINGS"
