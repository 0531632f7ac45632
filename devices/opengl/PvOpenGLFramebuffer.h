/// The picture of an offscreen OpenGL device: a framebuffer object with colour, depth and stencil, and the read-back
/// of its pixels.
#pragma once

#include "kernel/runtime/PvArray.h"

#include <cstdint>
#include <optional>

class GsDIBSection;

/// Needs the device's context current in every operation, the destructor included. A device leaves it with the
/// context for the next device, which draws its pictures into the same buffers where they fit them.
class PvOpenGLFramebuffer final
{
public:
    PvOpenGLFramebuffer() = default;
    PvOpenGLFramebuffer(const PvOpenGLFramebuffer&) = delete;
    PvOpenGLFramebuffer& operator=(const PvOpenGLFramebuffer&) = delete;
    ~PvOpenGLFramebuffer();

    /// Binds the framebuffer, made or re-made for a picture of that size, which lies at the lower left of its buffers.
    /// Buffers made for a picture of nearly that size serve it as they are, and so do those of up to twice what it
    /// needs that hold it; buffers re-made hold the last ones' pictures too, where that takes no more. Throws
    /// InvalidInput, with the largest size in its text, for a size that the implementation cannot render, OutOfMemory
    /// for one whose buffers the system cannot spare (`requireMemoryFor`), and ExtendedError when it gives an
    /// incomplete framebuffer.
    void bind(std::int32_t width, std::int32_t height);
    /// Throws OutOfMemory, saying how much, when the system cannot spare the buffers of a framebuffer of that size of
    /// the `available` bytes that it has left: four bytes a pixel of colour and four of depth and stencil, beside the
    /// picture that they are read into. An implementation that renders in software takes them from the system's
    /// memory, as one does whose GPU shares it, and the system lends them and ends the process as they are written.
    static void requireMemoryFor(std::int32_t width, std::int32_t height, std::optional<std::uint64_t> available);
    /// Throws InvalidInput, with the largest size in its text, for a size that the implementation cannot render: what
    /// `bind` refuses, asked before anything of that size is made.
    static void refuseUnrenderable(std::int32_t width, std::int32_t height);
    /// Frees the framebuffer.
    void release();
    /// Unbinds it for the next user of the context, or frees its buffers where they are too large to hold on to.
    void letGo();
    /// Holds no picture, whose buffers wait for the next: as the next user of the context takes it.
    void forgetPicture() { m_width = m_height = 0; }

    /// Copies the pixels of the picture into the section, whose size must be the picture's. Its bottom row is the
    /// bottom of the picture, as in OpenGL.
    void readInto(GsDIBSection& section) const;
    /// Blue, green, red and alpha bytes, rows unpadded.
    PvBinaryData readBgra() const;
    /// The same of the area whose lower left pixel is (left, bottom), which must lie within the framebuffer.
    PvBinaryData readBgra(std::int32_t left, std::int32_t bottom, std::int32_t width, std::int32_t height) const;
    std::int32_t width() const { return m_width; }
    std::int32_t height() const { return m_height; }

private:
    std::uint32_t m_framebuffer = 0;
    std::uint32_t m_colorBuffer = 0;
    std::uint32_t m_depthStencilBuffer = 0;
    /// The picture's size, and its buffers'.
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::int32_t m_storedWidth = 0;
    std::int32_t m_storedHeight = 0;
};
