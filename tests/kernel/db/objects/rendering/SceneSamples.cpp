#include "kernel/db/entities/lights/PvDbLightList.h"
#include "kernel/db/objects/PvDbSun.h"
#include "kernel/db/objects/applications/PvVLObject.h"
#include "kernel/db/objects/backgrounds/PvDbBackground.h"
#include "kernel/db/objects/geodata/PvDbGeoData.h"
#include "kernel/db/objects/paths/PvDbMotionPath.h"
#include "kernel/db/objects/rendering/PvDbRenderSettings.h"
#include "tests/kernel/db/ClassSamples.h"

void addSceneSamples(ClassSamples& samples)
{
    const PvDbRenderSettings::Fields preset{.name = u"Draft",
                                            .materialsEnabled = false,
                                            .shadowsEnabled = false,
                                            .previewImageFileName = u"draft.png",
                                            .description = u"Quick",
                                            .displayIndex = 3};
    samples.add<PvDbRenderSettings>(
        [preset](PvDbRenderSettings& settings, TestDatabase&) { settings.setSettings(preset); });
    samples.add<PvDbMentalRayRenderSettings>([preset](PvDbMentalRayRenderSettings& settings, TestDatabase&) {
        settings.setSettings(preset);
        PvDbMentalRayRenderSettings::Fields rayTracing;
        rayTracing.samplingMax = 2;
        rayTracing.contrastColor = {0.25f, 0.5f, 0.75f, 1.0f};
        rayTracing.traceDepth = {3, 4, 7};
        rayTracing.finalGathering = true;
        rayTracing.fgRadiusFlags = {true, false, true};
        rayTracing.diagnosticGridSize = 2.5f;
        rayTracing.exportMIFileName = u"scene.mi";
        rayTracing.diagnosticSamplesMode = true;
        rayTracing.energyMultiplier = 0.5f;
        settings.setRayTracing(rayTracing);
    });
    samples.add<PvDbRenderEnvironment>([](PvDbRenderEnvironment& environment, TestDatabase&) {
        environment.setEnvironment({.fogEnabled = true,
                                    .fogColor = PvCmEntityColor(10, 20, 30),
                                    .fogDensityFar = 50,
                                    .distanceNear = 2,
                                    .environmentImageEnabled = true,
                                    .environmentImageFileName = u"sky.jpg"});
    });
    samples.add<PvDbRenderGlobal>([](PvDbRenderGlobal& global, TestDatabase&) {
        global.setOutput({.procedure = 1,
                          .saveEnabled = true,
                          .saveFileName = u"out.png",
                          .imageWidth = 1024,
                          .presetsFirst = false});
    });
    samples.add<PvDbRenderEntry>([](PvDbRenderEntry& entry, TestDatabase&) {
        PvTimeStamp start;
        start.setDate(3, 14, 2015);
        start.setTime(9, 26, 53, 589);
        entry.setEntry({.imageFileName = u"out.png",
                        .presetName = u"Draft",
                        .startTime = start,
                        .endTime = start,
                        .renderTime = 1.5f,
                        .lightCount = 4});
    });
    samples.add<PvDbGeoData>([](PvDbGeoData& geoData, TestDatabase&) {
        PvDbGeoData::Fields placement = geoData.placement();
        placement.drawingPoint = {10, 20, 0};
        placement.geoPoint = {15.43333, 47.06667, 350};
        placement.secondUnits = 4;
        placement.northVector = {0.6, 0.8};
        placement.definitionText = PvString(std::u16string(600, u'c'));
        placement.coverageTag = u"Graz";
        geoData.setPlacement(placement);
        geoData.setMesh({.sourcePoints = {{0, 0}, {1, 0}, {0, 1}},
                         .targetPoints = {{15, 47}, {15.1, 47}, {15, 47.1}},
                         .triangles = {{0, 1, 2}}});
    });
    samples.add<PvDbSolidBackground>([](PvDbSolidBackground& background, TestDatabase&) {
        background.setBackground({.color = PvCmEntityColor(10, 20, 30)});
    });
    samples.add<PvDbGradientBackground>([](PvDbGradientBackground& background, TestDatabase&) {
        background.setBackground({.colorTop = PvCmEntityColor(255, 0, 0),
                                  .colorMiddle = PvCmEntityColor(0, 255, 0),
                                  .colorBottom = PvCmEntityColor(0, 0, 255),
                                  .horizon = 0.5,
                                  .height = 0.25,
                                  .rotation = 30});
    });
    samples.add<PvDbImageBackground>([](PvDbImageBackground& background, TestDatabase&) {
        background.setBackground({.imageFileName = u"sky.png",
                                  .fitToScreen = true,
                                  .useTiling = true,
                                  .xOffset = 0.1,
                                  .xScale = 2,
                                  .yScale = 0.5});
    });
    samples.add<PvDbGroundPlaneBackground>([](PvDbGroundPlaneBackground& background, TestDatabase&) {
        background.setBackground({.colorSkyZenith = PvCmEntityColor(1, 2, 3),
                                  .colorUndergroundAzimuth = PvCmEntityColor(4, 5, 6),
                                  .colorGroundPlaneFar = PvCmEntityColor(7, 8, 9)});
    });
    samples.add<PvDbSkyBackground>(
        [](PvDbSkyBackground& background, TestDatabase& drawing) { background.setSunId(drawing.add<PvDbSun>()); });
    samples.add<PvDbLightList>([](PvDbLightList& list, TestDatabase&) {
        list.setLights(1, {{PvDbHandle(0x2A), u"Spot"}, {PvDbHandle(0x2B), u"Lamp"}});
    });
    samples.add<PvDbMotionPath>([](PvDbMotionPath& path, TestDatabase& drawing) {
        path.setPath({.objectId1 = drawing.add(), .objectId3 = drawing.add(), .intValue1 = 12, .flag = true});
    });
    samples.add<PvDbCurvePath>([](PvDbCurvePath& path, TestDatabase& drawing) { path.setEntityId(drawing.add()); });
    samples.add<PvDbPointPath>([](PvDbPointPath& path, TestDatabase&) { path.setPoint({1, 2, 3}); });
    samples.addWithoutFields<CAseDLPNTableRecord>();
    samples.add<PvVLObject>([](PvVLObject& object, TestDatabase& drawing) {
        object.setContent("(defun c:x ())", {PvValue(2.5), PvValue(drawing.add())});
    });
}
