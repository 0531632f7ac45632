#include "kernel/db/loading/PvDbFilerControllerClasses.h"

#include "kernel/runtime/PvRxObject.h"

namespace {

constexpr PvRxClass kFilerController({.name = u"PvDbFilerController", .isAbstract = true},
                                     PvRxObject::classDescriptor());
constexpr PvRxClass kDxfWriter({.name = u"PvDbDxfWriter", .isAbstract = true}, &kFilerController);

constexpr const PvRxClass* kClasses[] = {&kFilerController, &kDxfWriter};

} // namespace

const PvRxClass* pvDbFilerControllerClass()
{
    return &kFilerController;
}

const PvRxClass* pvDbDxfWriterClass()
{
    return &kDxfWriter;
}

PvRxClassList pvDbFilerControllerClasses()
{
    return kClasses;
}
