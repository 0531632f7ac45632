/// Prints the entities of a drawing's model space, one line each, to compare what two readers make of a file. It reads
/// what the conversion reads (DWG, DXF and DWF files) with the same built-in modules.
///
///     drawing-dump [--recover] [--threads N] FILE
///
/// With --recover the file is read as a damaged one is, repairing what it can, and every line of the recovery and
/// of the audit that follows goes to standard error. With --threads N a DWG file of 2004 or later is loaded with N
/// threads (1 by default), which prints the same lines.
/// A line is the entity's handle in hex, its DXF name, then its DXF groups as code=value, all separated by tabs;
/// points are x,y,z and angles are in degrees.
/// Warnings of the load go to standard error; a load that fails prints its error there and exits with 1. Every text
/// is printed as a terminal shows it and does not obey: control characters become escapes.
#include "app/convert/DrawingFile.h"
#include "app/host/BuiltInModules.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/host/PvDwgModule.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/modeler/ModelerModule.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvNumbers.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "kernel/runtime/threads/PvThreadPool.h"
#include "platform/PvPlatformUnicode.h"

#include <charconv>
#include <iostream>

namespace {

constexpr double kDegreesPerHalfTurn = 180.0;

class StderrHost : public PvDbHostAppServices
{
protected:
    void showWarning(PvStringView message) override
    {
        std::cerr << "warning: " << pvTerminalText(PvString(message).toUtf8()) << '\n';
    }
};

/// Each line of a recovery on a line of its own: an error as its name, the value found, what was valid and what was
/// done, separated by tabs.
class StderrAudit : public PvDbAuditInfo
{
public:
    void printError(PvStringView name, PvStringView value, PvStringView validation, PvStringView repair) override
    {
        std::cerr << "audit: " << pvTerminalText(PvString(name).toUtf8()) << '\t'
                  << pvTerminalText(PvString(value).toUtf8()) << '\t' << pvTerminalText(PvString(validation).toUtf8())
                  << '\t' << pvTerminalText(PvString(repair).toUtf8()) << '\n';
    }
    void printInfo(PvStringView line) override
    {
        std::cerr << "audit: " << pvTerminalText(PvString(line).toUtf8()) << '\n';
    }
};

/// The shortest text that reads back as the same number.
std::string formatReal(double value)
{
    char text[32];
    const auto [end, error] = std::to_chars(std::begin(text), std::end(text), value);
    return error == std::errc() ? std::string(text, end) : std::string("?");
}

/// Tabs and line breaks in texts would break the line up; they are written as \t, \n and \r.
std::string formatText(const PvString& text)
{
    std::string escaped;
    for (const char character : text.toUtf8()) {
        if (character == '\t')
            escaped += "\\t";
        else if (character == '\n')
            escaped += "\\n";
        else if (character == '\r')
            escaped += "\\r";
        else
            escaped += character;
    }
    return pvTerminalText(escaped);
}

std::string formatValue(const PvResBuf& item)
{
    const PvDxfCode::Type type = item.type();
    if (PvDxfCode::isText(type))
        return formatText(item.getString());
    if (PvDxfCode::isInteger(type))
        return std::to_string(item.getInteger());
    // Angles as DXF files give them, in degrees; result buffers hold radians.
    if (type == PvDxfCode::Type::Angle)
        return formatReal(item.getDouble() / kPvPi * kDegreesPerHalfTurn);
    if (PvDxfCode::isReal(type))
        return formatReal(item.getDouble());
    if (PvDxfCode::isId(type))
        return item.getHandle().toString().toUtf8();
    if (type == PvDxfCode::Type::Point) {
        const PvGePoint3d& point = item.getPoint3d();
        return formatReal(point.x) + ',' + formatReal(point.y) + ',' + formatReal(point.z);
    }
    if (type == PvDxfCode::Type::BinaryChunk)
        return pvHexDigits(item.getBinaryChunk());
    return {};
}

void printEntity(const PvDbEntity& entity)
{
    std::cout << entity.objectId().getHandle().toString().toUtf8();
    const PvResBufPtr chain = pvDbEntGet(entity);
    for (const PvResBuf* item = chain.get(); item; item = item->next().get()) {
        if (item->restype() == PvResBuf::kEntityName)
            continue;
        if (item->restype() == 0)
            std::cout << '\t' << formatText(item->getString());
        else
            std::cout << '\t' << item->restype() << '=' << formatValue(*item);
    }
    std::cout << '\n';
}

int dump(const char* fileName, bool recover)
{
    StderrHost host;
    StderrAudit audit;
    const auto database = recover
                              ? host.recoverFile(pvSystemServices().createFile(PvString::fromUtf8(fileName)), &audit)
                              : readDrawing(host, fileName);
    const auto modelSpace = database->getModelSpaceId().openObject<PvDbBlockTableRecord>();
    if (!modelSpace)
        throw PvError(PvResult::InvalidDrawing);
    for (const auto& entity : modelSpace->entities())
        printEntity(*entity);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    constexpr std::string_view kUsage = "usage: drawing-dump [--recover] [--threads N] FILE\n";
    bool recover = false;
    int threads = 1;
    const char* fileName = nullptr;
    for (int at = 1; at < argc; ++at) {
        const std::string_view argument = argv[at];
        if (argument == "--recover") {
            recover = true;
        } else if (argument == "--threads" && at + 1 < argc) {
            const std::string_view count = argv[++at];
            const auto [end, error] = std::from_chars(count.begin(), count.end(), threads);
            if (error != std::errc() || end != count.end() || threads < 1)
                return std::cerr << kUsage, 2;
        } else if (!argument.starts_with("--") && !fileName) {
            fileName = argv[at];
        } else {
            return std::cerr << kUsage, 2;
        }
    }
    if (!fileName)
        return std::cerr << kUsage, 2;
    // The conversion's modules: the DWF importer for DWF files, the modeler for solids kept as SAB (they print as SAT
    // text, which only a model can give), and the thread pool.
    pvDynamicLinker().setStaticModuleMap(builtInModules());
    pvDbInitialize(pvSystemServices());
    int status = 1;
    try {
        const PvSmartPtr<PvRxModule> modeler = pvDynamicLinker().loadModule(ModelerModule::kName);
        const PvSmartPtr<PvRxModule> pool = pvDynamicLinker().loadModule(PvThreadPool::kName);
        if (auto* const threadPool = pvCast<PvThreadPool>(pool.get()))
            threadPool->setPoolThreadCount(threads);
        status = dump(fileName, recover);
    } catch (const PvError& error) {
        std::cerr << pvTerminalText(fileName) << ": " << pvTerminalText(error.description().toUtf8()) << '\n';
    }
    pvDbUninitialize();
    return status;
}
