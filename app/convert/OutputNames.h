/// Names the image files of one run.
#pragma once

#include "app/convert/ConversionOptions.h"
#include "kernel/runtime/PvString.h"

#include <set>

class OutputNames
{
public:
    OutputNames(std::filesystem::path folder, ImageFormat format) : m_folder(std::move(folder)), m_format(format) {}

    /// "plan-Model.png" directly in the folder, whatever the layout is called; "plan-Model (2).png" if this run has
    /// given out that name already.
    std::filesystem::path next(const std::filesystem::path& drawing, const PvString& layoutName);

private:
    std::filesystem::path m_folder;
    ImageFormat m_format;
    std::set<std::string> m_given;
};
