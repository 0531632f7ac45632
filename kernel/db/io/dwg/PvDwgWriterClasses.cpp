#include "kernel/db/io/dwg/PvDwgWriterClasses.h"

namespace {

/// A writer of each later format extends the one before it; the R12 writer stands alone.
constexpr PvRxClass kR12FileWriter({.name = u"PvDwgR12FileWriter", .isAbstract = true}, nullptr);
constexpr PvRxClass kR18FileWriter({.name = u"PvDwgR18FileWriter", .isAbstract = true}, nullptr);
constexpr PvRxClass kR24FileWriter({.name = u"PvDwgR24FileWriter", .isAbstract = true}, &kR18FileWriter);
constexpr PvRxClass kR27FileWriter({.name = u"PvDwgR27FileWriter", .isAbstract = true}, &kR24FileWriter);

constexpr const PvRxClass* kWriterClasses[] = {&kR12FileWriter, &kR18FileWriter, &kR24FileWriter, &kR27FileWriter};

} // namespace

PvRxClassList pvDwgWriterClasses()
{
    return kWriterClasses;
}
