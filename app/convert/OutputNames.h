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
    /// given out that name already, in any letter case, since the folder may be on a file system that ignores case.
    /// Characters that common file systems refuse in a name become "_".
    std::filesystem::path next(const std::filesystem::path& drawing, const PvString& layoutName);

private:
    std::filesystem::path m_folder;
    ImageFormat m_format;
    std::set<PvString, PvNoCaseLess> m_given;
};
