#include "kernel/db/objects/materials/PvDbMaterial.h"
#include "kernel/gi/materials/PvGiMaterialTexture.h"
#include "tests/kernel/db/ClassSamples.h"

void addMaterialSamples(ClassSamples& samples)
{
    samples.add<PvDbMaterial>([](PvDbMaterial& material, TestDatabase&) {
        material.setName(u"Oak");
        material.setDescription(u"Floor boards");
        PvGiMaterialColor red;
        red.method = PvGiMaterialColor::Method::Override;
        red.factor = 0.5;
        red.color = PvCmEntityColor(200, 10, 10);
        material.setAmbient(red);

        PvGiMaterialMap wood;
        wood.source = PvGiMaterialMap::Source::Procedural;
        wood.blendFactor = 0.75;
        wood.mapper.uTiling = PvGiMapper::Tiling::Mirror;
        wood.mapper.vTiling = PvGiMapper::Tiling::Crop;
        wood.mapper.transform.entry[0][3] = 4;
        auto grain = pvCreate<PvGiWoodTexture>();
        grain->setColor1(red);
        grain->setParameter3(0.25);
        wood.texture = grain;
        material.setDiffuse(red, wood);

        PvGiMaterialMap generic;
        generic.source = PvGiMaterialMap::Source::Procedural;
        auto definition = pvCreate<PvGiGenericTexture>();
        PvGiVariant tree;
        tree.setTableEntry(u"scale", PvGiVariant(2.5));
        tree.setTableEntry(u"tint", PvGiVariant(PvCmEntityColor(1, 2, 3)));
        tree.setTableEntry(u"unset", PvGiVariant());
        definition->setDefinition(tree);
        generic.texture = definition;
        material.setBump(generic);

        PvGiMaterialMap image;
        image.fileName = u"stone.png";
        material.setSpecular(red, image, 0.3);
        material.setOpacity(0.8, image);
        material.setRefraction(1.33, image);
        material.setTranslucence(0.25);
        material.setMode(1);
        material.setChannelFlags(3);
        material.setLuminance(12);
    });
}
