#include "kernel/db/tables/views/PvDbViewHolder.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/objects/rendering/PvDbRenderSettings.h"
#include "kernel/db/tables/views/PvToneOperatorRecord.h"
#include "kernel/gi/traits/PvGiViewportTraits.h"
#include "kernel/runtime/PvError.h"

PvDbObjectId pvDbAdoptSun(PvDbObject& owner, PvDbObject* sun)
{
    if (!owner.database())
        throw PvError(PvResult::NoDatabase);
    owner.checkWriteAccess();
    return owner.database()->addPvDbObject(sun, owner.objectId());
}

void pvDbReportViewScene(const PvDbObject& owner, const PvViInfo& view, PvDbObjectId renderSettingsId,
                         PvGiViewportTraitsData& scene)
{
    if (!view.visualStyleId.isNull())
        scene.visualStyle = view.visualStyleId.stub();
    if (!view.backgroundId.isNull())
        scene.background = view.backgroundId.stub();
    scene.defaultLightingOn = view.defaultLightingOn;
    if (view.defaultLightingOn)
        scene.defaultLightingType = PvGiViewportTraitsData::DefaultLighting{view.defaultLightingType};
    scene.ambientLightColor = view.ambientLightColor.entityColor();
    scene.brightness = view.brightness;
    scene.contrast = view.contrast;
    PvDbDatabase* drawing = owner.database();
    if (const PvDbObjectId environment = pvDbRenderEnvironmentId(drawing, false); environment.isValid())
        scene.renderEnvironment = environment.stub();
    if (const PvDbObjectId settings = renderSettingsId ? renderSettingsId : pvDbActiveRenderSettingsId(drawing, false);
        settings.isValid())
        scene.renderSettings = settings.stub();
    pvDbReadToneOperatorInfo(owner, scene.toneOperatorParameters);
}
