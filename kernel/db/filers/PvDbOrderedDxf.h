/// Reading the DXF groups of a class that files its fields in one fixed order.
#pragma once

#include "kernel/db/filers/PvDbDxfFiler.h"

#include <functional>

class PvDbObject;

/// The next group must have the expected code: the first out of its place throws BadDxfSequence.
class PvDbOrderedDxfGroups
{
public:
    explicit PvDbOrderedDxfGroups(PvDbDxfFiler& filer) : m_filer(filer) {}

    /// The filer, at the group, for reading its value.
    PvDbDxfFiler& next(int code);

private:
    PvDbDxfFiler& m_filer;
};

/// Runs `read` over the groups of the subclass that the filer has entered. Groups out of their order keep what was
/// read before them, and are reported as a warning of the object; the rest of the subclass is passed over.
void pvDbReadOrderedDxf(const PvDbObject& object, PvDbDxfFiler& filer,
                        const std::function<void(PvDbOrderedDxfGroups&)>& read);
