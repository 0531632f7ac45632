#include "tests/support/RealDrawings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

std::filesystem::path realDrawingsFolder()
{
    const char* named = std::getenv("PLOTVANE_DRAWINGS");
    return std::filesystem::absolute(named ? named : "../shared/drawings");
}

std::vector<std::filesystem::path> realDrawings(std::string_view subfolder, std::string_view extension)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(realDrawingsFolder() / subfolder))
        if (entry.path().extension() == extension)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    EXPECT_FALSE(files.empty()) << "No " << extension << " file in " << subfolder;
    return files;
}

bool haveRealDrawings()
{
    const bool present = std::filesystem::is_directory(realDrawingsFolder());
    if (!present && std::getenv("CI"))
        ADD_FAILURE() << "CI needs the real drawings in " << realDrawingsFolder();
    return present;
}

double pictureLikeness(const std::filesystem::path& picture, const std::filesystem::path& reference,
                       const std::filesystem::path& differences)
{
    const std::filesystem::path tool = realDrawingsFolder().parent_path() / "tools/likeness";
    std::string command = tool.native() + " '" + picture.native() + "' '" + reference.native() + "'";
    if (!differences.empty())
        command += " '" + differences.native() + "'";
    const std::unique_ptr<FILE, int (*)(FILE*)> output(popen(command.c_str(), "r"), pclose);
    double score = -1;
    if (!output || std::fscanf(output.get(), "%lf", &score) != 1)
        return -1;
    return score;
}
