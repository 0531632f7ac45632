/// The DXF names that stand for several classes: POLYLINE, VERTEX, INSERT, DIMENSION, and the old 3DLINE.
#pragma once

#include "kernel/runtime/PvRxClass.h"
#include "kernel/runtime/PvString.h"

#include <span>

class PvDbDxfFiler;
class PvDbDxfLoader;

/// Stands in the loader's class map for the classes of one DXF name. Which of them a record is shows only in its
/// groups: in newer files its subclass markers, in R12 files a flags group. A placeholder reads them ahead, leaving
/// the filer where it was, so that an object of the real class reads the whole record itself.
class PvDbDxfBase
{
public:
    PvDbDxfBase(const PvDbDxfBase&) = delete;
    PvDbDxfBase& operator=(const PvDbDxfBase&) = delete;

    /// The descriptor under which the loader's map keeps the placeholder. It creates nothing.
    const PvRxClass* descriptor() const { return &m_descriptor; }

    /// The name of the class that the record at hand is, or empty when the record fits none.
    PvStringView realClassName(PvDbDxfFiler& filer, PvDbDxfLoader& loader) const;

protected:
    explicit PvDbDxfBase(const PvRxClassInfo& info) : m_descriptor(info, nullptr) {}
    ~PvDbDxfBase() = default;

    /// The filer stands behind the record's group 0 and may be moved: the caller returns it.
    virtual PvStringView chooseClass(PvDbDxfFiler& filer, PvDbDxfLoader& loader) const = 0;

private:
    PvRxClass m_descriptor;
};

/// The placeholders, for the loader's class map.
std::span<const PvDbDxfBase* const> pvDbDxfPlaceholders();
/// The placeholder with that descriptor, or null for a class of its own.
const PvDbDxfBase* pvDbDxfPlaceholder(const PvRxClass* rxClass);
