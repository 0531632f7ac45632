// The contents of a table's cells: values, fields and blocks with their attribute texts.

#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/table/PvDbLinkedTableData.h"
#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/fields/PvDbField.h"
#include "kernel/runtime/PvError.h"

namespace {

/// Whether a content index names one of the cell's contents; a negative index names none.
bool holds(const PvLinkedCell& cell, std::int32_t index)
{
    return index >= 0 && static_cast<std::size_t>(index) < cell.contents.size();
}

PvLinkedCellContent& contentOf(PvLinkedCell& cell, std::int32_t index)
{
    if (!holds(cell, index))
        pvThrowError(PvResult::InvalidInput);
    return cell.contents[static_cast<std::size_t>(index)];
}

/// The cell's first content, made when it has none.
PvLinkedCellContent& firstContent(PvLinkedCell& cell)
{
    if (cell.contents.empty())
        cell.contents.emplace_back();
    return cell.contents.front();
}

/// The format that a cell gives a value for which neither its content nor the value names one: six decimals for a
/// number and each coordinate of a point, and a date in its short form.
PvStringView defaultCellFormat(PvValue::DataType type)
{
    using DataType = PvValue::DataType;
    static constexpr PvStringView kSixDecimals = u"%lu2%pr6";
    static constexpr PvStringView kShortDate = u"M/d/yyyy";
    switch (type) {
    case DataType::Double:
    case DataType::Point2d:
    case DataType::Point3d: return kSixDecimals;
    case DataType::Date: return kShortDate;
    default: return {};
    }
}

PvSmartPtr<PvDbBlockTableRecord> blockWithAttributes(PvDbObjectId id)
{
    // A block that does not open, as a damaged file may name, has no attributes to list.
    const auto block = id.openObject<PvDbBlockTableRecord>();
    return block && block->hasAttributeDefinitions() ? block : nullptr;
}

void listAttributes(PvLinkedCellContent& content, PvDbObjectId blockId)
{
    const PvSmartPtr<PvDbBlockTableRecord> block = blockWithAttributes(blockId);
    if (!block)
        return;
    std::int32_t position = 1;
    for (const auto& definition : block->entities<PvDbAttributeDefinition>()) {
        if (definition->isConstant())
            continue;
        content.attributes.push_back({PvString(), definition->objectId(), position++});
    }
}

void makeBlockContent(PvLinkedCellContent& content, PvDbObjectId id)
{
    content.contentType = PvCellContentType::Block;
    content.objectId = id;
    content.format.contentOverrides = static_cast<std::uint32_t>(PvCellProperty::BlockScale);
}

} // namespace

const PvLinkedCellContent* PvDbLinkedTableData::contentAt(std::int32_t row, std::int32_t column,
                                                          std::int32_t index) const
{
    const PvLinkedCell* cell = cellAt(row, column);
    return cell && holds(*cell, index) ? &cell->contents[static_cast<std::size_t>(index)] : nullptr;
}

std::int32_t PvDbLinkedTableData::contentCount(std::int32_t row, std::int32_t column) const
{
    checkReadAccess();
    return static_cast<std::int32_t>(existingCell(row, column).contents.size());
}

std::int32_t PvDbLinkedTableData::createContent(std::int32_t row, std::int32_t column, std::int32_t index)
{
    checkWriteAccess();
    if (index < -1)
        pvThrowError(PvResult::InvalidIndex);
    PvLinkedCell& cell = const_cast<PvLinkedCell&>(existingCell(row, column));
    const std::size_t at = index == -1 ? cell.contents.size() : std::min<std::size_t>(index, cell.contents.size());
    cell.contents.insertAt(at, PvLinkedCellContent());
    return static_cast<std::int32_t>(at);
}

void PvDbLinkedTableData::deleteContents(std::int32_t row, std::int32_t column)
{
    checkWriteAccess();
    editableCell(row, column).contents.clear();
}

void PvDbLinkedTableData::deleteContent(std::int32_t row, std::int32_t column, std::int32_t index)
{
    checkWriteAccess();
    // A missing cell is refused as not editable, before anything else.
    if (!contentEditable(row, column))
        pvThrowError(PvResult::IsWriteProtected);
    PvLinkedCell& cell = *cellAt(row, column);
    if (holds(cell, index))
        cell.contents.removeAt(static_cast<std::size_t>(index));
}

PvCellContentType PvDbLinkedTableData::contentType(std::int32_t row, std::int32_t column, std::int32_t index) const
{
    checkReadAccess();
    const PvLinkedCell* cell = cellAt(row, column);
    if (!cell)
        return PvCellContentType::Unset;
    if (holds(*cell, index))
        return cell->contents[static_cast<std::size_t>(index)].contentType;
    return index == 0 && cell->contents.empty() ? PvCellContentType::Value : PvCellContentType::Unset;
}

PvDbLinkedTableData::DataType PvDbLinkedTableData::dataType(std::int32_t row, std::int32_t column) const
{
    checkReadAccess();
    const PvLinkedCell& cell = existingCell(row, column);
    if (cell.contents.empty())
        return {};
    const PvContentFormat& format = cell.contents.front().format;
    return {format.dataType, format.unitType};
}

PvDbLinkedTableData::DataType PvDbLinkedTableData::dataType(std::int32_t row, std::int32_t column,
                                                            std::int32_t index) const
{
    checkReadAccess();
    const PvLinkedCellContent* content = contentAt(row, column, index);
    if (!content)
        pvThrowError(PvResult::InvalidInput);
    return {content->format.dataType, content->format.unitType};
}

namespace {

void storeDataType(PvLinkedCellContent& content, PvDbLinkedTableData::DataType type)
{
    content.format.hasData = 1;
    content.format.unitType = type.unitType;
    content.format.dataType = type.dataType;
}

} // namespace

void PvDbLinkedTableData::setDataType(std::int32_t row, std::int32_t column, DataType type)
{
    checkWriteAccess();
    storeDataType(firstContent(editableCell(row, column)), type);
}

void PvDbLinkedTableData::setDataType(std::int32_t row, std::int32_t column, std::int32_t index, DataType type)
{
    checkWriteAccess();
    PvLinkedCell& cell = editableCell(row, column);
    firstContent(cell);
    storeDataType(contentOf(cell, index), type);
}

PvString PvDbLinkedTableData::dataFormat(std::int32_t row, std::int32_t column, std::int32_t index) const
{
    checkReadAccess();
    const PvLinkedCellContent* content = contentAt(row, column, index);
    return content ? content->format.dataFormat : PvString();
}

void PvDbLinkedTableData::setDataFormat(std::int32_t row, std::int32_t column, PvStringView format)
{
    setDataFormat(row, column, 0, format);
}

void PvDbLinkedTableData::setDataFormat(std::int32_t row, std::int32_t column, std::int32_t index, PvStringView format)
{
    checkWriteAccess();
    PvLinkedCell& cell = const_cast<PvLinkedCell&>(existingCell(row, column));
    if ((cell.state & PvCellState::kFormatLocks) != 0)
        pvThrowError(PvResult::IsWriteProtected);
    firstContent(cell);
    contentOf(cell, index).format.dataFormat = format;
}

PvValue PvDbLinkedTableData::value(std::int32_t row, std::int32_t column, std::int32_t index) const
{
    checkReadAccess();
    const PvLinkedCellContent* content = contentAt(row, column, index);
    return content ? content->value : PvValue();
}

PvLinkedCellContent& PvDbLinkedTableData::targetContent(PvLinkedCell& cell, std::int32_t index)
{
    if (cell.contents.empty())
        return firstContent(cell);
    return contentOf(cell, index);
}

void PvDbLinkedTableData::setValue(std::int32_t row, std::int32_t column, const PvValue& value)
{
    setValue(row, column, 0, value);
}

void PvDbLinkedTableData::setValue(std::int32_t row, std::int32_t column, std::int32_t index, const PvValue& value)
{
    checkWriteAccess();
    PvLinkedCellContent& content = targetContent(editableCell(row, column), index);
    content.value = value;
    content.contentType = PvCellContentType::Value;
}

PvString pvDbTableCellText(const PvValue& value, PvStringView dataFormat)
{
    if (value.flags() & PvValue::kHasNoValue)
        return {};
    if (dataFormat.empty())
        dataFormat = value.formatString();
    if (dataFormat.empty())
        dataFormat = defaultCellFormat(value.dataType());
    return value.format(dataFormat);
}

PvString PvDbLinkedTableData::text(std::int32_t row, std::int32_t column, std::int32_t index) const
{
    checkReadAccess();
    const PvLinkedCellContent* content = contentAt(row, column, index);
    if (!content || content->contentType != PvCellContentType::Value)
        return {};
    return pvDbTableCellText(content->value, content->format.dataFormat);
}

void PvDbLinkedTableData::setText(std::int32_t row, std::int32_t column, PvStringView text)
{
    checkWriteAccess();
    PvLinkedCellContent& content = firstContent(editableCell(row, column));
    content.value.setString(text);
    content.value.formattedText();
    content.contentType = PvCellContentType::Value;
}

void PvDbLinkedTableData::setText(std::int32_t row, std::int32_t column, std::int32_t index, PvStringView text)
{
    checkWriteAccess();
    PvLinkedCell& cell = editableCell(row, column);
    if (!holds(cell, index))
        index = static_cast<std::int32_t>(cell.contents.size()), cell.contents.emplace_back();
    PvLinkedCellContent& content = cell.contents[static_cast<std::size_t>(index)];
    content.value.setString(text);
    content.contentType = PvCellContentType::Value;
}

PvString PvDbLinkedTableData::fieldString(std::int32_t row, std::int32_t column, std::int32_t index) const
{
    checkReadAccess();
    if (!contentAt(row, column, index))
        pvThrowError(PvResult::InvalidInput);
    return {};
}

void PvDbLinkedTableData::setFieldString(std::int32_t, std::int32_t, std::int32_t, PvStringView)
{
    checkWriteAccess();
}

PvDbObjectId PvDbLinkedTableData::fieldId(std::int32_t row, std::int32_t column, std::int32_t index) const
{
    checkReadAccess();
    const PvLinkedCellContent* content = contentAt(row, column, index);
    return content && content->contentType == PvCellContentType::Field ? content->objectId : PvDbObjectId();
}

void PvDbLinkedTableData::setFieldId(std::int32_t row, std::int32_t column, PvDbObjectId id)
{
    setFieldId(row, column, 0, id);
}

void PvDbLinkedTableData::setFieldId(std::int32_t row, std::int32_t column, std::int32_t index, PvDbObjectId id)
{
    checkWriteAccess();
    PvLinkedCell& cell = const_cast<PvLinkedCell&>(existingCell(row, column));
    PvLinkedCellContent& content = contentOf(cell, index);
    editableCell(row, column);
    content.contentType = PvCellContentType::Field;
    content.objectId = id;
}

PvSmartPtr<PvDbField> PvDbLinkedTableData::field(std::int32_t row, std::int32_t column, std::int32_t index,
                                                 PvDbOpenMode mode) const
{
    const PvDbObjectId id = fieldId(row, column, index);
    return id.isNull() ? nullptr : id.safeOpenObject<PvDbField>(mode);
}

PvDbObjectId PvDbLinkedTableData::blockTableRecordId(std::int32_t row, std::int32_t column, std::int32_t index) const
{
    checkReadAccess();
    const PvLinkedCellContent* content = contentAt(row, column, index);
    return content && content->contentType == PvCellContentType::Block ? content->objectId : PvDbObjectId();
}

void PvDbLinkedTableData::setBlockTableRecordId(std::int32_t row, std::int32_t column, PvDbObjectId id)
{
    checkWriteAccess();
    PvLinkedCellContent& content = contentOf(const_cast<PvLinkedCell&>(existingCell(row, column)), 0);
    editableCell(row, column);
    makeBlockContent(content, id);
    if (!id.isNull())
        listAttributes(content, id);
}

void PvDbLinkedTableData::setBlockTableRecordId(std::int32_t row, std::int32_t column, std::int32_t index,
                                                PvDbObjectId id)
{
    checkWriteAccess();
    PvLinkedCellContent& content = contentOf(const_cast<PvLinkedCell&>(existingCell(row, column)), index);
    editableCell(row, column);
    makeBlockContent(content, id);
    // A null block fails its open here, after the content has become a block content.
    listAttributes(content, id);
}

PvString PvDbLinkedTableData::blockAttributeValue(std::int32_t row, std::int32_t column,
                                                  PvDbObjectId definitionId) const
{
    const PvLinkedCellContent* content = contentAt(row, column, 0);
    if (!content)
        return {};
    return blockAttributeValue(row, column, 0, definitionId);
}

PvString PvDbLinkedTableData::blockAttributeValue(std::int32_t row, std::int32_t column, std::int32_t index,
                                                  PvDbObjectId definitionId) const
{
    checkReadAccess();
    const PvLinkedCellContent* content = contentAt(row, column, index);
    if (!content || content->contentType != PvCellContentType::Block)
        return {};
    for (const PvContentAttribute& attribute : content->attributes) {
        if (attribute.attributeDefinitionId == definitionId)
            return attribute.value;
    }
    if (content->objectId.isNull())
        return {};
    const auto block = content->objectId.openObject<PvDbBlockTableRecord>();
    if (!block || !block->hasAttributeDefinitions())
        return {};
    for (const auto& definition : block->entities<PvDbAttributeDefinition>()) {
        if (definition->objectId() == definitionId)
            return definition->textString();
    }
    return {};
}

void PvDbLinkedTableData::setBlockAttributeValue(std::int32_t row, std::int32_t column, PvDbObjectId definitionId,
                                                 PvStringView text)
{
    setBlockAttributeValue(row, column, 0, definitionId, text);
}

void PvDbLinkedTableData::setBlockAttributeValue(std::int32_t row, std::int32_t column, std::int32_t index,
                                                 PvDbObjectId definitionId, PvStringView text)
{
    if (definitionId.isNull())
        pvThrowError(PvResult::InvalidInput);
    checkWriteAccess();
    PvLinkedCell& cell = editableCell(row, column);
    if (!holds(cell, index) || cell.contents[static_cast<std::size_t>(index)].contentType != PvCellContentType::Block)
        pvThrowError(PvResult::NotApplicable);
    PvArray<PvContentAttribute>& attributes = cell.contents[static_cast<std::size_t>(index)].attributes;
    for (PvContentAttribute& attribute : attributes) {
        if (attribute.attributeDefinitionId == definitionId) {
            attribute.value = text;
            return;
        }
    }
    const std::int32_t next = attributes.empty() ? 1 : attributes.back().index + 1;
    attributes.push_back({PvString(text), definitionId, next});
}
