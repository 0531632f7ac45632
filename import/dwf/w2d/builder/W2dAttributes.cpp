// The rendition's attributes as entity properties, and the layers, linetypes, groups and hatch patterns behind them.

#include "import/dwf/w2d/builder/W2dSheetBuilder.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbPoint.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/groups/PvDbGroup.h"
#include "kernel/db/services/PvDbHyperlink.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTableRecord.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/db/values/PvDbXData.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvLineWeight.h"

#include <numbers>

namespace {

struct LinePatternEntry {
    PvStringView name;
    std::initializer_list<int> dashes; // dash, gap, dash, gap ...: relative lengths
};

/// The W2D line patterns by their numbers; their linetypes are made when the drawing lacks them.
const LinePatternEntry kLinePatterns[] = {
    {u"", {}},
    {u"CONTINUOUS", {}},
    {u"Dashed", {47, 12}},
    {u"Dotted", {0, 24}},
    {u"Dash_Dot", {36, 12, 0, 12}},
    {u"Short_Dash", {36, 72}},
    {u"Medium_Dash", {48, 48}},
    {u"Long_Dash", {72, 12}},
    {u"Short_Dash_X2", {36, 144}},
    {u"Medium_Dash_X2", {48, 72}},
    {u"Long_Dash_X2", {72, 24}},
    {u"Medium_Long_Dash", {64, 24}},
    {u"Medium_Dash_Short_Dash_Short_Dash", {36, 12, 24, 12, 24, 12}},
    {u"Long_Dash_Short_Dash", {72, 12, 24, 12}},
    {u"Long_Dash_Dot_Dot", {72, 12, 0, 12, 0, 12}},
    {u"Long_Dash_Dot", {72, 12, 0, 12}},
    {u"Medium_Dash_Dot_Short_Dash_Dot", {48, 12, 0, 12, 24, 12, 0, 12}},
    {u"Sparse_Dot", {0, 72}},
    {u"ISO_Dash", {47, 12}},
    {u"ISO_Dash_Space", {47, 71}},
    {u"ISO_Long_Dash_Dot", {94, 12, 0, 12}},
    {u"ISO_Long_Dash_Double_Dot", {94, 12, 0, 12, 0, 12}},
    {u"ISO_Long_Dash_Triple_Dot", {94, 12, 0, 12, 0, 12, 0, 12}},
    {u"ISO_Dot", {0, 79}},
    {u"ISO_Long_Dash_Short_Dash", {94, 12, 24, 12}},
    {u"ISO_Long_Dash_Double_Short_Dash", {94, 12, 24, 12, 24, 12}},
    {u"ISO_Dash_Dot", {47, 12, 0, 12}},
    {u"ISO_Double_Dash_Dot", {47, 12, 47, 12, 0, 12}},
    {u"ISO_Dash_Double_Dot", {47, 12, 0, 12, 0, 12}},
    {u"ISO_Double_Dash_Double_Dot", {47, 12, 47, 12, 0, 12, 0, 12}},
    {u"ISO_Dash_Triple_Dot", {47, 12, 0, 12, 0, 12, 0, 12}},
    {u"ISO_Double_Dash_Triple_Dot", {47, 12, 47, 12, 0, 12, 0, 12, 0, 12}},
};

/// The first number of a user's dash pattern; below it, numbers are those of the line patterns.
constexpr std::int32_t kFirstUserDashPattern = 36;
constexpr std::int32_t kContinuousPattern = 1;

struct FillPatternEntry {
    PvStringView pattern;
    double angle;
    bool scaled; // whether a scale that is not negative sets the pattern scale to 1
};

/// The W2D fill patterns from 1 on; any other number fills solid, scaled.
const FillPatternEntry kFillPatterns[] = {
    {u"SOLID", 0, false},                    // solid
    {u"SQUARE", 0, false},                   // checkerboard
    {u"NET", 0, true},                       // crosshatch
    {u"ANSI37", 0, false},                   // diamonds
    {u"LINE", 0, true},                      // horizontal bars
    {u"ANSI31", std::numbers::pi / 2, true}, // slant left
    {u"ANSI31", 0, true},                    // slant right
    {u"DOTS", 0, false},                     // square dots
    {u"LINE", std::numbers::pi / 2, true},   // vertical bars
    {u"SOLID", 0, false},                    // user defined
};
constexpr FillPatternEntry kOtherFillPattern{u"SOLID", 0, true};

/// What a W2D line weight of 1 is in hundredths of a millimetre.
constexpr double kLineWeightFactor = 2.11;

/// ACI numbers that a palette index may keep: 0 to 257, ByBlock and ByLayer included.
constexpr std::int32_t kColourIndexLimit = 258;

} // namespace

PvString W2dSheetBuilder::sanitizeSymbolName(const PvString& name)
{
    std::u16string text(name.view());
    for (char16_t& c : text)
        if (PvStringView(u"|<>/*?=':;,\"").find(c) != PvStringView::npos)
            c = u'_';
    return PvString(std::move(text));
}

namespace {

/// A W2D line weight as the nearest standard weight; a tie goes to the thinner. The sheet's scale does not apply.
PvLineWeight lineWeightFromWhip(std::int32_t lineWeight)
{
    const double weight = lineWeight * kLineWeightFactor;
    if (weight <= 0)
        return PvLineWeight::W000;
    if (weight >= static_cast<double>(PvLineWeight::W211))
        return PvLineWeight::W211;
    for (std::size_t i = 1; i < kStandardLineWeights.size(); ++i) {
        const double a = static_cast<double>(kStandardLineWeights[i - 1]);
        const double b = static_cast<double>(kStandardLineWeights[i]);
        if (weight <= b)
            return weight - a > b - weight ? kStandardLineWeights[i] : kStandardLineWeights[i - 1];
    }
    return PvLineWeight::W211;
}

/// Gives the linetype dashes of relative lengths scaled to a pattern of `length`. Values that add up to nothing
/// leave the linetype continuous.
void defineDashes(PvDbLinetypeTableRecord& linetype, std::span<const int> values, double length)
{
    if (length <= 0)
        return;
    double sum = 0;
    for (const int value : values)
        sum += value;
    if (sum == 0)
        return;
    linetype.setNumDashes(static_cast<int>(values.size()));
    linetype.setPatternLength(length);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double dash = length * values[i] / sum;
        linetype.setDashLengthAt(static_cast<int>(i), i % 2 == 0 ? dash : -dash);
    }
}

} // namespace

W2dSheetBuilder::RenditionProperties::Key W2dSheetBuilder::renditionPropertiesKey(Visibility visibility)
{
    const W2dRendition& r = rendition();
    RenditionProperties::Key key;
    if (!r.colour.isSet) {
        key.colour = RenditionProperties::Colour::ByLayer;
    } else if (m_options.preserveColorIndices && r.colour.index != -1 && r.colour.index < kColourIndexLimit) {
        key.colour = RenditionProperties::Colour::Index;
        key.colourValue = static_cast<std::uint32_t>(r.colour.index);
    } else {
        key.colour = RenditionProperties::Colour::Rgb;
        key.colourValue = r.colour.rgba & 0xFFFFFFu;
    }
    key.invisible = !r.visible && visibility == Visibility::FromRendition;
    key.linetype = linetypeFromWhip();
    key.lineWeight = r.lineWeight;
    if (const auto layer = m_target.layers.find(r.layer.number); layer != m_target.layers.end())
        key.layer = layer->second;
    return key;
}

void W2dSheetBuilder::setRenditionProperties(PvDbEntity& entity, const RenditionProperties::Key& key)
{
    // Set while the entity is its own, before it joins the block: then no change of it is recorded for undo or told
    // to reactors one by one; its appending tells of it once.
    switch (key.colour) {
    case RenditionProperties::Colour::ByLayer: entity.setColor(PvCmColor(PvCmEntityColor::Method::ByLayer)); break;
    case RenditionProperties::Colour::Index: entity.setColorIndex(static_cast<int>(key.colourValue)); break;
    case RenditionProperties::Colour::Rgb:
        entity.setColor(PvCmColor::fromRGB(static_cast<std::uint8_t>(key.colourValue >> 16),
                                           static_cast<std::uint8_t>(key.colourValue >> 8),
                                           static_cast<std::uint8_t>(key.colourValue)));
        break;
    }
    if (key.invisible)
        entity.setVisibility(PvDbVisibility::Invisible);
    if (!key.linetype.isNull())
        entity.setLinetype(key.linetype);
    entity.setLineWeight(lineWeightFromWhip(key.lineWeight));
    // The sheet's layers are the builder's own, named so that none is hidden.
    constexpr bool kDoSubentities = true;
    constexpr bool kAllowHiddenLayer = true;
    if (!key.layer.isNull())
        entity.setLayer(key.layer, kDoSubentities, kAllowHiddenLayer);
}

void W2dSheetBuilder::applyRenditionProperties(PvDbEntity& entity, Visibility visibility)
{
    giveRenditionProperties(entity, visibility);
    appendToTarget(entity);
}

void W2dSheetBuilder::applyRenditionPropertiesAndHandOver(W2dEntityParts&& parts)
{
    // Parts are made here, as the making thread would make them, where that one has more to do than this one.
    if (!m_appender || std::holds_alternative<PvSmartPtr<PvDbEntity>>(parts) || m_appender->isMakingBehind()) {
        PvSmartPtr<PvDbEntity> entity = w2dMakeEntity(std::move(parts));
        giveRenditionProperties(*entity, Visibility::FromRendition);
        if (!m_appender)
            return appendToTarget(*entity);
        // Moved, not copied: a reference that this thread dropped after the hand-over could close the entity here
        // while the appender touches the database.
        parts = std::move(entity);
    }
    const bool made = std::holds_alternative<PvSmartPtr<PvDbEntity>>(parts);
    const std::span<const W2dUrlItem> links = renditionLinks();
    const PvDbEntity* properties = made ? nullptr : renditionPrototype(Visibility::FromRendition).get();
    m_appender->handOver(std::move(parts), properties, m_target.currentGroup.get(), links, m_reader->offset());
}

void W2dSheetBuilder::giveRenditionProperties(PvDbEntity& entity, Visibility visibility)
{
    entity.copyPropertiesFrom(*renditionPrototype(visibility));
}

const PvSmartPtr<PvDbEntity>& W2dSheetBuilder::renditionPrototype(Visibility visibility)
{
    // Most entities in a row share their properties: a fresh entity that has them is made once for each set, and each
    // new entity, whose properties are still those of a fresh one, copies them from it.
    const bool invisible = !rendition().visible && visibility == Visibility::FromRendition;
    if (m_renditionProperties && sameRenditionSource(m_renditionProperties->source, invisible))
        return m_renditionProperties->entity;
    const RenditionProperties::Key key = renditionPropertiesKey(visibility);
    if (!m_renditionProperties || m_renditionProperties->key != key) {
        settle(); // the properties name records of the database
        const auto prototype = pvCreate<PvDbPoint>();
        setRenditionProperties(*prototype, key);
        m_renditionProperties = RenditionProperties{key, prototype, {}};
    }
    m_renditionProperties->source = renditionSource(invisible);
    return m_renditionProperties->entity;
}

bool W2dSheetBuilder::sameRenditionSource(const RenditionProperties::Source& source, bool invisible) const
{
    const W2dRendition& r = rendition();
    if (invisible != source.invisible || m_state.scale != source.scale || m_layersVersion != source.layersVersion)
        return false;
    // Attributes of the same number are the same: the next entity of a run compares nothing more.
    if (r.version != 0 && r.version == source.renditionVersion)
        return true;
    return r.colour.isSet == source.colour.isSet && r.colour.index == source.colour.index &&
           r.colour.rgba == source.colour.rgba && r.lineWeight == source.lineWeight &&
           r.linePattern == source.linePattern && r.dashPattern.number == source.dashNumber &&
           r.patternScale == source.patternScale && r.layer.number == source.layer &&
           std::ranges::equal(r.dashPattern.values, source.dashValues);
}

W2dSheetBuilder::RenditionProperties::Source W2dSheetBuilder::renditionSource(bool invisible) const
{
    const W2dRendition& r = rendition();
    return {r.colour,
            invisible,
            r.lineWeight,
            r.linePattern,
            r.dashPattern.number,
            r.dashPattern.values,
            r.patternScale,
            m_state.scale,
            r.layer.number,
            m_layersVersion,
            r.version};
}

void W2dSheetBuilder::applyRenditionPropertiesOver(PvDbEntity& entity)
{
    setRenditionProperties(entity, renditionPropertiesKey(Visibility::FromRendition));
    appendToTarget(entity);
}

void W2dSheetBuilder::appendToTarget(PvDbEntity& entity)
{
    const std::span<const W2dUrlItem> links = renditionLinks();
    settle();
    appendWith(entity, m_target.currentGroup.get(), links);
}

void W2dSheetBuilder::appendWith(PvDbEntity& entity, PvDbGroup* group, std::span<const W2dUrlItem> urls)
{
    m_target.block->appendEntity(&entity);
    joinGroupAndLinks(entity, group, urls);
}

void W2dSheetBuilder::joinGroupAndLinks(PvDbEntity& entity, PvDbGroup* group, std::span<const W2dUrlItem> urls)
{
    if (group)
        group->append(entity.objectId());
    if (!urls.empty())
        attachHyperlinks(entity, urls);
}

namespace {

/// Whether the links may fit in an entity's extended data: each takes at least a byte there, and each character of its
/// texts another. Links that cannot are not made into data for each entity that they apply to, only for the data to
/// be dropped.
bool mayFitInExtendedData(std::span<const W2dUrlItem> urls)
{
    std::size_t bytes = 0;
    for (const W2dUrlItem& url : urls) {
        bytes += 1 + url.address.size() + url.friendlyName.size();
        if (bytes >= PvDbXData::kSizeLimit)
            return false;
    }
    return true;
}

} // namespace

std::span<const W2dUrlItem> W2dSheetBuilder::renditionLinks()
{
    const W2dRendition& r = rendition();
    if (r.urls.empty())
        return {};
    if (r.urlsSerial == 0 || r.urlsSerial != m_linksFit.serial)
        m_linksFit = {r.urlsSerial, mayFitInExtendedData(r.urls)};
    if (m_linksFit.mayFit)
        return r.urls;
    if (!std::exchange(m_toldOfTooManyLinks, true))
        warn(pvFormat(u"W2D links of %d items are more than an entity can hold: the entities that they apply to have "
                      u"no hyperlinks.",
                      static_cast<std::int64_t>(r.urls.size())));
    return {};
}

void W2dSheetBuilder::attachHyperlinks(PvDbEntity& entity, std::span<const W2dUrlItem> urls)
{
    const auto* hyperlinks = pvQuery<PvDbEntityHyperlinkPE>(&entity);
    if (!hyperlinks)
        throw PvError(PvResult::NotApplicable, u"entities cannot hold hyperlinks");
    const PvSmartPtr<PvDbHyperlinkCollection> links = hyperlinks->getHyperlinkCollection(entity, false);
    for (const W2dUrlItem& url : urls)
        links->addTail(url.address, url.friendlyName, {});
    hyperlinks->setHyperlinkCollection(entity, *links);
}

PvSmartPtr<PvDbHatch> W2dSheetBuilder::addHatch()
{
    const auto hatch = pvCreate<PvDbHatch>();
    applyRenditionProperties(*hatch);
    hatch->setAssociative(false);
    hatch->setHatchStyle(PvHatchStyle::kNormal);
    const std::int32_t index = rendition().fillPattern.index;
    const FillPatternEntry& fill = index >= 1 && index <= static_cast<std::int32_t>(std::size(kFillPatterns))
                                       ? kFillPatterns[index - 1]
                                       : kOtherFillPattern;
    hatch->setPattern(PvDbHatch::HatchPatternType::kPreDefined, fill.pattern);
    if (fill.angle != 0)
        hatch->setPatternAngle(fill.angle);
    if (fill.scaled && rendition().fillPattern.scale >= 0 && fill.pattern != u"SOLID")
        hatch->setPatternScale(1.0);
    return hatch;
}

PvDbObjectId W2dSheetBuilder::linetypeFromWhip()
{
    const W2dRendition& r = rendition();
    std::int32_t index = r.dashPattern.isNone() ? r.linePattern : r.dashPattern.number;
    const double length = r.patternScale * m_state.scale;
    const auto userValues = [&] {
        std::vector<int> values(r.dashPattern.values.begin(), r.dashPattern.values.end());
        return values;
    };
    double sum = 0;
    if (index >= kFirstUserDashPattern)
        for (const int value : r.dashPattern.values)
            sum += value;
    if (length <= 0 || (index >= kFirstUserDashPattern && sum == 0))
        index = kContinuousPattern; // a pattern of no length draws as a continuous line
    if (const auto cached = m_linetypes.find(index); cached != m_linetypes.end())
        return cached->second;
    settle();

    const auto table = m_database.getLinetypeTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write);
    const auto linetype = pvCreate<PvDbLinetypeTableRecord>();
    if (index >= kFirstUserDashPattern) {
        const std::vector<int> values = userValues();
        defineDashes(*linetype, values, length);
        linetype->setName(uniqueRecordName(m_database.getLinetypeTableId(), u"LineType", 1));
    } else {
        const LinePatternEntry& pattern = index >= 0 && index < static_cast<std::int32_t>(std::size(kLinePatterns))
                                              ? kLinePatterns[index]
                                              : kLinePatterns[kContinuousPattern];
        if (pattern.name.empty())
            return m_linetypes[index] = PvDbObjectId();
        if (const PvDbObjectId existing = table->getAt(pattern.name); !existing.isNull())
            return m_linetypes[index] = existing;
        const std::vector<int> values(pattern.dashes);
        defineDashes(*linetype, values, length);
        linetype->setName(PvString(pattern.name));
    }
    return m_linetypes[index] = table->add(linetype.get());
}

void W2dSheetBuilder::layerAction(const W2dLayer& object)
{
    settle();
    if (!m_extentsPass)
        layerFromWhip(object);
}

void W2dSheetBuilder::layerFromWhip(const W2dLayer& object)
{
    // A number that entities used before its layer object came has no layer yet: it gets one now.
    if (const auto known = m_target.layers.find(object.number);
        known != m_target.layers.end() && !known->second.isNull()) {
        m_database.header().setCLAYER(known->second);
        return;
    }
    const PvString name = sanitizeSymbolName(object.name);
    ++m_layersVersion; // the number's layer changes, and with it the properties of the entities on it
    if (name == u"0") {
        m_target.layers[object.number] = m_database.getLayerZeroId();
        return;
    }
    const auto table = m_database.getLayerTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write);
    PvDbObjectId id = table->getAt(name);
    if (id.isNull()) {
        const auto record = pvCreate<PvDbLayerTableRecord>();
        try {
            record->setName(name);
        } catch (const PvError&) {
            record->setName(pvDbAuditGeneratedIndexName(object.number));
        }
        id = table->getAt(record->getName());
        if (id.isNull())
            id = table->add(record.get());
    }
    m_database.header().setCLAYER(id);
    m_target.layers[object.number] = id;
}

void W2dSheetBuilder::fillPatternAction(const W2dFillPattern&)
{
    // The reader keeps the pattern in the rendition, where the hatches read it.
}

void W2dSheetBuilder::objectNodeAction(const W2dObjectNode& object)
{
    settle();
    if (!m_extentsPass)
        objectNodeToGroup(object.number, sanitizeSymbolName(object.name));
}

void W2dSheetBuilder::objectNodeToGroup(std::int32_t number, const PvString& name)
{
    if (number == -1) {
        m_target.currentGroup.reset();
        return;
    }
    if (const auto known = m_target.nodeGroups.find(number); known != m_target.nodeGroups.end()) {
        m_target.currentGroup = known->second;
        return;
    }
    const auto groups = m_database.getGroupDictionaryId(true).safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    PvString groupName = name;
    if (groupName.isEmpty() || groups->has(groupName)) {
        const auto nameOf = [](std::int64_t suffix) { return pvFormat(u"%ls%d", PvStringView(u"Node"), suffix); };
        DwfNumberedNames& series = m_numberedNames[{groups->objectId(), u"Node"}];
        groupName = nameOf(series.take(number, [&](std::int64_t suffix) { return groups->has(nameOf(suffix)); }));
    }
    const auto group = pvCreate<PvDbGroup>();
    groups->setAt(groupName, group);
    group->setName(groupName);
    group->setSelectable(true);
    m_target.currentGroup = group;
    m_target.nodeGroups[number] = group;
}

void W2dSheetBuilder::backgroundAction(const W2dBackground& object)
{
    if (m_extentsPass)
        return;
    // 0xAARRGGBB to 0x00BBGGRR: red in the low byte.
    m_background = swapRedAndBlue(static_cast<std::int32_t>(object.rgba & 0xFFFFFFu));
}
