#include "kernel/db/io/dwg/r12/PvDwgR12XData.h"

#include "kernel/db/values/PvDxfCode.h"
#include "kernel/runtime/PvError.h"

namespace {

constexpr int kFirstXDataCode = 1000;
constexpr int kApplicationCode = 1001;
constexpr int kControlCode = 1002;
constexpr int kLayerCode = 1003;

/// Reads the items of one buffer front to back; running past its end means that the data was misread.
class ItemReader
{
public:
    explicit ItemReader(const PvBinaryData& bytes) : m_bytes(bytes) {}

    bool atEnd() const { return m_position == m_bytes.size(); }

    std::span<const std::uint8_t> take(std::size_t size)
    {
        if (size > m_bytes.size() - m_position)
            throw PvError(PvResult::ObjectImproperlyRead);
        const std::span<const std::uint8_t> taken(m_bytes.data() + m_position, size);
        m_position += size;
        return taken;
    }

    std::uint8_t byte() { return take(1)[0]; }

    /// Little-endian, as all numbers of these files.
    template <class T>
    T number()
    {
        const std::span<const std::uint8_t> bytes = take(sizeof(T));
        std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t> bits = 0;
        for (std::size_t i = sizeof(T); i-- > 0;)
            bits = bits << 8 | bytes[i];
        if constexpr (std::is_floating_point_v<T>)
            return std::bit_cast<T>(bits);
        else
            return static_cast<T>(bits);
    }

    double real()
    {
        const double value = number<double>();
        return std::isfinite(value) ? value : 0.0;
    }

private:
    const PvBinaryData& m_bytes;
    std::size_t m_position = 0;
};

} // namespace

PvResBufPtr pvDwgR12XDataChain(const PvBinaryData& bytes, PvCodePageIndex codePage, const PvDwgR12RecordName& appName,
                               const PvDwgR12RecordName& layerName)
{
    using PvDxfCode::Type;
    PvResBufChain chain;
    ItemReader reader(bytes);
    while (!reader.atEnd()) {
        const int code = kFirstXDataCode + reader.byte();
        if (code == kApplicationCode) {
            chain.append(code, appName(reader.number<std::int16_t>()));
            continue;
        }
        if (!chain.head()) // items before any application belong to none
            throw PvError(PvResult::ObjectImproperlyRead);
        if (code == kControlCode) {
            chain.append(code, PvStringView(reader.byte() ? u"}" : u"{"));
            continue;
        }
        if (code == kLayerCode) {
            chain.append(code, layerName(reader.number<std::int16_t>()));
            continue;
        }
        switch (PvDxfCode::getType(code)) {
        case Type::String: {
            const std::span<const std::uint8_t> text = reader.take(reader.byte());
            chain.append(code, pvNarrowToWide(codePage, {reinterpret_cast<const char*>(text.data()), text.size()}));
            break;
        }
        case Type::BinaryChunk: chain.append(code, reader.take(reader.byte())); break;
        case Type::Handle: {
            // Most significant byte first, as the handles of entities.
            std::uint64_t handle = 0;
            for (const std::uint8_t byte : reader.take(sizeof(std::uint64_t)))
                handle = handle << 8 | byte;
            chain.append(code, PvDbHandle(handle));
            break;
        }
        case Type::Point: {
            const double x = reader.real();
            const double y = reader.real();
            chain.append(code, PvGePoint3d(x, y, reader.real()));
            break;
        }
        case Type::Double:
        case Type::Angle: chain.append(code, reader.real()); break;
        case Type::Integer16: chain.append(code, reader.number<std::int16_t>()); break;
        case Type::Integer32: chain.append(code, reader.number<std::int32_t>()); break;
        default: throw PvError(PvResult::ObjectImproperlyRead);
        }
    }
    return chain.head();
}
