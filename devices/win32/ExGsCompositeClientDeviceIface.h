/// What a host that composes the pictures of several devices asks of each of them: whether it only regenerates,
/// whether its picture is read back, and a copy of part of its picture.
#pragma once

#include <cstdint>

class GsDIBSection;

/// No part of this system composes devices, so nothing turns the composition on; each device answers for itself.
class ExGsCompositeClientDeviceIface
{
public:
    /// `width` by `height` pixels from (sourceX, sourceY) of the device's picture to (targetX, targetY) of the
    /// target, both measured from the top left corner. What falls outside either is left out.
    struct CopyRequest {
        GsDIBSection& target;
        int targetX = 0;
        int targetY = 0;
        int width = 0;
        int height = 0;
        int sourceX = 0;
        int sourceY = 0;
    };

    virtual ~ExGsCompositeClientDeviceIface() = default;

    bool isGeometryOnly() const { return (m_clientFlags & kGeometryOnly) != 0; }
    void setGeometryOnly(bool on) { setClientFlag(kGeometryOnly, on); }
    bool isReadBack() const { return (m_clientFlags & kReadBack) != 0; }
    void setReadBack(bool on) { setClientFlag(kReadBack, on); }

    virtual bool canCopyToDC() const = 0;
    /// Does nothing where canCopyToDC answers false.
    virtual void copyToDC(const CopyRequest& request) = 0;

private:
    static constexpr std::uint32_t kGeometryOnly = 0x1;
    static constexpr std::uint32_t kReadBack = 0x2;

    void setClientFlag(std::uint32_t flag, bool on)
    {
        m_clientFlags = on ? m_clientFlags | flag : m_clientFlags & ~flag;
    }

    std::uint32_t m_clientFlags = 0;
};
