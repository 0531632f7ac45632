#include "app/host/ApplicationHost.h"
#include "app/host/PvWinNTCrypt.h"
#include "kernel/db/io/dwg/containers/security/PvCrypt.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"
#include "kernel/runtime/modules/PvRxDictionary.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

namespace {

/// The kernel is up, with its modules by name and the crypt service, for exactly as long as the host lives.
TEST(ApplicationHost, BringsTheKernelUpWithItsModulesAndCryptServiceAndTakesItDown)
{
    {
        const ApplicationHost host;
        const PvSmartPtr<PvRxObject> crypt = pvServiceDictionary().getAt(PvCrypt::kServiceName);
        EXPECT_TRUE(pvCast<PvWinNTCrypt>(crypt));
        EXPECT_EQ(pvClassDictionary().getAt(u"PvWinNTCrypt"), PvWinNTCrypt::classDescriptor());
        // No module file of that name exists: the database module is its built-in one.
        EXPECT_TRUE(pvDynamicLinker().findModule(u"VO_Re.dll"));
        for (const char16_t* name : {u"WinGDI.pvd", u"PV_Dwf7Import", u"WinBitmap.pvd", u"AutoSurfServices",
                                     u"PlotSettingsValidator", u"PlotStyleServices", u"WinOpenGL.pvd",
                                     u"ModelerGeometry", u"RecomputeDimBlock", u"RasterProcessor", u"RxRasterServices"})
            EXPECT_TRUE(pvDynamicLinker().loadModule(name)) << PvString(name).toUtf8();
        EXPECT_TRUE(pvClassDictionary().getAt(u"AcAsSurfBody")) << "registered by its module";
        EXPECT_PV_ERROR(registerCryptService(), PvResult::ExtendedError);
    }
    EXPECT_FALSE(pvServiceDictionary().getAt(PvCrypt::kServiceName));
    EXPECT_FALSE(pvClassDictionary().getAt(u"PvWinNTCrypt"));
    EXPECT_PV_ERROR(unregisterCryptService(), PvResult::NotInitializedYet);
}

} // namespace
