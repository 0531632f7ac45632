/// Writes the DWF inputs that the import's tests read: zip archives, DWF 6 packages of sheets and models, DWFx
/// packages of pages, and small W2D sheets.
#pragma once

#include "kernel/runtime/PvArray.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

/// A zip archive as publishers write one: local headers, the entries, the directory and its end record. Offsets count
/// from the start of what `finish` answers, the prefix included.
class DwfZipWriter
{
public:
    enum class Packing { Stored, Deflated };

    explicit DwfZipWriter(std::string_view prefix = {});

    /// With a password the entry is enciphered with the traditional zip cipher.
    void add(const std::string& name, std::span<const std::uint8_t> bytes, Packing packing = Packing::Deflated,
             std::string_view password = {});
    void add(const std::string& name, std::string_view text, Packing packing = Packing::Deflated,
             std::string_view password = {});
    /// Lets the directory's end record claim another number of entries than it holds.
    void claimEntries(std::uint16_t count) { m_claimedEntries = count; }

    PvBinaryData finish() const;

private:
    struct Written {
        std::string name;
        std::uint32_t crc;
        std::uint32_t packedSize;
        std::uint32_t size;
        std::uint16_t method;
        std::uint16_t flags;
        std::uint32_t offset;
    };

    PvBinaryData m_bytes;
    std::vector<Written> m_entries;
    std::optional<std::uint16_t> m_claimedEntries;
};

/// Raw deflate data, as a zip entry holds it.
PvBinaryData deflated(std::span<const std::uint8_t> bytes);

/// A PNG file of 8-bit grey pixels, `width` by `height`, each of the value that `shade` gives it.
PvBinaryData testPng(int width, int height, const std::function<std::uint8_t(int x, int y)>& shade);

/// "(W2D V06.00)", a line from (0, 0) to (`size`, `size`) and the end record.
std::string testW2dSheet(int size = 1000);

struct TestSheet {
    std::string title = "Sheet";
    /// The "Layout Name" property; none when empty.
    std::string layoutName;
    std::string w2d = testW2dSheet();
    std::string w2dMime = "application/x-w2d";
    /// Further W2D resources, after the first, of the role `moreW2dRole`.
    std::vector<std::string> moreW2d;
    std::string moreW2dRole = "2d streaming graphics";
    /// width, height, units "in" or "mm", colour "R G B"
    std::string paper = R"(units="in" width="11" height="8.5" color="255 255 255")";
    /// The W2D stream's logical units to the paper's, a 4 x 4 matrix by rows.
    std::string graphicsTransform = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
    /// A thumbnail: a PNG file's bytes; none when empty.
    PvBinaryData thumbnail;
    /// An image laid over the sheet: a PNG file's bytes, `overlayWidth` by `overlayHeight` in the sheet's units, at
    /// (10, 20); none when empty.
    PvBinaryData rasterOverlay;
    double overlayWidth = 0;
    double overlayHeight = 0;
    /// The elements of a DWFx page inside its FixedPage; one line when empty.
    std::string pageXaml;
    /// Parts of a DWFx page's section, by their names in the section's folder: the images that the page shows.
    std::vector<std::pair<std::string, PvBinaryData>> pageParts;
};

struct TestModel {
    std::string title = "Model";
    /// The model's 3D stream; no "3d streaming graphics" resource when empty.
    std::string w3d;
    std::string mime = "application/x-w3d";
};

struct TestPackage {
    std::vector<TestSheet> sheets;
    std::vector<TestModel> models;
    /// Enciphers every entry under it.
    std::string password;
    /// Writes a manifest that is not well-formed XML.
    bool damagedManifest = false;
    /// Leaves out the W2D entries that the manifest names, and writes descriptors that are not well-formed XML.
    bool missingGraphics = false;
    bool damagedDescriptors = false;
};

/// Section names are "com.autodesk.dwf.ePlot_N" and "com.autodesk.dwf.eModel_N", with N counting all sections from 0;
/// sheets come before models in the manifest.
PvBinaryData makeDwfPackage(const TestPackage& package);

/// The same sheets as DWFx pages, each FixedPage with its W2D extension.
PvBinaryData makeDwfxPackage(const TestPackage& package);
