#include "kernel/db/loading/PvDwfImporter.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvVariant.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "kernel/runtime/streams/PvStreamBuf.h"

PV_DEFINE_CLASS(PvDwfImporter, .isAbstract = true);
PV_DEFINE_CLASS(PvDwfImportModule, .isAbstract = true);

namespace {

constexpr std::string_view kDwfSignature = "(DWF V";
constexpr std::string_view kW2dSignature = "(W2D V";
constexpr std::string_view kZipSignature = "PK\x03\x04";
/// Versions are "NN.NN", compared as NN * 100 + NN.
constexpr int kPackageVersion = 600;

/// The paper that a sheet without one of its own is printed on: A4 across, in millimetres.
constexpr double kDefaultPaperWidth = 297;
constexpr double kDefaultPaperHeight = 210;
constexpr std::int32_t kEverySheet = -1;

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view signature)
{
    return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

bool isDigit(std::uint8_t c)
{
    return c >= '0' && c <= '9';
}

/// "NN.NN)" after the six bytes of the signature; nullopt when the bytes are not of that form.
std::optional<int> versionAfterSignature(std::span<const std::uint8_t> bytes)
{
    const std::span<const std::uint8_t> v = bytes.subspan(kDwfSignature.size());
    if (!isDigit(v[0]) || !isDigit(v[1]) || v[2] != '.' || !isDigit(v[3]) || !isDigit(v[4]) || v[5] != ')')
        return std::nullopt;
    return ((v[0] - '0') * 10 + (v[1] - '0')) * 100 + (v[3] - '0') * 10 + (v[4] - '0');
}

template <class Value>
void putValue(PvRxDictionary& properties, PvStringView name, Value value)
{
    properties.putAt(name, pvCreate<PvRxVariant>(PvVariant(value)));
}

PvString withReason(PvStringView message, const PvString& reason)
{
    return reason.isEmpty() ? PvString(message) : pvFormat(u"%ls: %ls", message, reason);
}

} // namespace

PvError pvDwfImportError(PvDwfImporter::Result result, const PvString& reason)
{
    using enum PvDwfImporter::Result;
    switch (result) {
    case WrongPassword: return PvError(PvResult::PasswordIsIncorrect);
    case BadFile:
        return PvError(PvResult::UnsupportedFileFormat,
                       withReason(u"The DWF file is damaged or of an unknown kind", reason));
    case NoDatabase: return PvError(PvResult::NoDatabase);
    case SecuredResource: return PvError(PvResult::UnsupportedFileFormat, u"The DWF file holds a secured resource");
    case Success:
    case Failure: break;
    }
    return PvError(PvResult::UnsupportedFileFormat, withReason(u"The DWF file could not be imported", reason));
}

PvSmartPtr<PvDwfImporter> pvLoadDwfImporter()
{
    const PvSmartPtr<PvRxModule> loaded = pvDynamicLinker().loadModule(PvDwfImporter::kModuleName);
    if (!loaded)
        throw PvError(PvResult::UnsupportedFileFormat, u"DWF files cannot be converted: there is no DWF importer");
    const auto module = pvCast<PvDwfImportModule>(loaded);
    if (!module)
        throw PvError(PvResult::NotThatKindOfClass);
    return module->createImporter();
}

PvDwfKind pvDwfKindOf(std::span<const std::uint8_t> firstBytes)
{
    if (firstBytes.size() < kDwfKindTestSize)
        return PvDwfKind::Unknown;
    if (startsWith(firstBytes, kZipSignature))
        return PvDwfKind::Zip;
    const bool isDwf = startsWith(firstBytes, kDwfSignature);
    if (!isDwf && !startsWith(firstBytes, kW2dSignature))
        return PvDwfKind::Unknown;
    const std::optional<int> version = versionAfterSignature(firstBytes);
    if (!version)
        return PvDwfKind::Unknown;
    if (*version >= kPackageVersion)
        return isDwf ? PvDwfKind::Package : PvDwfKind::W2dSheet;
    return isDwf ? PvDwfKind::OldSheet : PvDwfKind::Unknown;
}

bool pvLooksLikeDwf(std::span<const std::uint8_t> firstBytes)
{
    return startsWith(firstBytes, kDwfSignature) || startsWith(firstBytes, kW2dSignature) ||
           startsWith(firstBytes, kZipSignature);
}

void pvDwfImport(PvDbDatabase& drawing, const PvString& path, PvSmartPtr<PvStreamBuf> stream)
{
    const PvSmartPtr<PvDwfImporter> importer = pvLoadDwfImporter();
    PvRxDictionary& properties = importer->properties();
    properties.putAt(u"Database", PvSmartPtr<PvRxObject>(&drawing));
    if (stream)
        properties.putAt(u"Stream", stream);
    putValue(properties, u"DwfPath", path);
    putValue(properties, u"Password", PvString());
    putValue(properties, u"PaperWidth", kDefaultPaperWidth);
    putValue(properties, u"PaperHeight", kDefaultPaperHeight);
    putValue(properties, u"PreserveColorIndices", true);
    putValue(properties, u"LayoutNumber", kEverySheet);
    putValue(properties, u"ImportW3d", true);
    if (const PvDwfImporter::Result result = importer->import(); result != PvDwfImporter::Result::Success)
        throw pvDwfImportError(result, importer->failureReason());
}
