/// What the styles of detail and section views share: a description, a flag, and the strict order of their groups.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/values/PvCmColor.h"

class PvDbStrictDxfReader;

/// A line of a view: the boundary, a connection or a cutting line. Both styles file these fields in this order.
struct PvViewStyleLine {
    bool operator==(const PvViewStyleLine&) const = default;

    void readDwg(PvDbDwgFiler& filer);
    void writeDwg(PvDbDwgFiler& filer) const;
    void readDxf(PvDbStrictDxfReader& groups);
    void writeDxf(PvDbDxfFiler& filer) const;

    PvDbObjectId linetypeId;
    std::int32_t lineweight = 25;
    PvCmColor color;
};

/// The identifier of a view, whose letters name it: both styles file these fields, in this order, after their flags.
struct PvViewStyleIdentifier {
    bool operator==(const PvViewStyleIdentifier&) const = default;

    void readDwg(PvDbDwgFiler& filer);
    void writeDwg(PvDbDwgFiler& filer) const;
    void readDxf(PvDbStrictDxfReader& groups);
    void writeDxf(PvDbDxfFiler& filer) const;

    PvDbObjectId textStyleId;
    PvCmColor color;
    double height = 0.24;
};

/// The label of a view: both styles give it these fields, in this order, as the third group of their DXF form. It
/// begins with an identifier's text style, colour and height.
struct PvViewStyleLabel : PvViewStyleIdentifier {
    bool operator==(const PvViewStyleLabel&) const = default;

    void readDwg(PvDbDwgFiler& filer);
    void writeDwg(PvDbDwgFiler& filer) const;
    void readDxf(PvDbStrictDxfReader& groups);
    void writeDxf(PvDbDxfFiler& filer) const;

    std::int32_t modeA = 1;
    double distance = 0.75;
    std::int32_t modeB = 1;
    /// Field codes.
    PvString pattern;
};

/// Held in a dictionary under its name. Nothing in this system draws with these styles: it keeps and files them.
class PvDbModelDocViewStyle : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbModelDocViewStyle, PvDbObject);

    static constexpr std::size_t kMaxDescription = 255;
    static constexpr std::size_t kMaxName = 254;

    /// The key under which the owner dictionary holds the style. Throws OwnerNotSet or InvalidOwnerObject.
    PvString name() const;
    /// InvalidInput for a name that is too long, not a valid symbol name, or another style's.
    void setName(PvStringView name);
    const PvString& description() const { return checked(m_description); }
    void setDescription(PvStringView text);
    bool isModified() const { return checked(m_modifiedFlag); }
    /// Names the style by the database's measurement, or its own database's if null, and gives every property its
    /// default there. NoDatabase when there is none.
    void setDatabaseDefaults(PvDbDatabase* database = nullptr);
    /// Puts the style into its dictionary of the database, if it is not resident yet.
    PvDbObjectId addToDatabase(PvDbDatabase& database, PvStringView name);

    /// A class version other than 0 makes the object a proxy, as do the DXF groups out of their order.
    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    PvDbModelDocViewStyle() = default;

    /// Their own fields, after the shared part and the class version that both file next; in DWG a copy that is
    /// not for a file ends them with a 16-bit zero.
    virtual void readDwgStyle(PvDbDwgFiler& filer) = 0;
    virtual void writeDwgStyle(PvDbDwgFiler& filer) const = 0;
    /// Throw MakeMeProxy at the first group out of its place.
    virtual void readDxfStyle(PvDbDxfFiler& filer) = 0;
    /// The style's own subclass, which opens with the class version and the mark of the first group, 71 0: what
    /// reads the groups after them. MakeMeProxy for another subclass or opening.
    static PvDbStrictDxfReader enterStyleSubclass(PvDbDxfFiler& filer, PvStringView subclass);
    static void writeStyleSubclass(PvDbDxfFiler& filer, PvStringView subclass);
    virtual void writeDxfStyle(PvDbDxfFiler& filer) const = 0;
    virtual void setStyleDefaults(PvDbDatabase& database) = 0;
    virtual PvDbObjectId dictionaryId(PvDbDatabase& database) const = 0;

    /// R14 and older DXF files have no place for the styles: they keep them as proxies, or lose them.
    void doDecomposeForSave(const PvDbConversion& to) override;
    Replacement replacementForSave(const PvDbConversion& to) override;

private:
    PvString m_description = u"Imperial24";
    bool m_modifiedFlag = false;
};

/// Reads groups that must come in one order, as the view styles file them.
class PvDbStrictDxfReader
{
public:
    explicit PvDbStrictDxfReader(PvDbDxfFiler& filer) : m_filer(filer) {}

    /// The next group must have the code; MakeMeProxy otherwise.
    void expect(int code);
    /// The next group must have the code and the value.
    void expectInt(int code, int value);
    std::int32_t int32(int code = 90);
    std::int8_t int8(int code = 280);
    bool boolean(int code = 290);
    double real(int code = 40);
    PvString string(int code = 300);
    PvDbObjectId id(int code = 340);
    /// Optional: files before R2004 have none, and then the colour is ByLayer.
    PvCmColor color();

private:
    PvDbDxfFiler& m_filer;
};

/// Writes the colours of view styles, which only files from R2004 on hold.
void pvDbWriteViewStyleColor(PvDbDxfFiler& filer, const PvCmColor& color);
