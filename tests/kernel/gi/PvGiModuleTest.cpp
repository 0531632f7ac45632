#include "kernel/gi/PvGiModule.h"

#include "kernel/gi/conveyor/PvGiGeometryMetafile.h"
#include "kernel/gi/conveyor/PvGiMetafiler.h"
#include "kernel/gi/conveyor/PvGiPerspectivePreprocessor.h"
#include "kernel/gi/conveyor/PvGiPlotGenerator.h"
#include "kernel/gi/raster/PvRxRasterServices.h"
#include "kernel/gi/traits/PvGiContextualColors.h"
#include "kernel/gi/traits/PvGiToneOperatorParameters.h"
#include "kernel/gi/traits/PvGiVariant.h"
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

/// The variant and the tone operator's parameters are values, but like the textures they can be made by name while
/// the module is loaded: a variant undefined, the parameters at their defaults.
TEST(PvGiModule, MakesVariantsAndToneParametersByName)
{
    pvGiLoadModule();
    const PvSmartPtr<PvRxObject> variant = pvCreateObjectByName(u"PvGiVariant");
    ASSERT_NE(pvCast<PvGiVariant>(variant.get()), nullptr);
    EXPECT_EQ(pvCast<PvGiVariant>(variant.get())->type(), PvGiVariant::Type::Undefined);
    EXPECT_EQ(variant->numRefs(), 1);
    const PvSmartPtr<PvRxObject> tone = pvCreateObjectByName(u"PvGiToneOperatorParameters");
    ASSERT_NE(pvCast<PvGiToneOperatorParameters>(tone.get()), nullptr);
    EXPECT_EQ(*pvCast<PvGiToneOperatorParameters>(tone.get()), PvGiToneOperatorParameters());
    EXPECT_EQ(pvCast<PvGiToneOperatorParameters>(tone.get())->scale1(), 65.0);
    EXPECT_PV_ERROR(pvClassDictionary().add(PvGiVariant::classDescriptor()), PvResult::ExtendedError);
    pvGiUnloadModule();
    EXPECT_FALSE(pvClassDictionary().has(u"PvGiVariant"));
    EXPECT_PV_ERROR(pvClassDictionary().remove(PvGiToneOperatorParameters::classDescriptor()),
                    PvResult::NotInitializedYet);
}

/// What every context answers unless it knows better.
TEST(PvGiContext, AnswersTheDefaultGlyphSizesAndRenderSettings)
{
    const PvGiContext& context = PvGiContext::dummy();
    EXPECT_EQ(context.glyphSize(PvGiContext::GlyphKind::Camera), 50);
    EXPECT_EQ(context.glyphSize(PvGiContext::GlyphKind::Light), 0);
    EXPECT_EQ(context.renderSetting(0), 1);
    EXPECT_EQ(context.renderSetting(1), 2);
    EXPECT_EQ(context.renderSetting(2), 2);
}
