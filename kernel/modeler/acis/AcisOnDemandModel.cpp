#include "kernel/modeler/acis/AcisOnDemandModel.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/streams/PvStreamBuf.h"

#include <cstring>

namespace ACIS {

OnDemandModel OnDemandModel::fromStream(PvStreamBuf& stream)
{
    const PvBinaryData data = stream.readBytes(stream.remaining());
    return OnDemandModel(std::vector<std::uint8_t>(data.begin(), data.end()));
}

bool OnDemandModel::isBinary() const
{
    return m_bytes.size() >= File::kBinaryMagic.size() &&
           std::memcmp(m_bytes.data(), File::kBinaryMagic.data(), File::kBinaryMagic.size()) == 0;
}

const File* OnDemandModel::model() const
{
    if (m_parsed)
        return m_model.get();
    m_parsed = true;
    s_parseCount.fetch_add(1, std::memory_order_relaxed);
    auto model = std::make_unique<File>();
    try {
        model->read(m_bytes);
        m_model = std::move(model);
    } catch (const ABException& error) {
        m_error = error.code();
    } catch (const PvError&) {
        m_error = ErrorCode::Malformed;
    }
    return m_model.get();
}

} // namespace ACIS
