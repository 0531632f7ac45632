#include "kernel/gi/PvGiModule.h"

#include "kernel/gi/conveyor/PvGiGeometryMetafile.h"
#include "kernel/gi/conveyor/PvGiMetafiler.h"
#include "kernel/gi/conveyor/PvGiPerspectivePreprocessor.h"
#include "kernel/gi/conveyor/PvGiPlotGenerator.h"
#include "kernel/gi/raster/PvRxRasterServices.h"
#include "kernel/gi/traits/PvGiContextualColors.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

TEST(PvGiModule, KeepsItsClassesUntilTheLastUnload)
{
    pvGiLoadModule();
    pvGiLoadModule();
    pvGiUnloadModule();
    EXPECT_TRUE(pvClassDictionary().has(u"AcGiDrawable"));
    pvGiUnloadModule();
    EXPECT_FALSE(pvClassDictionary().has(u"AcGiDrawable"));
    EXPECT_THROW(pvGiUnloadModule(), PvError);
}

/// Recorded geometry and the stages that record it, prepare it for a perspective and draw it as a plot style asks are
/// made by name while the module is loaded; each class is there once only.
TEST(PvGiModule, RegistersTheMetafileAndTheStagesOnce)
{
    const PvRxClass* const classes[] = {PvGiGeometryMetafile::classDescriptor(), PvGiMetafiler::classDescriptor(),
                                        PvGiPerspectivePreprocessor::classDescriptor(),
                                        PvGiPlotGenerator::classDescriptor()};
    pvGiLoadModule();
    for (const PvRxClass* const described : classes) {
        SCOPED_TRACE(PvString(described->name()).toUtf8());
        const PvSmartPtr<PvRxObject> made = pvCreateObjectByName(described->name());
        ASSERT_TRUE(made);
        EXPECT_EQ(made->rxClass(), described);
        EXPECT_EQ(made->numRefs(), 1);
        EXPECT_PV_ERROR(pvClassDictionary().add(described), PvResult::ExtendedError);
    }
    EXPECT_TRUE(pvCast<PvGiGeometryMetafile>(pvCreateObjectByName(u"PvGiGeometryMetafile").get())->isEmpty());
    pvGiUnloadModule();
    for (const PvRxClass* const described : classes) {
        EXPECT_FALSE(pvClassDictionary().has(described->name()));
        EXPECT_PV_ERROR(pvClassDictionary().remove(described), PvResult::NotInitializedYet);
    }
}

/// Contextual colours are made by name, a table or a redirector; the interfaces of images and of raster services are
/// known by name, for the modules that implement them.
TEST(PvGiModule, NamesTheColoursAndTheRasterInterfaces)
{
    pvGiLoadModule();
    const auto table = pvCreateObjectByName(u"PvGiContextualColorsImpl");
    EXPECT_NE(pvCast<PvGiContextualColorsImpl>(table.get()), nullptr);
    const auto redirector = pvCreateObjectByName(u"PvGiContextualColorsRedir");
    EXPECT_NE(pvCast<PvGiContextualColorsRedir>(redirector.get()), nullptr);
    for (const char16_t* name : {u"PvGiContextualColors", u"PvGiRasterImageParam", u"PvRasterConvertPE",
                                 u"PvRasterProcessingServices", u"PvRxRasterServices"}) {
        EXPECT_TRUE(pvClassDictionary().has(name)) << PvString(name).toUtf8();
        EXPECT_FALSE(pvClassDictionary().getAt(name)->create()) << PvString(name).toUtf8();
    }
    EXPECT_EQ(pvClassDictionary().getAt(u"PvGiRasterImageParam")->parent(), PvGiRasterImage::classDescriptor());
    pvGiUnloadModule();
}
