#include "kernel/db/filers/PvDbDxfFileFiler.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/runtime/PvError.h"
#include "tests/support/RealDrawings.h"

#include <fstream>
#include <map>
#include <sstream>

namespace {

std::string contentsOf(const std::filesystem::path& path)
{
    std::ostringstream contents;
    contents << std::ifstream(path, std::ios::binary).rdbuf();
    return std::move(contents).str();
}

/// Reads every value up to the EOF record, and counts the records by name.
std::map<PvString, int> countRecords(std::string contents)
{
    const auto filer = PvDbDxfFileFiler::open(std::move(contents));
    std::map<PvString, int> counts;
    for (;;) {
        const PvResBufPtr item = filer->readResBuf();
        if (item->restype() != 0)
            continue;
        ++counts[item->getString()];
        if (item->getString() == u"EOF")
            return counts;
    }
}

TEST(RealDxfFiles, AllReadToTheirEnd)
{
    REQUIRE_REAL_DRAWINGS();
    for (const std::string_view folder : {"twins", "dxf/geometry", "dxf/annotated", "dxf/other", "dxf/irregular"}) {
        for (const auto& path : realDrawings(folder, ".dxf")) {
            SCOPED_TRACE(path);
            const std::string contents = contentsOf(path);
            if (contents.find("EOF") == std::string::npos) {
                EXPECT_THROW(countRecords(contents), PvError);
                continue;
            }
            std::map<PvString, int> counts;
            EXPECT_NO_THROW(counts = countRecords(contents));
            EXPECT_EQ(counts[u"SECTION"], counts[u"ENDSEC"]);
        }
    }
}

TEST(RealDxfFiles, ABinaryFileHasTheEntitiesOfItsTextTwin)
{
    REQUIRE_REAL_DRAWINGS();
    const std::pair<const char*, const char*> pairs[] = {
        {"dxf/other/showcase-AC1009-binary.dxf", "dxf/other/showcase-AC1009.dxf"},
        {"dxf/other/showcase-AC1015-binary.dxf", "twins/showcase-AC1015.dxf"},
        {"dxf/other/showcase-AC1027-binary.dxf", "twins/showcase-AC1027.dxf"},
    };
    for (const auto& [binaryName, textName] : pairs) {
        auto binary = countRecords(contentsOf(realDrawingsFolder() / binaryName));
        auto text = countRecords(contentsOf(realDrawingsFolder() / textName));
        for (const PvString name : {u"LINE", u"CIRCLE", u"INSERT", u"VERTEX", u"LAYER"}) {
            EXPECT_GT(binary[name], 0) << binaryName << name;
            EXPECT_EQ(binary[name], text[name]) << binaryName << name;
        }
    }
}

TEST(RealDxfFiles, OneCutShortIsAnError)
{
    REQUIRE_REAL_DRAWINGS();
    for (const auto name : {"dxf/geometry/bin_dxf_r12.dxf", "dxf/geometry/threeDFaces.dxf"}) {
        const std::string contents = contentsOf(realDrawingsFolder() / name);
        for (std::size_t size = 0; size < contents.rfind("EOF"); size += 23)
            EXPECT_THROW(countRecords(contents.substr(0, size)), PvError) << name << size;
    }
}

} // namespace
