/// Finds the files that drawings name with backslashes, drive letters and any letter case.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/// Any thread may call. A folder is listed once, and again only after it has changed.
class PvPathResolver
{
public:
    /// The native path of a regular file. Exact spellings win, and every drive stands for the root.
    std::optional<std::string> resolve(std::u16string_view path);

private:
    struct Listing {
        /// The folder's time of change when it was listed; nothing if a later change might not alter that time.
        std::optional<std::int64_t> changeTime;
        std::unordered_map<std::u16string, std::vector<std::string>> namesByUpperCase;
    };

    std::optional<std::string> search(const std::string& folder, std::u16string_view rest);
    std::vector<std::string> spellings(const std::string& folder, std::u16string_view name);
    const Listing* listing(const std::string& folder);

    std::mutex m_mutex;
    /// By device and inode, which neither a link nor a new working folder can confuse.
    std::unordered_map<std::string, Listing> m_listings;
    int m_stepsLeft = 0;
};

/// The resolver that the whole process shares.
PvPathResolver& pvPathResolver();
