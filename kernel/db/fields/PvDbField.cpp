#include "kernel/db/fields/PvDbField.h"

#include "kernel/db/fields/PvDbFieldList.h"
#include "kernel/db/fields/PvFdFieldEngine.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/text/PvDbOldText.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRecursionGuard.h"
#include "kernel/runtime/text/PvAnsiString.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

PV_DEFINE_CLASS(PvDbField, .name = u"AcDbField", .dxfName = u"FIELD", .appName = kCoreAppName,
                .version = DwgVersion::R2004, .proxyFlags = PvProxyFlag::kCloning | PvProxyFlag::kNoWarning,
                .customFlags = PvRxClassFlag::kThreadedLoading);

namespace {

using Option = PvDbField::CodeOption;

constexpr PvStringView kSubclass = u"AcDbField";
constexpr PvStringView kFieldListKey = u"ACAD_FIELDLIST";
/// What a field shows that has a status other than "no evaluator" and no text to show.
constexpr PvStringView kNoText = u"----";
constexpr std::int32_t kLargestEvaluationOption = 63;

void replaceAll(std::u16string& text, PvStringView what, PvStringView with)
{
    if (what.empty())
        return;
    for (std::size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

PvString objectPlaceholder(std::size_t index)
{
    return pvFormat(u"%%<\\_ObjIdx %d>%%", static_cast<int>(index));
}

std::uint64_t numberOf(PvDbObjectId id)
{
    return id.getHandle().value();
}

} // namespace

PvString pvFieldChildPlaceholder(std::size_t index)
{
    return pvFormat(u"%%<\\_FldIdx %d>%%", static_cast<int>(index));
}

void pvFieldSetEvaluationOptionDeep(PvDbField& field, std::int32_t option)
{
    // Children are fields too, and a file may make them each other's children.
    const PvRecursionGuard guard("field evaluation option", &field);
    if (!guard)
        return;
    field.setEvaluationOption(option);
    for (std::size_t i = 0; i < field.childCount(); ++i) {
        if (const PvSmartPtr<PvDbField> child = field.childAt(i, PvDbOpenMode::Write))
            pvFieldSetEvaluationOptionDeep(*child, option);
    }
}

PvArray<PvString> pvFieldCodeParagraphs(PvStringView code)
{
    constexpr std::u16string_view kOpen = u"%<";
    constexpr std::u16string_view kClose = u">%";
    constexpr std::u16string_view kBreak = u"\\P";
    const std::u16string_view text = code;
    PvArray<PvString> parts;
    std::size_t depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::u16string_view rest = text.substr(i);
        if (rest.starts_with(kOpen)) {
            ++depth;
            i += kOpen.size();
        } else if (rest.starts_with(kClose) && depth > 0) {
            --depth;
            i += kClose.size();
        } else if (rest.starts_with(kBreak) && depth == 0) {
            parts.push_back(PvString(text.substr(start, i - start)));
            i += kBreak.size();
            start = i;
        } else {
            ++i;
        }
    }
    parts.push_back(PvString(text.substr(start)));
    return parts;
}

namespace {

/// A copy of the field as a new child of the parent, with copies of its own children.
void appendCopy(PvDbField& parent, const PvDbField& field)
{
    // Children are fields too, and a file may make them each other's children.
    const PvRecursionGuard guard("field copy", &field);
    if (!guard)
        return;
    const auto copy = pvStrictCast<PvDbField>(field.clone());
    while (copy->childCount() > 0)
        copy->removeField(copy->childId(0));
    parent.setField({}, copy.get());
    for (std::size_t i = 0; i < field.childCount(); ++i) {
        if (const PvSmartPtr<PvDbField> child = field.childAt(i))
            appendCopy(*copy, *child);
    }
}

/// The index of the child placeholder at the front of the text, or none.
std::optional<std::size_t> leadingPlaceholder(std::u16string_view text, std::size_t& length)
{
    constexpr std::u16string_view kPrefix = u"%<\\_FldIdx ";
    constexpr std::u16string_view kSuffix = u">%";
    if (!text.starts_with(kPrefix))
        return std::nullopt;
    std::size_t end = kPrefix.size();
    // An index beyond any count names no child: it stays at the largest value instead of wrapping round to one.
    constexpr std::size_t kBeyondAnyChild = std::numeric_limits<std::size_t>::max();
    std::size_t index = 0;
    while (end < text.size() && pvIsDigit(text[end])) {
        const auto digit = static_cast<std::size_t>(text[end++] - u'0');
        index = index > (kBeyondAnyChild - digit) / 10 ? kBeyondAnyChild : index * 10 + digit;
    }
    if (end == kPrefix.size() || !text.substr(end).starts_with(kSuffix))
        return std::nullopt;
    length = end + kSuffix.size();
    return index;
}

} // namespace

PvSmartPtr<PvDbField> pvFieldSetPartOf(PvDbObject& object, PvStringView property, const PvDbField& whole,
                                       PvStringView part)
{
    const auto field = pvCreate<PvDbField>();
    object.setField(property, field.get());
    const std::u16string_view text = part;
    std::u16string code;
    std::vector<std::size_t> placed; // The whole field's index of each child of the part.
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 0;
        const std::optional<std::size_t> index = leadingPlaceholder(text.substr(i), length);
        if (!index) {
            code += text[i++];
            continue;
        }
        i += length;
        auto at = std::ranges::find(placed, *index);
        if (at == placed.end()) {
            // A child that is not there shows nothing, as in the whole field.
            const PvSmartPtr<PvDbField> child = whole.childAt(*index);
            if (!child)
                continue;
            appendCopy(*field, *child);
            placed.push_back(*index);
            at = placed.end() - 1;
        }
        code += std::u16string_view(pvFieldChildPlaceholder(static_cast<std::size_t>(at - placed.begin())));
    }
    field->setFieldCode(code, PvDbField::CodeOption::kTextField | PvDbField::CodeOption::kPreserveChildren);
    field->setEvaluationOption(whole.evaluationOption());
    return field;
}

PvString PvDbField::fieldCode(std::uint32_t options) const
{
    checkReadAccess();
    // Children are fields too, and a file may make them each other's children.
    const PvRecursionGuard guard("field code", this);
    if (!guard)
        return {};
    return codeOf(options);
}

PvString PvDbField::codeOf(std::uint32_t options) const
{
    std::uint32_t childOptions = options;
    if (options & Option::kChildReferences) {
        childOptions = (options & ~Option::kChildReferences) | Option::kFieldReference;
        options &= ~Option::kFieldReference;
    } else if ((options & Option::kEvaluatedChildren) && !(options & Option::kFieldReference)) {
        childOptions = (options & ~Option::kEvaluatedChildren) | Option::kEvaluatedText;
    }

    if (m_evaluatorId == kTextEvaluator)
        return expandChildren(m_code, childOptions);

    PvString result;
    if (options & Option::kEvaluatedText) {
        result = evaluatedText(options);
    } else if (options & Option::kFieldReference) {
        result = pvFormat(u"%%<\\_FldId %llu>%%", static_cast<unsigned long long>(numberOf(objectId())));
    } else {
        std::u16string code{PvStringView(m_code)};
        if (options & Option::kStripOptions) {
            replaceAll(code, PvString(u"\\") + m_evaluatorId + u" ", u"");
            if (const std::size_t format = code.find(u" \\f "); format != std::u16string::npos)
                code.resize(format);
            result = PvString(std::move(code)).trimLeft().trimRight();
            code = std::u16string(PvStringView(result));
        }
        const bool asReferences = options & (Option::kObjectReference | Option::kChildReferences);
        for (std::size_t i = 0; i < m_objects.size(); ++i) {
            const auto number = static_cast<unsigned long long>(numberOf(m_objects[i]));
            replaceAll(code, objectPlaceholder(i),
                       asReferences ? pvFormat(u"%%<\\_ObjId %llu>%%", number) : pvFormat(u"%llu", number));
        }
        result = expandChildren(PvString(std::move(code)), childOptions);
    }

    const bool encloses = (options & Option::kAddMarkers) &&
                          ((options & Option::kEvaluatedText) || !(options & Option::kChildReferences));
    const PvStringView text = result;
    if (encloses && !(text.size() >= 2 && (text[0] == u'%' || text[1] == u'<')))
        result = u"%<" + result + u">%";
    return result;
}

PvString PvDbField::expandChildren(PvString code, std::uint32_t childOptions) const
{
    std::u16string text{PvStringView(code)};
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        if (!m_children[i])
            continue;
        const PvSmartPtr<PvDbField> child = m_children[i].openObject<PvDbField>();
        replaceAll(text, pvFieldChildPlaceholder(i), child ? child->fieldCode(childOptions) : PvString());
    }
    return PvString(std::move(text));
}

/// Fields show the text that the drawing stored: this system has no evaluators to compute them again.
PvString PvDbField::evaluatedText(std::uint32_t options) const
{
    if (m_status == Status::EvaluatorNotFound)
        return m_valueString;
    if (options & Option::kForEditing) {
        PvFieldValue value = m_value;
        return value.formattedText(PvValue::kForEditing);
    }
    if (!m_valueString.isEmpty())
        return m_valueString;
    const PvString text = m_value.format(m_value.formatString().isEmpty() ? valueFormat() : m_value.formatString());
    return text.isEmpty() ? PvString(kNoText) : text;
}

bool PvDbField::hasValue() const
{
    checkReadAccess();
    const PvRecursionGuard guard("field value", this);
    if (!guard)
        return false;
    if (m_evaluatorId == kTextEvaluator) {
        for (std::size_t i = 0; i < m_children.size(); ++i) {
            const PvSmartPtr<PvDbField> child = childAt(i);
            if (!child || !child->hasValue())
                return false;
        }
        return true;
    }
    if (!m_valueString.isEmpty())
        return true;
    return m_status != Status::EvaluatorNotFound && m_value.dataType() != PvValue::DataType::Unknown;
}

/// The field's format, or the one that its code gives after "\f" in quotes; a number shows as precise as the
/// drawing's units say, unless the format says otherwise.
PvString PvDbField::valueFormat() const
{
    PvString format = m_format;
    const PvStringView code = m_code;
    if (format.isEmpty()) {
        if (const std::size_t marker = code.find(u"\\f"); marker != PvStringView::npos) {
            const std::size_t open = code.find(u'"', marker);
            std::size_t close = open == PvStringView::npos ? open : code.find(u'"', open + 1);
            while (close != PvStringView::npos && code[close - 1] == u'\\')
                close = code.find(u'"', close + 1);
            if (close != PvStringView::npos)
                format = PvString(code.substr(open + 1, close - open - 1));
        }
    }
    using DataType = PvValue::DataType;
    const DataType type = m_value.dataType();
    const bool isNumber = type == DataType::Double || type == DataType::Point2d || type == DataType::Point3d;
    if (isNumber && PvStringView(format).find(u"%pr") == PvStringView::npos && database()) {
        const int precision = m_value.unitType() == PvValue::kUnitAngle ? database()->header().getAUPREC()
                                                                        : database()->header().getLUPREC();
        format += pvFormat(u"%%pr%d", precision);
    }
    return format;
}

void PvDbField::setFieldCode(PvStringView code, std::uint32_t options)
{
    checkWriteAccess();
    m_code = code;
    if (options & Option::kTextField)
        m_evaluatorId = kTextEvaluator;
    if (!(options & Option::kPreserveChildren))
        m_children.clear();
    if (!(options & Option::kTextField) && !code.empty() && code[0] == u'\\') {
        std::size_t start = 0;
        if (const std::size_t blank = code.find(u' '); blank != PvStringView::npos) {
            std::u16string id(code.substr(0, blank));
            std::erase(id, u'\\');
            m_evaluatorId = PvString(std::move(id));
            start = blank;
        }
        if (const std::size_t format = code.find(u"\\f ", start); format != PvStringView::npos) {
            std::u16string text(code.substr(format + 3));
            std::erase(text, u'"');
            m_format = PvString(text);
            m_value.setFormat(m_format);
        }
    }
    if (options & Option::kTextField)
        setData(kChecksumKey, PvFieldValue(0.0));
    m_state = State::Initialized;
    evaluate();
}

/// Without an evaluator, which only a host's loader can give, the field keeps the value and text that its drawing
/// stored.
void PvDbField::evaluate()
{
    const PvSmartPtr<PvFdFieldEngine> engine = pvFieldEngine();
    PvFdFieldEvaluator* const evaluator = !engine                    ? nullptr
                                          : !m_evaluatorId.isEmpty() ? engine->getEvaluator(m_evaluatorId)
                                                                     : engine->findEvaluator(*this, m_code);
    if (!evaluator) {
        m_status = Status::EvaluatorNotFound;
        return;
    }
    evaluator->initialize(*this);
    m_state = State::Evaluating;
    PvFdFieldResult result;
    const PvResult outcome = evaluator->evaluate(*this, database(), result);
    if (outcome != PvResult::Ok || result.status() != static_cast<std::int32_t>(Status::Success)) {
        m_errorCode = result.errorCode();
        m_errorMessage = result.errorMessage();
    } else {
        m_state = State::Evaluated;
        m_value = result.value();
        m_valueString = {};
        takeEvaluatedObject();
    }
    m_status = static_cast<Status>(result.status());
}

/// An evaluator that names the object it read makes it the code's first object.
void PvDbField::takeEvaluatedObject()
{
    const PvDbObjectId id = data(u"ObjectPropertyId").objectId();
    if (!id)
        return;
    if (m_objects.empty())
        m_objects.push_back(id);
    else
        m_objects[0] = id;
    constexpr PvStringView kReference = u"%<\\_ObjId";
    constexpr std::size_t kShortestReference = 10;
    std::u16string code{PvStringView(m_code)};
    const std::size_t start = code.find(kReference);
    if (start == std::u16string::npos)
        return;
    const std::size_t end = code.find(u">%", start);
    if (end != std::u16string::npos && end > start + kShortestReference) {
        const std::size_t from = start + kReference.size();
        code.replace(from, end - from, u"x 0");
        m_code = PvString(std::move(code));
    }
}

void PvDbField::setFormat(PvStringView format)
{
    checkWriteAccess();
    m_format = format;
    m_value.setFormat(format);
}

PvResult PvDbField::setEvaluationOption(std::int32_t options)
{
    if (options > kLargestEvaluationOption)
        return PvResult::NotApplicable;
    checkWriteAccess();
    m_evaluationOptions = options;
    return PvResult::Ok;
}

PvDbObjectId PvDbField::childId(std::size_t index) const
{
    return index < childCount() ? m_children[index] : PvDbObjectId();
}

PvSmartPtr<PvDbField> PvDbField::childAt(std::size_t index, PvDbOpenMode mode) const
{
    const PvDbObjectId id = childId(index);
    return id ? id.openObject<PvDbField>(mode) : nullptr;
}

PvDbObjectId PvDbField::setField(PvStringView property, PvDbObject* field)
{
    if (!property.empty())
        return PvDbObject::setField(property, field);
    checkWriteAccess();
    if (!database())
        throw PvError(PvResult::NoDatabase);
    if (!field)
        throw PvError(PvResult::InvalidInput);
    if (!field->isDBRO())
        database()->addPvDbObject(field);
    field->setOwnerId(objectId());
    m_children.push_back(field->objectId());
    return field->objectId();
}

PvResult PvDbField::removeField(PvDbObjectId fieldId)
{
    checkWriteAccess();
    if (std::erase(m_children, fieldId) != 0)
        return PvResult::Ok;
    return PvDbObject::removeField(fieldId);
}

bool PvDbField::isCompositeTextField() const
{
    return evaluatorId() == kTextEvaluator && !m_children.empty();
}

PvFieldValue PvDbField::data(PvStringView key) const
{
    for (const DataEntry& entry : checked(m_data)) {
        if (PvStringView(entry.key) == key)
            return entry.value;
    }
    return {};
}

void PvDbField::setData(PvStringView key, const PvFieldValue& value)
{
    checkWriteAccess();
    storeData(key, value);
}

void PvDbField::storeData(PvStringView key, const PvFieldValue& value)
{
    for (DataEntry& entry : m_data) {
        if (PvStringView(entry.key) == key) {
            entry.value = value;
            return;
        }
    }
    m_data.push_back({PvString(key), value});
}

void PvDbField::convertCodeForStyle(PvDbObjectId textStyle)
{
    checkWriteAccess();
    if (database())
        m_code = pvDbMTextConvertForStyle(m_code, *database(), textStyle);
}

PvResult PvDbField::addToDatabase(PvDbDatabase& database)
{
    if (objectId())
        return PvResult::AlreadyInDatabase;
    database.addPvDbObject(this);
    return PvResult::Ok;
}

void PvDbField::doClose()
{
    PvDbObject::doClose();
    const PvDbDatabase* drawing = database();
    const bool isQuiet =
        !drawing || drawing->isDatabaseLoading() || drawing->isDatabaseConverting() || isUndoing() || isErased();
    if (isQuiet || !isModified() || !isCompositeTextField())
        return;
    takeChildrenText();
    joinFieldList();
    // Whoever shows the field learns that its text changed.
    if (const PvDbObjectPtr owner = ownerId().openObject()) {
        const PvDbObjectId shower = owner->ownerId() ? owner->ownerId() : owner->objectId();
        if (const PvDbObjectPtr modified = shower.openObject(PvDbOpenMode::Write))
            modified->checkWriteAccess(false);
    }
}

/// The value becomes the text that the children put into the code, with the checksum by which a reader can tell
/// whether a text still shows it.
void PvDbField::takeChildrenText()
{
    m_valueString = fieldCode(Option::kEvaluatedText);
    m_value.setString(m_valueString);
    m_state = State::Modified;
    storeData(kChecksumKey, PvFieldValue(pvStringChecksum(m_valueString)));
}

void PvDbField::joinFieldList()
{
    const auto names = database()->getNamedObjectsDictionaryId().openObject<PvDbDictionary>(PvDbOpenMode::Write);
    if (!names)
        return;
    PvSmartPtr<PvDbFieldList> list = names->getAt<PvDbFieldList>(kFieldListKey, PvDbOpenMode::Write);
    if (!list) {
        list = pvCreate<PvDbFieldList>();
        names->setAt(kFieldListKey, list.get());
    }
    list->appendField(objectId());
}

void PvDbField::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    m_evaluatorId = filer.readString();
    m_code = filer.readString();
    m_children.clear();
    for (std::size_t i = filer.readCount(PvMinBits::Id); i > 0; --i) {
        const PvDbObjectId child = filer.readHardOwnershipId();
        if (child || filer.filerType() != PvDbFiler::kCopyFiler)
            m_children.push_back(child);
    }
    m_objects.clear();
    for (std::size_t i = filer.readCount(PvMinBits::Id); i > 0; --i)
        m_objects.push_back(filer.readSoftPointerId());
    if (filer.version() <= DwgVersion::R2004)
        m_format = filer.readString();
    m_evaluationOptions = filer.readInt32();
    m_filingOptions = filer.readInt32();
    m_state = static_cast<State>(filer.readInt32());
    m_status = static_cast<Status>(filer.readInt32());
    m_errorCode = filer.readInt32();
    m_errorMessage = filer.readString();
    m_value.readDwgFields(filer);
    m_valueKey = kValueKey;
    m_valueString = filer.readString();
    filer.readInt32(); // The value string's length, which the string has already.
    m_data.clear();
    for (std::size_t i = filer.readCount(PvMinBits::String); i > 0; --i) {
        DataEntry entry{.key = filer.readString()};
        entry.value.readDwgFields(filer);
        m_data.push_back(std::move(entry));
    }
}

void PvDbField::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    filer.writeString(m_evaluatorId);
    filer.writeString(m_code);
    filer.writeCount(m_children.size());
    for (const PvDbObjectId child : m_children)
        filer.writeHardOwnershipId(child);
    filer.writeCount(m_objects.size());
    for (const PvDbObjectId object : m_objects)
        filer.writeSoftPointerId(object);
    if (filer.version() <= DwgVersion::R2004)
        filer.writeString(m_format);
    filer.writeInt32(m_evaluationOptions);
    filer.writeInt32(m_filingOptions);
    filer.writeInt32(static_cast<std::int32_t>(m_state));
    filer.writeInt32(static_cast<std::int32_t>(m_status));
    filer.writeInt32(m_errorCode);
    filer.writeString(m_errorMessage);
    m_value.writeDwgFields(filer);
    filer.writeString(m_valueString);
    filer.writeInt32(static_cast<std::int32_t>(m_valueString.size()));
    filer.writeCount(m_data.size());
    for (const DataEntry& entry : m_data) {
        filer.writeString(entry.key);
        entry.value.writeDwgFields(filer);
    }
}

void PvDbField::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.enterSubclass(kSubclass))
        return;
    m_children.clear();
    m_objects.clear();
    m_data.clear();
    std::u16string code;
    std::size_t childrenToCome = 0;
    for (const int group : filer.groups()) {
        switch (group) {
        case 1: m_evaluatorId = filer.readString(); break;
        case 2:
        case 3: code += std::u16string_view(filer.readStringInRunOf(2, 3)); break;
        case 4: m_format = filer.readString(); break;
        case 6: {
            DataEntry entry{.key = filer.readString()};
            entry.value.readDxfFields(filer);
            m_data.push_back(std::move(entry));
            break;
        }
        case 7:
            m_valueKey = filer.readString();
            m_value.readDxfFields(filer);
            break;
        case 90:
            childrenToCome = filer.readCount();
            m_children.reserve(childrenToCome);
            break;
        case 360:
            if (childrenToCome > 0) {
                m_children.push_back(filer.readObjectId());
                --childrenToCome;
            }
            break;
        case 97: m_objects.reserve(filer.readCount()); break;
        case 331: m_objects.push_back(filer.readObjectId()); break;
        case 91: m_evaluationOptions = filer.readInt32(); break;
        case 92: m_filingOptions = filer.readInt32(); break;
        case 94: m_state = static_cast<State>(filer.readInt32()); break;
        case 95: m_status = static_cast<Status>(filer.readInt32()); break;
        case 96: m_errorCode = filer.readInt32(); break;
        case 300: m_errorMessage = filer.readString(); break;
        case 301: m_valueString = filer.readString(); break;
        default: break;
        }
    }
    m_code = PvString(std::move(code));
}

void PvDbField::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    filer.writeString(1, m_evaluatorId);
    pvWriteDxfPieces(filer, m_code, 3, 2);
    if (filer.version() <= DwgVersion::R2004)
        filer.writeString(4, m_format);
    filer.writeInt32(90, static_cast<std::int32_t>(m_children.size()));
    for (const PvDbObjectId child : m_children)
        filer.writeObjectId(360, child);
    filer.writeInt32(97, static_cast<std::int32_t>(m_objects.size()));
    for (const PvDbObjectId object : m_objects)
        filer.writeObjectId(331, object);
    filer.writeInt32(91, m_evaluationOptions);
    filer.writeInt32(92, m_filingOptions);
    filer.writeInt32(94, static_cast<std::int32_t>(m_state));
    filer.writeInt32(95, static_cast<std::int32_t>(m_status));
    filer.writeInt32(96, m_errorCode);
    filer.writeString(300, m_errorMessage);
    filer.writeInt32(93, static_cast<std::int32_t>(m_data.size()));
    for (const DataEntry& entry : m_data) {
        filer.writeString(6, entry.key);
        entry.value.writeDxfFields(filer);
    }
    filer.writeString(7, m_valueKey);
    m_value.writeDxfFields(filer);
    filer.writeString(301, m_valueString);
    filer.writeInt32(98, static_cast<std::int32_t>(m_valueString.size()));
}
