/// The descriptor of a class: its names, its place in the hierarchy, how to create it, what extends it.
#pragma once

#include "kernel/runtime/DwgVersion.h"

#include <cstdint>
#include <span>
#include <string_view>

class PvRxObject;
template <class T>
class PvSmartPtr;

/// The bits of PvRxClassInfo::customFlags.
struct PvRxClassFlag {
    /// These two let the graphics system share what an object drew. The low four bits are a drawable's class flags.
    static constexpr std::uint32_t kSharedWorldGraphics = 0x01;
    static constexpr std::uint32_t kSharedViewportGraphics = 0x02;
    static constexpr std::uint32_t kSharedGraphics = kSharedWorldGraphics | kSharedViewportGraphics;
    static constexpr std::uint32_t kDrawableMask = 0x0F;
    /// A loading thread may read objects of the class.
    static constexpr std::uint32_t kThreadedLoading = 0x80;
    /// What most database classes have.
    static constexpr std::uint32_t kStandard = kSharedGraphics | kThreadedLoading;
};

/// The bits of PvRxClassInfo::proxyFlags: what may be done to an object while a proxy stands in for it.
struct PvProxyFlag {
    static constexpr std::uint32_t kErase = 0x0001;
    static constexpr std::uint32_t kTransform = 0x0002;
    static constexpr std::uint32_t kColorChange = 0x0004;
    static constexpr std::uint32_t kLayerChange = 0x0008;
    static constexpr std::uint32_t kLinetypeChange = 0x0010;
    static constexpr std::uint32_t kLinetypeScaleChange = 0x0020;
    static constexpr std::uint32_t kVisibilityChange = 0x0040;
    static constexpr std::uint32_t kCloning = 0x0080;
    static constexpr std::uint32_t kLineweightChange = 0x0100;
    static constexpr std::uint32_t kPlotStyleChange = 0x0200;
    static constexpr std::uint32_t kNoWarning = 0x0400;
    static constexpr std::uint32_t kMaterialChange = 0x0800;
    static constexpr std::uint32_t kR13Format = 0x8000;
};

/// The application name of the classes that every drawing program has.
inline constexpr std::u16string_view kCoreAppName = u"ObjectDBX Classes";

/// What PV_DEFINE_CLASS is told about a class. The texts must outlive the descriptor.
struct PvRxClassInfo {
    /// The key in the class dictionary. PV_DEFINE_CLASS makes it the C++ name when it is left out.
    std::u16string_view name;
    std::u16string_view dxfName;
    std::u16string_view appName;
    /// The fixed object type code in DWG files; 0 for a class that each file numbers itself.
    std::uint16_t dwgType = 0;
    DwgVersion version = DwgVersion::R1;
    std::uint16_t maintenanceVersion = 0;
    std::uint32_t proxyFlags = 0;
    std::uint32_t customFlags = 0;
    /// Forbids create() for a class that C++ could construct.
    bool isAbstract = false;
};

/// Descriptors are constants that exist before the program starts, and are compared by address. Only their protocol
/// extensions change, as modules start and stop; no other thread may be in the kernel then.
class PvRxClass
{
public:
    using Constructor = PvSmartPtr<PvRxObject> (*)();

    constexpr PvRxClass(const PvRxClassInfo& info, const PvRxClass* parent, Constructor constructor = nullptr)
        : m_parent(parent), m_info(info), m_constructor(info.isAbstract ? nullptr : constructor)
    {}
    PvRxClass(const PvRxClass&) = delete;
    PvRxClass& operator=(const PvRxClass&) = delete;

    std::u16string_view name() const { return m_info.name; }
    std::u16string_view dxfName() const { return m_info.dxfName; }
    std::u16string_view appName() const { return m_info.appName; }
    std::uint16_t dwgType() const { return m_info.dwgType; }
    DwgVersion version() const { return m_info.version; }
    std::uint16_t maintenanceVersion() const { return m_info.maintenanceVersion; }
    std::uint32_t proxyFlags() const { return m_info.proxyFlags; }
    std::uint32_t customFlags() const { return m_info.customFlags; }
    const PvRxClass* parent() const { return m_parent; }

    /// True for the class itself too.
    bool isDerivedFrom(const PvRxClass* base) const noexcept
    {
        for (const PvRxClass* level = this; level; level = level->m_parent) {
            if (level == base)
                return true;
        }
        return false;
    }

    bool canCreate() const { return m_constructor != nullptr; }
    /// A new object, or null for a class that is abstract or has no public default constructor.
    PvSmartPtr<PvRxObject> create() const;

    /// Attaches an object of the protocol's class (else NotThatKindOfClass), and answers the one it replaces.
    PvSmartPtr<PvRxObject> addExtension(const PvRxClass* protocol, PvSmartPtr<PvRxObject> extension) const;
    PvSmartPtr<PvRxObject> removeExtension(const PvRxClass* protocol) const;
    /// The extension attached to this very class, or null. pvQuery also asks the parents.
    PvRxObject* getExtension(const PvRxClass* protocol) const noexcept;

private:
    struct Extension;

    const PvRxClass* m_parent;
    PvRxClassInfo m_info;
    Constructor m_constructor;
    /// A plain list, so that a descriptor has no destructor whose turn at exit could matter.
    mutable Extension* m_extensions = nullptr;
};

/// A folder's classes, for registration in the class dictionary.
using PvRxClassList = std::span<const PvRxClass* const>;
