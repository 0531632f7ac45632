/// A piece of text computed from elsewhere, such as a date or a property of another object, with the value and the
/// text that the drawing stored for it. Text entities hold their fields in their field dictionary; the one under
/// "TEXT" gives a text its whole content.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/fields/PvValue.h"

/// What a text field's code holds in the place of its child of that index.
PvString pvFieldChildPlaceholder(std::size_t index);

class PvDbField : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbField, PvDbObject);

public:
    /// The forms that `fieldCode` gives, which may be combined.
    struct CodeOption {
        static constexpr std::uint32_t kObjectReference = 0x1;   ///< Objects as "%<\_ObjId V>%", not bare values.
        static constexpr std::uint32_t kEvaluatedText = 0x2;     ///< The text in place of the code.
        static constexpr std::uint32_t kEvaluatedChildren = 0x4; ///< Children as their text.
        static constexpr std::uint32_t kFieldReference = 0x8;    ///< "%<\_FldId V>%" for this field.
        static constexpr std::uint32_t kAddMarkers = 0x10;       ///< Enclosed in "%<" and ">%".
        static constexpr std::uint32_t kStripOptions = 0x40;     ///< Without the evaluator's prefix and the format.
        static constexpr std::uint32_t kPreserveChildren = 0x80; ///< For `setFieldCode`: the children stay.
        static constexpr std::uint32_t kTextField = 0x100;       ///< For `setFieldCode`: a text with placeholders.
        static constexpr std::uint32_t kChildReferences = 0x800; ///< Children as "%<\_FldId V>%".
        static constexpr std::uint32_t kForEditing = 0x1000;     ///< With kEvaluatedText: the value to edit.
    };
    enum class State : std::int32_t { Evaluating = 1, Evaluated = 2, Initialized = 4, Modified = 8 };
    enum class Status : std::int32_t { NotYetEvaluated = 1, Success = 2, EvaluatorNotFound = 4 };

    /// The evaluator that marks a text whose code holds placeholders of its children.
    static constexpr PvStringView kTextEvaluator = u"_text";
    static constexpr PvStringView kChecksumKey = u"ACFD_FIELDTEXT_CHECKSUM";
    static constexpr PvStringView kValueKey = u"ACFD_FIELD_VALUE";
    /// The property under which a text holds the field that gives its whole content.
    static constexpr PvStringView kTextProperty = u"TEXT";

    PvString fieldCode(std::uint32_t options = 0) const;
    /// The code as it is stored: a text field's holds its children's placeholders.
    const PvString& storedCode() const { return checked(m_code); }
    /// Takes the evaluator and the format from a code that names them, and evaluates the field.
    void setFieldCode(PvStringView code, std::uint32_t options = 0);
    const PvString& evaluatorId() const { return checked(m_evaluatorId); }
    const PvString& format() const { return checked(m_format); }
    void setFormat(PvStringView format);

    /// Up to 63; a larger value is refused with NotApplicable.
    std::int32_t evaluationOption() const { return checked(m_evaluationOptions); }
    PvResult setEvaluationOption(std::int32_t options);
    State state() const { return checked(m_state); }
    Status evaluationStatus() const { return checked(m_status); }
    const PvFieldValue& value() const { return checked(m_value); }
    const PvString& valueString() const { return checked(m_valueString); }
    /// Whether the evaluated text shows a value, computed or stored, rather than a mark for none; a text field
    /// has one when each of its children has.
    bool hasValue() const;

    std::size_t childCount() const { return checked(m_children).size(); }
    PvDbObjectId childId(std::size_t index) const;
    /// Null beyond the list, or for a child that cannot be opened.
    PvSmartPtr<PvDbField> childAt(std::size_t index, PvDbOpenMode mode = PvDbOpenMode::Read) const;
    std::span<const PvDbObjectId> objects() const { return checked(m_objects); }
    /// A text field with children, whose code places them.
    bool isCompositeTextField() const;
    /// With an empty property the field becomes this one's next child, which this one owns; with a name, it is
    /// stored under it as for any object.
    PvDbObjectId setField(PvStringView property, PvDbObject* field) override;
    /// A child leaves the list of children, and any other field the dictionary.
    PvResult removeField(PvDbObjectId fieldId) override;
    using PvDbObject::removeField;

    /// An empty value for a key that it has not; keys are compared exactly.
    PvFieldValue data(PvStringView key) const;
    void setData(PvStringView key, const PvFieldValue& value);
    /// The key under which DXF files give the value.
    const PvString& valueKey() const { return checked(m_valueKey); }

    /// Reads the code as a multiline text of that style reads the contents that an older file held.
    void convertCodeForStyle(PvDbObjectId textStyle);

    /// Adds a field that has no id yet, with no owner: AlreadyInDatabase for one that has.
    PvResult addToDatabase(PvDbDatabase& database);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    /// A text field whose children changed takes their text as its value, and joins the drawing's field list.
    void doClose() override;

private:
    void evaluate();
    void takeChildrenText();
    void joinFieldList();
    void storeData(PvStringView key, const PvFieldValue& value);
    void takeEvaluatedObject();
    PvString codeOf(std::uint32_t options) const;
    PvString expandChildren(PvString code, std::uint32_t childOptions) const;
    PvString evaluatedText(std::uint32_t options) const;
    PvString valueFormat() const;

    struct DataEntry {
        PvString key;
        PvFieldValue value;
    };

    PvString m_evaluatorId;
    PvString m_code;
    PvDbObjectIdArray m_children;
    PvDbObjectIdArray m_objects;
    PvString m_format; ///< Filed only up to 2004.
    std::int32_t m_evaluationOptions = 0;
    std::int32_t m_filingOptions = 0;
    State m_state = State::Initialized;
    Status m_status = Status::NotYetEvaluated;
    std::int32_t m_errorCode = 0;
    PvString m_errorMessage;
    PvFieldValue m_value;
    PvString m_valueKey{kValueKey};
    PvString m_valueString;
    PvArray<DataEntry> m_data;
};

/// Sets the evaluation option of the field and of all its children, theirs and so on.
void pvFieldSetEvaluationOptionDeep(PvDbField& field, std::int32_t option);

/// The parts of a text field's code between its paragraph breaks ("\P"); a break within a child's "%<" ">%" is the
/// child's.
PvArray<PvString> pvFieldCodeParagraphs(PvStringView code);

/// Gives the object a text field of its own under the property that shows one part of the whole field's code: the
/// children that the part places are copied to it, with their placeholders numbered from 0 in their order; it is
/// evaluated when the whole is.
PvSmartPtr<PvDbField> pvFieldSetPartOf(PvDbObject& object, PvStringView property, const PvDbField& whole,
                                       PvStringView part);
