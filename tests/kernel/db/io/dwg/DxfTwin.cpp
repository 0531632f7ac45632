#include "tests/kernel/db/io/dwg/DxfTwin.h"

#include <algorithm>
#include <fstream>

namespace {

std::string trimmed(std::string text)
{
    const auto isBlank = [](unsigned char c) { return std::isspace(c); };
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), isBlank));
    text.erase(std::find_if_not(text.rbegin(), text.rend(), isBlank).base(), text.end());
    return text;
}

std::string upper(std::string text)
{
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

struct Record {
    std::string kind;
    std::string name;
    std::uint64_t handle = 0;
    DxfTwinEntity entity;
    double coordinates[3] = {};
    int coordinatesSeen = 0;
};

} // namespace

DxfTwin readDxfTwin(const std::filesystem::path& path)
{
    DxfTwin twin;
    std::ifstream file(path, std::ios::binary);
    std::string section;
    bool expectSectionName = false;
    Record record;
    const auto finish = [&] {
        if (record.coordinatesSeen)
            record.entity.point = PvGePoint3d(record.coordinates[0], record.coordinates[1], record.coordinates[2]);
        if (section == "TABLES" && record.kind == "LAYER" && record.handle)
            twin.layerHandles[upper(record.name)] = record.handle;
        if ((section == "ENTITIES" || section == "BLOCKS") && record.handle)
            twin.entities[record.handle] = record.entity;
        const bool isSubentity = record.kind == "VERTEX" || record.kind == "SEQEND" || record.kind == "ATTRIB";
        if (section == "ENTITIES" && !record.kind.empty() && record.kind != "SECTION" && !isSubentity)
            twin.entityOrder.push_back(record.entity);
        record = {};
    };

    std::string codeLine;
    std::string value;
    std::string variable;
    while (std::getline(file, codeLine) && std::getline(file, value)) {
        const int code = std::atoi(codeLine.c_str());
        value = trimmed(value);
        if (code == 0) {
            finish();
            record.kind = value;
            // The oldest files tell a 3D line from a line; both are lines now.
            record.entity.kind = value == "3DLINE" ? "LINE" : value;
            expectSectionName = value == "SECTION";
            if (value == "ENDSEC")
                section.clear();
            continue;
        }
        if (section == "HEADER") {
            if (code == 9)
                variable = upper(value.substr(1));
            else if (!variable.empty())
                twin.header[variable].emplace(code, value);
            continue;
        }
        if (code == 2 && expectSectionName) {
            section = value;
            expectSectionName = false;
            continue;
        }
        switch (code) {
        case 2: record.name = value; break;
        case 5: record.handle = std::strtoull(value.c_str(), nullptr, 16); break;
        case 8: record.entity.layer = value; break;
        case 62: record.entity.color = std::atoi(value.c_str()); break;
        case 420: record.entity.trueColor = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10)); break;
        case 347: record.entity.material = std::strtoull(value.c_str(), nullptr, 16); break;
        case 390: record.entity.plotStyle = std::strtoull(value.c_str(), nullptr, 16); break;
        case 10:
        case 20:
        case 30:
            if (record.coordinatesSeen < 3 && (code - 10) / 10 == record.coordinatesSeen) {
                record.coordinates[record.coordinatesSeen++] = std::strtod(value.c_str(), nullptr);
            }
            break;
        default: break;
        }
    }
    finish();
    return twin;
}
