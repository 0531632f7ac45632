#include "kernel/gi/PvGiModule.h"

#include "kernel/gi/PvGiContext.h"
#include "kernel/gi/PvGiDrawableOverrule.h"
#include "kernel/gi/PvGiIndirectEntityAccessor.h"
#include "kernel/gi/PvGiSelfGdiDrawable.h"
#include "kernel/gi/conveyor/PvGiGeometryMetafile.h"
#include "kernel/gi/conveyor/PvGiMetafiler.h"
#include "kernel/gi/conveyor/PvGiPerspectivePreprocessor.h"
#include "kernel/gi/conveyor/PvGiPlotGenerator.h"
#include "kernel/gi/conveyor/PvGiProjectors.h"
#include "kernel/gi/conveyor/PvGiRectIntersDetector.h"
#include "kernel/gi/conveyor/PvGiSelectProc.h"
#include "kernel/gi/conveyor/PvGiSelector.h"
#include "kernel/gi/fonts/PvFontServices.h"
#include "kernel/gi/fonts/PvFontTable.h"
#include "kernel/gi/fonts/PvStrokeFont.h"
#include "kernel/gi/fonts/PvTrueTypeFont.h"
#include "kernel/gi/fonts/shx/PvShxBigFont.h"
#include "kernel/gi/linetypes/PvGiDgLinetyperImpl.h"
#include "kernel/gi/materials/PvGiMapperItem.h"
#include "kernel/gi/materials/PvGiMaterialItem.h"
#include "kernel/gi/materials/PvGiMaterialTexture.h"
#include "kernel/gi/materials/PvGiMaterialTextureEntry.h"
#include "kernel/gi/materials/PvGiMaterialTextureManager.h"
#include "kernel/gi/materials/PvGiNoiseGenerator.h"
#include "kernel/gi/materials/PvGiProceduralGenerator.h"
#include "kernel/gi/raster/PvGiMetafile.h"
#include "kernel/gi/raster/PvGiRasterImageLoader.h"
#include "kernel/gi/raster/PvRxRasterServices.h"
#include "kernel/gi/text/PvGiDefaultContext.h"
#include "kernel/gi/text/PvGiTextExtentsCache.h"
#include "kernel/gi/traits/PvGiContextualColors.h"
#include "kernel/gi/traits/PvGiToneOperatorParameters.h"
#include "kernel/gi/traits/PvGiVariant.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"

namespace {

constexpr PvStringView kModuleName = u"ZU_Zi.dll";

constexpr const PvRxClass* kClasses[] = {
    PvGiDrawable::classDescriptor(),
    PvGiDrawableOverrule::classDescriptor(),
    PvGiContext::classDescriptor(),
    PvGiIndirectEntityAccessor::classDescriptor(),
    PvFont::classDescriptor(),
    PvFontServices::classDescriptor(),
    PvStrokeFont::classDescriptor(),
    PvShxFont::classDescriptor(),
    PvShxBigFont::classDescriptor(),
    PvTrueTypeFont::classDescriptor(),
    PvTrueTypeEngine::classDescriptor(),
    PvFontTable::classDescriptor(),
    PvGiDefaultContext::classDescriptor(),
    PvGiMetafile::classDescriptor(),
    PvGiGeometryMetafile::classDescriptor(),
    PvGiMetafiler::classDescriptor(),
    PvGiPerspectivePreprocessor::classDescriptor(),
    PvGiPlotGenerator::classDescriptor(),
    PvGiSelectProc::classDescriptor(),
    PvGiSelector::classDescriptor(),
    PvGiRectIntersDetector::classDescriptor(),
    PvGiXYProjector::classDescriptor(),
    PvGiPlaneProjector::classDescriptor(),
    PvGiDgLinetyperImpl::classDescriptor(),
    PvGiRasterImage::classDescriptor(),
    PvGiContextualColors::classDescriptor(),
    PvGiContextualColorsImpl::classDescriptor(),
    PvGiContextualColorsRedir::classDescriptor(),
    PvGiSelfGdiDrawable::classDescriptor(),
    PvGiRasterImageLoader::classDescriptor(),
    PvGiRasterImageLoaderPE::classDescriptor(),
    PvRxRasterServices::classDescriptor(),
    PvRasterProcessingServices::classDescriptor(),
    PvGiRasterImageParam::classDescriptor(),
    PvRasterConvertPE::classDescriptor(),
    PvGiVariant::classDescriptor(),
    PvGiToneOperatorParameters::classDescriptor(),
    PvGiMaterialTexture::classDescriptor(),
    PvGiImageTexture::classDescriptor(),
    PvGiImageFileTexture::classDescriptor(),
    PvGiProceduralTexture::classDescriptor(),
    PvGiWoodTexture::classDescriptor(),
    PvGiMarbleTexture::classDescriptor(),
    PvGiGenericTexture::classDescriptor(),
    PvGiMaterialTextureData::classDescriptor(),
    PvGiDefaultMaterialTextureData::classDescriptor(),
    PvGiMaterialTextureEntry::classDescriptor(),
    PvGiMaterialTextureLoadPE::classDescriptor(),
    PvGiMaterialTextureManager::classDescriptor(),
    PvGiMaterialTextureLoaderExt::classDescriptor(),
    PvGiNoiseGenerator::classDescriptor(),
    PvGiProceduralGenerator::classDescriptor(),
    PvGiProceduralGeneratorPE::classDescriptor(),
    PvGiMaterialItem::classDescriptor(),
    PvGiMaterialRenderItem::classDescriptor(),
    PvGiMapperItemEntry::classDescriptor(),
    PvGiMapperItem::classDescriptor(),
    PvGiMapperRenderItem::classDescriptor(),
};

class PvGiModuleObject final : public PvRxModule
{
public:
    void initApp() override
    {
        pvClassDictionary().add(kClasses);
        m_rasterProcessor = pvDynamicLinker().loadModule(u"RasterProcessor");
    }

    void uninitApp() override
    {
        pvClassDictionary().remove(kClasses);
        pvGiTextExtentsCacheRelease();
        m_rasterProcessor.reset();
    }

private:
    /// Held so that images can be converted for as long as anything draws. A host need not have it.
    PvSmartPtr<PvRxModule> m_rasterProcessor;
};

/// One for each load that is not yet matched.
PvArray<PvSmartPtr<PvRxModule>>& references()
{
    static PvArray<PvSmartPtr<PvRxModule>> held;
    return held;
}

} // namespace

void pvGiLoadModule()
{
    references().push_back(pvDynamicLinker().loadOrCreateModule(kModuleName, pvModuleEntry<PvGiModuleObject>));
}

void pvGiUnloadModule()
{
    if (references().empty())
        throw PvError(PvResult::NotInitializedYet);
    references().pop_back();
    pvDynamicLinker().unloadModule(kModuleName);
}
