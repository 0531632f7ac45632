#include "kernel/db/entities/text/PvDbRText.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/PvDbPlanarEntity.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/entities/text/PvGiDrawObjectForExplodeMText.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/host/PvDbFilesWarnedOf.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/services/diesel/PvDbDieselService.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/streams/PvReadUnchanged.h"
#include "kernel/runtime/streams/PvStreamBuf.h"
#include "kernel/runtime/text/PvCodePage.h"
#include "platform/PvPlatformFile.h"
#include "platform/PvPlatformUnicode.h"

PV_DEFINE_CLASS(PvDbRText, .name = u"RText", .dxfName = u"RTEXT",
                .appName = u"RText|Plotvane Express Tool|express@plotvane.org", .version = DwgVersion::R2000,
                .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"RText";
/// A height this close to 0 means the text style's.
constexpr double kNoHeight = 1e-10;
constexpr double kDegenerateNormal = 1e-10;
/// DXF groups hold at most this many characters of the contents each.
constexpr std::size_t kDxfPieceLength = 250;

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

/// A name that stays inside the folders it is looked for in: no root, drive or parent folder.
bool isContainedName(PvStringView name)
{
    if (name.empty() || name[0] == u'/' || name[0] == u'\\' || name.find(u':') != PvStringView::npos)
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find_first_of(u"/\\", start), name.size());
        if (name.substr(start, end - start) == u"..")
            return false;
        start = end + 1;
    }
    return true;
}

/// The text as multiline text shows it, character by character: its format codes escaped, its lines paragraphs.
PvString literalMText(PvStringView text)
{
    std::u16string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        switch (unit) {
        case u'\\': escaped += u"\\\\"; break;
        case u'{': escaped += u"\\{"; break;
        case u'}': escaped += u"\\}"; break;
        case u'\r':
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            escaped += u"\\P";
            break;
        case u'\n': escaped += u"\\P"; break;
        default: escaped += unit; break;
        }
    }
    return PvString(escaped);
}

/// Without the text, `failure` says why, unless the host has heard it already.
std::optional<PvString> readTextFile(const PvDbDatabase& drawing, PvStringView name, PvString& failure)
{
    const PvString path =
        isContainedName(name) ? drawing.appServices()->findFile(name, &drawing, FindFileHint::Any) : PvString();
    if (path.isEmpty()) {
        failure = pvFormat(u"The text file %ls was not found", name);
        return std::nullopt;
    }
    const std::optional<PvFileStatus> status = pvRegularFileStatus(pvNativeName(path.view()));
    if (!status || status->size > PvDbRText::kMostFileBytes) {
        failure = pvFormat(u"The text file %ls is not a file of at most a megabyte", path);
        return std::nullopt;
    }
    PvSmartPtr<PvStreamBuf> file;
    try {
        file = pvSystemServices().createFile(PvStringView(path));
        if (!file)
            return std::nullopt;
        file->rewind();
        const PvBinaryData bytes = pvReadUnchanged(
            *file, [&] { return file->readBytes(std::min<std::int64_t>(file->length(), PvDbRText::kMostFileBytes)); });
        const std::string_view narrow(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return pvNarrowToWide(drawing.header().getDWGCODEPAGE(), narrow);
    } catch (const PvError& error) {
        // The text shows that its file could not be opened; one that another program changed while it was read, or
        // whose disk failed to give it whole, is told of too, since the file itself may look sound.
        if (file && pvWasChangedSinceOpened(*file))
            pvDbWarnOfFileOnce(drawing, path, error.message());
        return std::nullopt;
    }
}

} // namespace

void PvDbRText::setPosition(const PvGePoint3d& position)
{
    checkWriteAccess();
    m_position = position;
}

void PvDbRText::setNormal(const PvGeVector3d& normal)
{
    checkWriteAccess();
    m_normal = normal;
}

void PvDbRText::setRotation(double rotation)
{
    checkWriteAccess();
    m_rotation = rotation;
}

void PvDbRText::setHeight(double height)
{
    checkWriteAccess();
    m_height = height;
}

void PvDbRText::setFlags(std::int16_t flags)
{
    checkWriteAccess();
    m_flags = flags;
}

void PvDbRText::setContents(PvStringView contents)
{
    checkWriteAccess();
    m_contents = PvString(contents);
}

PvDbObjectId PvDbRText::textStyle() const
{
    if (!checked(m_textStyle) && database())
        return database()->getTextStyleStandardId();
    return m_textStyle;
}

void PvDbRText::setTextStyle(PvDbObjectId id)
{
    checkWriteAccess();
    m_textStyle = id;
}

PvString PvDbRText::displayString() const
{
    PvString failure;
    return displayString(failure);
}

PvString PvDbRText::displayString(PvString& failure) const
{
    checkReadAccess();
    PvDbDatabase* const drawing = database();
    if (m_flags & kDieselExpression)
        return drawing ? pvDbDieselEvaluate(PvStringView(m_contents), *drawing).text : PvString();
    const std::optional<PvString> text =
        drawing ? readTextFile(*drawing, PvStringView(m_contents), failure) : std::nullopt;
    return text ? *text : PvString(kFileOpenError);
}

PvSmartPtr<PvDbMText> PvDbRText::layout() const
{
    std::lock_guard lock(m_layoutMutex);
    if (m_layout)
        return m_layout;
    const double normalLength = m_normal.length();
    if (normalLength <= kDegenerateNormal)
        throw PvError(PvResult::InvalidInput);
    const PvGeVector3d normal = m_normal / normalLength;
    const PvString shown = displayString(m_fileFailure);
    const bool fileFailed = !(m_flags & kDieselExpression) && shown == kFileOpenError;
    double height = m_height;
    if (std::abs(height) <= kNoHeight) {
        const auto style = textStyle().openObject<PvDbTextStyleTableRecord>();
        height = style ? style->textSize() : 0.0;
    }
    auto text = pvCreate<PvDbMText>();
    text->setDatabase(database());
    text->copyPropertiesFrom(*this);
    text->setNormal(normal);
    text->setDirection(normal.perpVector().rotateBy(m_rotation, normal));
    text->setLocation(m_position);
    text->setAttachment(PvDbMText::Attachment::TopLeft);
    if (height > 0.0)
        text->setTextHeight(height);
    text->setTextStyle(textStyle());
    text->setContents((m_flags & kInterpretsFormatCodes) && !fileFailed ? shown : literalMText(PvStringView(shown)));
    m_layout = text;
    return m_layout;
}

void PvDbRText::clearLayout()
{
    std::lock_guard lock(m_layoutMutex);
    m_layout = nullptr;
    m_fileFailure.clear();
}

/// The log says once why a file's text is not shown; every draw tells it, so that where threads draw the drawing the
/// first in drawing order tells it.
bool PvDbRText::doWorldDraw(PvGiWorldDraw& draw) const
{
    checkReadAccess();
    const PvSmartPtr<PvDbMText> text = layout();
    const PvString failure = [&] {
        std::lock_guard lock(m_layoutMutex);
        return m_fileFailure;
    }();
    if (const PvDbDatabase* drawing = database(); drawing && !failure.isEmpty())
        pvDbWarnOfFileOnce(*drawing, PvStringView(m_contents), PvStringView(failure));
    draw.geometry().draw(*text);
    return true;
}

std::optional<PvGeExtents3d> PvDbRText::doGetGeomExtents() const
{
    return layout()->getGeomExtents();
}

PvResult PvDbRText::doTransformBy(const PvGeMatrix3d& matrix)
{
    if (!matrix.isUniScaledOrtho())
        return PvResult::CannotTransformByNonUniformScalingMatrix;
    checkWriteAccess();
    const PvGeVector3d normal = m_normal.normal();
    const PvGeVector3d direction = normal.perpVector().rotateBy(m_rotation, normal);
    PvGeVector3d movedDirection = direction;
    movedDirection.transformBy(matrix);
    m_normal.transformBy(matrix);
    m_normal.normalize();
    m_position.transformBy(matrix);
    m_height *= matrix.scale();
    // The rotation is the angle from the new plane's reference direction to where the old direction went.
    const PvGeVector3d reference = m_normal.perpVector();
    m_rotation = reference.angleTo(movedDirection.normal(), m_normal);
    xDataTransformBy(matrix);
    clearLayout();
    return PvResult::Ok;
}

void PvDbRText::doClose()
{
    PvDbEntity::doClose();
    if (isModified())
        clearLayout();
}

PvDbObject::Replacement PvDbRText::replacementForSave(const PvDbConversion& to)
{
    return pvDbTextReplacementForSave(*this, to);
}

// Filing

void PvDbRText::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    clearLayout();
    m_position = filer.readPoint3d();
    m_normal = filer.readVector3d();
    m_rotation = filer.readDouble();
    m_height = filer.readDouble();
    m_flags = filer.readInt16();
    m_contents = filer.readString();
    m_textStyle = filer.readHardPointerId();
}

void PvDbRText::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    filer.writePoint3d(m_position);
    filer.writeVector3d(m_normal);
    filer.writeDouble(m_rotation);
    filer.writeDouble(m_height);
    filer.writeInt16(m_flags);
    filer.writeString(m_contents);
    filer.writeHardPointerId(textStyle());
}

void PvDbRText::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    if (!filer.hasSubclass(kSubclass))
        return;
    clearLayout();
    std::u16string contents;
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 10: m_position = filer.readPoint3d(); break;
        case 40: m_height = filer.readDouble(); break;
        case 50: m_rotation = filer.readAngle(); break;
        case 70: m_flags = filer.readInt16(); break;
        case 7:
            if (PvDbDatabase* const drawing = database() ? database() : filer.database()) {
                if (const PvDbObjectId style = pvDbFindSymbol(drawing->getTextStyleTableId(), filer.readString()))
                    m_textStyle = style;
            }
            break;
        case 210: m_normal = pvDbValidateNormal(filer.readVector3d(), filer); break;
        case 1:
        case 3: contents += std::u16string_view(filer.readStringInPieces(1)); break;
        default: readCommonDxfGroup(filer, code); break;
        }
    }
    m_contents = PvString(contents);
}

/// Contents of 250 characters or more go in pieces of 250 as groups 3, and the rest as group 1.
void PvDbRText::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    filer.writePoint3d(10, m_position);
    if (filer.filerType() == PvDbFiler::kBagFiler)
        filer.writeVector3d(210, m_normal);
    else
        filer.writeVector3dOpt(210, m_normal, PvGeVector3d::kZAxis);
    filer.writeAngle(50, m_rotation);
    filer.writeDouble(40, m_height);
    const auto style = textStyle().openObject<PvDbTextStyleTableRecord>();
    filer.writeString(7, style ? style->getName() : PvString());
    filer.writeInt16(70, m_flags);
    PvStringView rest(m_contents);
    while (rest.size() >= kDxfPieceLength) {
        std::size_t length = kDxfPieceLength;
        if (isHighSurrogate(rest[length - 1]) && length < rest.size())
            ++length;
        filer.writeString(3, rest.substr(0, length));
        rest.remove_prefix(length);
    }
    filer.writeString(1, rest);
}
