/// Textures that their users let go of, kept for the next texture of the same shape. The driver holds a texture's
/// levels in one block of the process's memory, made with its first level and freed as it is deleted. A batch deleted
/// the textures of each drawing's images once its layout was drawn; the objects of the next drawing cut up their
/// blocks, and its textures, of the same shapes, took new memory at the end of the heap, which grew by them from
/// drawing to drawing. A kept texture given the texels of another image of its shape keeps its block, which the
/// driver keeps for a first level of the size and kind that it had.
#pragma once

#include <compare>
#include <cstdint>
#include <deque>

/// Needs the context current in every operation but `kept` and `keptBytes`, the destructor included.
class PvOpenGLTexturePool
{
public:
    /// What a texture's memory depends on. Every texture here has four bytes a texel and, as the driver makes them
    /// for those of images and of materials alike, all its smaller levels down to one texel.
    struct Shape {
        std::uint32_t width = 0;
        std::uint32_t height = 0;

        /// The bytes of all its levels.
        std::uint64_t bytes() const;
        auto operator<=>(const Shape&) const = default;
    };

    /// The textures kept, all of them, hold at most this many bytes, as many as the largest framebuffer kept with the
    /// context. The heap would keep their memory anyway once they were deleted, cut up. A texture of more is deleted
    /// once let go of.
    static constexpr std::uint64_t kMostKeptBytes = std::uint64_t{32} << 20;

    PvOpenGLTexturePool() = default;
    PvOpenGLTexturePool(const PvOpenGLTexturePool&) = delete;
    PvOpenGLTexturePool& operator=(const PvOpenGLTexturePool&) = delete;
    ~PvOpenGLTexturePool();

    /// A kept texture of that shape, which is no longer kept, or 0 where none is. Where none is, the least of those
    /// at least as large goes first, so that the block of the new texture is made in the memory that it frees, before
    /// anything else takes it.
    std::uint32_t take(const Shape& shape);
    /// Keeps the texture, the newest; the oldest go while those kept hold more than `kMostKeptBytes`. One larger than
    /// that goes at once.
    void keep(std::uint32_t texture, const Shape& shape);
    /// Deletes every texture kept.
    void clear();

    std::size_t kept() const { return m_kept.size(); }
    std::uint64_t keptBytes() const { return m_keptBytes; }

private:
    struct Kept {
        std::uint32_t texture = 0;
        Shape shape;
    };

    void deleteAt(std::deque<Kept>::iterator kept);

    /// The oldest first.
    std::deque<Kept> m_kept;
    std::uint64_t m_keptBytes = 0;
};
