/// Real drawings of the paged formats, held in memory so that tests can damage or extend them.
#pragma once

#include "kernel/db/io/dwg/containers/PvDwgContainer.h"

struct PagedDrawing {
    /// By its path below the folder of the real drawings.
    explicit PagedDrawing(const std::string& name);

    /// Over a copy of `bytes` that can be written.
    std::unique_ptr<PvDwgContainer> open() const;

    std::string name;
    PvBinaryData bytes;
    DwgVersion version;
};

std::vector<PagedDrawing> allPagedDrawings();

/// The code of the PvError that `action` throws, if it throws one.
std::optional<PvResult> failureOf(const std::function<void()>& action);
