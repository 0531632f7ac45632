#include "tests/kernel/db/ClassSamples.h"

void addObjectSamples(ClassSamples& samples);
void addBlockSamples(ClassSamples& samples);
void addTableSamples(ClassSamples& samples);
void addViewSamples(ClassSamples& samples);
void addCurveSamples(ClassSamples& samples);
void addLayoutSamples(ClassSamples& samples);
void addMLeaderStyleSamples(ClassSamples& samples);
void addMlineStyleSamples(ClassSamples& samples);
void addScaleSamples(ClassSamples& samples);
void addGroupSamples(ClassSamples& samples);
void addSettingsSamples(ClassSamples& samples);
void addColorSamples(ClassSamples& samples);
void addHatchSamples(ClassSamples& samples);
void addTextSamples(ClassSamples& samples);
void addDimensionSamples(ClassSamples& samples);
void addMLeaderSamples(ClassSamples& samples);
void addTableStyleSamples(ClassSamples& samples);
void addTableDataSamples(ClassSamples& samples);
void addTableEntitySamples(ClassSamples& samples);
void addViewStyleSamples(ClassSamples& samples);
void addAnnotationSamples(ClassSamples& samples);
void addFieldSamples(ClassSamples& samples);
void addMaterialSamples(ClassSamples& samples);
void addVisualStyleSamples(ClassSamples& samples);
void addImageSamples(ClassSamples& samples);
void addMlineSamples(ClassSamples& samples);
void addDimAssocSamples(ClassSamples& samples);
void addUnderlaySamples(ClassSamples& samples);
void addSolidSamples(ClassSamples& samples);
void addLightSamples(ClassSamples& samples);
void addSectionSamples(ClassSamples& samples);
void addSceneSamples(ClassSamples& samples);

ClassSamples::ClassSamples()
{
    addObjectSamples(*this);
    addBlockSamples(*this);
    addTableSamples(*this);
    addViewSamples(*this);
    addCurveSamples(*this);
    addLayoutSamples(*this);
    addMLeaderStyleSamples(*this);
    addMlineStyleSamples(*this);
    addScaleSamples(*this);
    addGroupSamples(*this);
    addSettingsSamples(*this);
    addColorSamples(*this);
    addHatchSamples(*this);
    addTextSamples(*this);
    addDimensionSamples(*this);
    addMLeaderSamples(*this);
    addTableStyleSamples(*this);
    addTableDataSamples(*this);
    addTableEntitySamples(*this);
    addViewStyleSamples(*this);
    addAnnotationSamples(*this);
    addFieldSamples(*this);
    addMaterialSamples(*this);
    addVisualStyleSamples(*this);
    addImageSamples(*this);
    addMlineSamples(*this);
    addDimAssocSamples(*this);
    addUnderlaySamples(*this);
    addSolidSamples(*this);
    addLightSamples(*this);
    addSectionSamples(*this);
    addSceneSamples(*this);
}

const ClassSamples::Sample* ClassSamples::find(const PvRxClass* rxClass) const
{
    const auto found = m_samples.find(rxClass);
    return found == m_samples.end() ? nullptr : &found->second;
}
