#include "tests/import/dwf/DwfPackageWriter.h"

#include "import/dwf/package/DwfZipCipher.h"

#include <zlib.h>

#include <cstring>

namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kDirectorySignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint16_t kVersionNeeded = 20;
constexpr std::uint16_t kEnciphered = 1;
/// 2016-04-03 07:56:40 in DOS form.
constexpr std::uint16_t kDosTime = 7 << 11 | 56 << 5 | 40 / 2;
constexpr std::uint16_t kDosDate = (2016 - 1980) << 9 | 4 << 5 | 3;

template <class Number>
void put(PvBinaryData& bytes, Number number)
{
    std::uint8_t raw[sizeof(Number)];
    std::memcpy(raw, &number, sizeof(Number));
    bytes.insert(bytes.end(), raw, raw + sizeof(Number));
}

void put(PvBinaryData& bytes, std::string_view text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
}

std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string sectionName(std::string_view type, std::size_t index)
{
    return std::string(type) + "_" + std::to_string(index);
}

} // namespace

PvBinaryData deflated(std::span<const std::uint8_t> bytes)
{
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    PvBinaryData result(deflateBound(&z, static_cast<uLong>(bytes.size())));
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = result.data();
    z.avail_out = static_cast<uInt>(result.size());
    deflate(&z, Z_FINISH);
    result.resize(z.total_out);
    deflateEnd(&z);
    return result;
}

DwfZipWriter::DwfZipWriter(std::string_view prefix)
{
    put(m_bytes, prefix);
}

void DwfZipWriter::add(const std::string& name, std::string_view text, Packing packing, std::string_view password)
{
    add(name, bytesOf(text), packing, password);
}

void DwfZipWriter::add(const std::string& name, std::span<const std::uint8_t> bytes, Packing packing,
                       std::string_view password)
{
    const auto crc = static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
    PvBinaryData data = packing == Packing::Deflated ? deflated(bytes) : PvBinaryData(bytes.begin(), bytes.end());
    std::uint16_t flags = 0;
    if (!password.empty()) {
        flags |= kEnciphered;
        PvBinaryData header(DwfZipCipher::kHeaderSize, 0x5a);
        header.back() = static_cast<std::uint8_t>(crc >> 24);
        header.insert(header.end(), data.begin(), data.end());
        DwfZipCipher(password).encipher(header);
        data = std::move(header);
    }
    const Written entry{name,
                        crc,
                        static_cast<std::uint32_t>(data.size()),
                        static_cast<std::uint32_t>(bytes.size()),
                        static_cast<std::uint16_t>(packing == Packing::Deflated ? Z_DEFLATED : 0),
                        flags,
                        static_cast<std::uint32_t>(m_bytes.size())};
    put(m_bytes, kLocalHeaderSignature);
    put(m_bytes, kVersionNeeded);
    put(m_bytes, entry.flags);
    put(m_bytes, entry.method);
    put(m_bytes, kDosTime);
    put(m_bytes, kDosDate);
    put(m_bytes, entry.crc);
    put(m_bytes, entry.packedSize);
    put(m_bytes, entry.size);
    put(m_bytes, static_cast<std::uint16_t>(name.size()));
    put(m_bytes, std::uint16_t(0));
    put(m_bytes, std::string_view(name));
    m_bytes.insert(m_bytes.end(), data.begin(), data.end());
    m_entries.push_back(entry);
}

PvBinaryData DwfZipWriter::finish() const
{
    PvBinaryData bytes = m_bytes;
    const auto directoryOffset = static_cast<std::uint32_t>(bytes.size());
    for (const Written& entry : m_entries) {
        put(bytes, kDirectorySignature);
        put(bytes, kVersionNeeded);
        put(bytes, kVersionNeeded);
        put(bytes, entry.flags);
        put(bytes, entry.method);
        put(bytes, kDosTime);
        put(bytes, kDosDate);
        put(bytes, entry.crc);
        put(bytes, entry.packedSize);
        put(bytes, entry.size);
        put(bytes, static_cast<std::uint16_t>(entry.name.size()));
        put(bytes, std::uint16_t(0)); // extra field
        put(bytes, std::uint16_t(0)); // comment
        put(bytes, std::uint16_t(0)); // disk
        put(bytes, std::uint16_t(0)); // internal attributes
        put(bytes, std::uint32_t(0)); // external attributes
        put(bytes, entry.offset);
        put(bytes, std::string_view(entry.name));
    }
    const auto directorySize = static_cast<std::uint32_t>(bytes.size() - directoryOffset);
    const auto count = m_claimedEntries.value_or(static_cast<std::uint16_t>(m_entries.size()));
    put(bytes, kEndSignature);
    put(bytes, std::uint16_t(0));
    put(bytes, std::uint16_t(0));
    put(bytes, count);
    put(bytes, count);
    put(bytes, directorySize);
    put(bytes, directoryOffset);
    put(bytes, std::uint16_t(0));
    return bytes;
}

namespace {

void putBigEndian(PvBinaryData& bytes, std::uint32_t number)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(number >> shift));
}

void putPngChunk(PvBinaryData& png, std::string_view type, std::span<const std::uint8_t> data)
{
    putBigEndian(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    put(png, type);
    png.insert(png.end(), data.begin(), data.end());
    putBigEndian(png, static_cast<std::uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

} // namespace

PvBinaryData testPng(int width, int height, const std::function<std::uint8_t(int x, int y)>& shade)
{
    constexpr std::uint8_t kGreyscale = 0;
    PvBinaryData png;
    put(png, std::string_view("\x89PNG\r\n\x1a\n"));
    PvBinaryData header;
    putBigEndian(header, static_cast<std::uint32_t>(width));
    putBigEndian(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, kGreyscale, 0, 0, 0});
    putPngChunk(png, "IHDR", header);
    PvBinaryData rows;
    for (int y = 0; y < height; ++y) {
        rows.push_back(0); // no filter
        for (int x = 0; x < width; ++x)
            rows.push_back(shade(x, y));
    }
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    PvBinaryData packed(size);
    compress(packed.data(), &size, rows.data(), static_cast<uLong>(rows.size()));
    packed.resize(size);
    putPngChunk(png, "IDAT", packed);
    putPngChunk(png, "IEND", {});
    return png;
}

std::string testW2dSheet(int size)
{
    return "(W2D V06.00)L 0,0 " + std::to_string(size) + "," + std::to_string(size) + " (EndOfDwf)";
}

namespace {

/// The href of the sheet's W2D stream after the first: "NAME\\graphicsN.w2d", N from 1.
std::string moreW2dHref(const std::string& w2dHref, std::size_t n)
{
    return w2dHref.substr(0, w2dHref.size() - 4) + std::to_string(n + 1) + ".w2d";
}

std::string sheetDescriptor(const TestSheet& sheet, const std::string& w2dHref, const std::string& thumbnailHref,
                            std::string_view graphicsMime, const std::string& overlayHref = {})
{
    std::string xml = R"(<ePlot:Page xmlns:ePlot="DWF-ePlot:1.2" version="1.2" name=")" + sheet.title + R"(">)";
    xml += "<ePlot:Paper " + sheet.paper + "/>";
    xml += "<ePlot:Properties>";
    if (!sheet.layoutName.empty())
        xml += R"(<ePlot:Property name="Layout Name" value=")" + sheet.layoutName + R"(" category="AutoCAD Drawing"/>)";
    xml += "</ePlot:Properties><ePlot:Resources>";
    xml += R"(<ePlot:GraphicResource role="2d streaming graphics" mime=")" + std::string(graphicsMime) + R"(" href=")" +
           w2dHref + R"(" transform=")" + sheet.graphicsTransform + R"("/>)";
    for (std::size_t n = 0; n < sheet.moreW2d.size(); ++n)
        xml += R"(<ePlot:GraphicResource role=")" + sheet.moreW2dRole + R"(" mime="application/x-w2d" href=")" +
               moreW2dHref(w2dHref, n) + R"("/>)";
    if (!thumbnailHref.empty())
        xml += R"(<ePlot:ImageResource role="thumbnail" mime="image/png" href=")" + thumbnailHref +
               R"(" extents="0 0 100 100"/>)";
    if (!overlayHref.empty())
        xml += R"(<ePlot:ImageResource role="raster overlay" mime="image/png" href=")" + overlayHref +
               R"(" extents="0 0 )" + std::to_string(sheet.overlayWidth) + " " + std::to_string(sheet.overlayHeight) +
               R"(" transform="1 0 0 0 0 1 0 0 0 0 1 0 10 20 0 1"/>)";
    xml += "</ePlot:Resources></ePlot:Page>";
    return xml;
}

std::string modelDescriptor(const TestModel& model, const std::string& w3dHref)
{
    std::string xml =
        R"(<eModel:Space xmlns:eModel="DWF-eModel:1.0" version="1.0" name=")" + model.title + R"("><eModel:Resources>)";
    if (!model.w3d.empty())
        xml += R"(<eModel:GraphicResource role="3d streaming graphics" mime=")" + model.mime + R"(" href=")" + w3dHref +
               R"("/>)";
    return xml + "</eModel:Resources></eModel:Space>";
}

} // namespace

PvBinaryData makeDwfPackage(const TestPackage& package)
{
    DwfZipWriter zip("(DWF V06.00)");
    std::string sections;
    std::size_t index = 0;
    for (const TestSheet& sheet : package.sheets) {
        const std::string name = sectionName("com.autodesk.dwf.ePlot", index++);
        const std::string w2d = name + "\\graphics.w2d";
        const std::string thumbnail = sheet.thumbnail.empty() ? std::string() : name + "\\thumbnail.png";
        const std::string descriptor = name + "\\descriptor.xml";
        const std::string overlay = sheet.rasterOverlay.empty() ? std::string() : name + "\\overlay.png";
        std::string described = sheetDescriptor(sheet, w2d, thumbnail, sheet.w2dMime, overlay);
        if (package.damagedDescriptors)
            described.resize(described.size() / 2);
        zip.add(descriptor, described, DwfZipWriter::Packing::Deflated, package.password);
        if (!overlay.empty())
            zip.add(overlay, sheet.rasterOverlay, DwfZipWriter::Packing::Stored, package.password);
        if (!package.missingGraphics)
            zip.add(w2d, sheet.w2d, DwfZipWriter::Packing::Deflated, package.password);
        for (std::size_t n = 0; n < sheet.moreW2d.size(); ++n)
            zip.add(moreW2dHref(w2d, n), sheet.moreW2d[n], DwfZipWriter::Packing::Deflated, package.password);
        if (!thumbnail.empty())
            zip.add(thumbnail, sheet.thumbnail, DwfZipWriter::Packing::Stored, package.password);
        sections += R"(<dwf:Section type="com.autodesk.dwf.ePlot" name=")" + name + R"(" title=")" + sheet.title +
                    R"("><dwf:Toc><dwf:Resource role="2d streaming graphics" mime=")" + sheet.w2dMime + R"(" href=")" +
                    w2d + R"("/><dwf:Resource role="descriptor" mime="text/xml" href=")" + descriptor +
                    R"("/></dwf:Toc></dwf:Section>)";
    }
    for (const TestModel& model : package.models) {
        const std::string name = sectionName("com.autodesk.dwf.eModel", index++);
        const std::string w3d = name + "\\model.w3d";
        const std::string descriptor = name + "\\descriptor.xml";
        zip.add(descriptor, modelDescriptor(model, w3d), DwfZipWriter::Packing::Deflated, package.password);
        if (!model.w3d.empty())
            zip.add(w3d, model.w3d, DwfZipWriter::Packing::Deflated, package.password);
        sections += R"(<dwf:Section type="com.autodesk.dwf.eModel" name=")" + name + R"(" title=")" + model.title +
                    R"("><dwf:Toc><dwf:Resource role="descriptor" mime="text/xml" href=")" + descriptor +
                    R"("/></dwf:Toc></dwf:Section>)";
    }
    std::string manifest = R"(<dwf:Manifest xmlns:dwf="DWF-Manifest:6.0" version="6.0"><dwf:Sections>)" + sections +
                           "</dwf:Sections></dwf:Manifest>";
    if (package.damagedManifest)
        manifest.resize(manifest.size() / 2);
    zip.add("manifest.xml", manifest, DwfZipWriter::Packing::Deflated, package.password);
    return zip.finish();
}

PvBinaryData makeDwfxPackage(const TestPackage& package)
{
    constexpr std::string_view kFolder = "dwf/documents/0/";
    DwfZipWriter zip;
    zip.add("[Content_Types].xml", R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                                   R"(<Default Extension="xml" ContentType="text/xml"/></Types>)");
    zip.add("_rels/.rels",
            R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<Relationship Id="R1" Type="http://schemas.autodesk.com/dwfx/2007/relationships/documentsequence")"
            R"( Target="/DWFDocumentSequence.dwfseq"/></Relationships>)");
    zip.add("DWFDocumentSequence.dwfseq", R"(<DWFDocumentSequence xmlns="http://schemas.autodesk.com/dwfx/2007/"/>)");
    zip.add("_rels/DWFDocumentSequence.dwfseq.rels",
            R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<Relationship Id="R1" Type="http://schemas.autodesk.com/dwfx/2007/relationships/manifest")"
            R"( Target="/dwf/documents/0/manifest.xml"/></Relationships>)");
    std::string sections;
    std::size_t index = 0;
    for (const TestSheet& sheet : package.sheets) {
        const std::string name = sectionName("com.autodesk.dwf.ePlot", index++);
        const std::string page = name + "/page.fpage";
        const std::string extension = name + "/graphics.w2dx";
        const std::string descriptor = name + "/descriptor.xml";
        zip.add(std::string(kFolder) + descriptor,
                sheetDescriptor(sheet, page, {}, "application/vnd.ms-package.xps-fixedpage+xml"));
        const std::string elements =
            sheet.pageXaml.empty() ? std::string(R"(<Path Data="M 0,0 L 100,100" Stroke="#000000"/>)") : sheet.pageXaml;
        zip.add(std::string(kFolder) + page,
                R"(<FixedPage xmlns="http://schemas.microsoft.com/xps/2005/06" Width="1056" Height="816">)" + elements +
                    "</FixedPage>");
        std::string parts;
        for (const auto& [partName, bytes] : sheet.pageParts) {
            zip.add(std::string(kFolder) + name + "/" + partName, bytes, DwfZipWriter::Packing::Stored);
            parts +=
                R"(<dwf:Resource role="raster reference" mime="image/png" href=")" + name + "/" + partName + R"("/>)";
        }
        zip.add(std::string(kFolder) + name + "/_rels/page.fpage.rels",
                R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                R"(<Relationship Id="R1" Type="http://schemas.autodesk.com/dwfx/2007/relationships/)"
                R"(graphics2dextensionresource" Target="graphics.w2dx"/></Relationships>)");
        zip.add(std::string(kFolder) + extension, sheet.w2d);
        sections += R"(<dwf:Section type="com.autodesk.dwf.ePlot" name=")" + name + R"(" title=")" + sheet.title +
                    R"("><dwf:Toc><dwf:Resource role="descriptor" mime="text/xml" href=")" + descriptor +
                    R"("/><dwf:Resource role="graphics extension" mime="application/x-w2d" href=")" + extension +
                    R"("/>)" + parts + "</dwf:Toc></dwf:Section>";
    }
    zip.add(std::string(kFolder) + "manifest.xml", R"(<dwf:Manifest xmlns:dwf="DWF-Manifest:6.0" version="6.0">)"
                                                   "<dwf:Sections>" +
                                                       sections + "</dwf:Sections></dwf:Manifest>");
    return zip.finish();
}
