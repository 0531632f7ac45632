/// A folder that lives as long as one test needs it.
#pragma once

#include <filesystem>
#include <string_view>

class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    /// Writes a file below the folder, with any subfolders that its name needs.
    std::filesystem::path write(const std::filesystem::path& name, std::string_view bytes) const;

private:
    std::filesystem::path m_path;
};

/// All the bytes of a file.
std::string fileContents(const std::filesystem::path& path);
