/*
 * Supplies the COM plumbing shared by the layer's objects. BaseOf names each interface's parent,
 * and find_interface climbs that chain comparing ids. ComObject inherits every listed interface,
 * counts references atomically and answers QueryInterface by searching each interface's chain in
 * order.
 */
#pragma once

#include <atomic>
#include <type_traits>

#include "platform/dxgi/dxgi.h"

namespace lintova::dxgi {

template <class Interface>
struct BaseOf;
template <>
struct BaseOf<IDXGIObject> {
    using type = IUnknown;
};
template <>
struct BaseOf<IDXGIOutput> {
    using type = IDXGIObject;
};
template <>
struct BaseOf<IDXGIOutput1> {
    using type = IDXGIOutput;
};
template <>
struct BaseOf<IDXGIAdapter> {
    using type = IDXGIObject;
};
template <>
struct BaseOf<IDXGIAdapter1> {
    using type = IDXGIAdapter;
};
template <>
struct BaseOf<IDXGIFactory1> {
    using type = IDXGIObject;
};
template <>
struct BaseOf<IDXGIResource> {
    using type = IDXGIObject;
};
template <>
struct BaseOf<IDXGISurface> {
    using type = IDXGIObject;
};
template <>
struct BaseOf<IDXGIOutputDuplication> {
    using type = IDXGIObject;
};
template <>
struct BaseOf<ID3D11Resource> {
    using type = IUnknown;
};
template <>
struct BaseOf<ID3D11Texture2D> {
    using type = ID3D11Resource;
};
template <>
struct BaseOf<ID3D11Device> {
    using type = IUnknown;
};
template <>
struct BaseOf<ID3D11DeviceContext> {
    using type = IUnknown;
};

// The pointer of the wanted interface along one inheritance chain, or null.
template <class Interface>
void* find_interface(Interface* object, InterfaceId riid) {
    // Example: for IDXGIOutput1 asked for DXGIObject, the walk checks Output1, then Output, then
    // Object. It returns the pointer converted to that base.
    if (riid == Interface::iid) return object;
    if constexpr (std::is_same_v<Interface, IUnknown>) {
        return nullptr;
    } else {
        return find_interface(static_cast<typename BaseOf<Interface>::type*>(object), riid);
    }
}

// Reference counting and QueryInterface for the layer's objects; the first interface also
// answers for IUnknown, as COM requires one identity.
template <class First, class... Others>
class ComObject : public First, public Others... {
  public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT QueryInterface(InterfaceId riid, void** object) override {
        if (!object) return E_POINTER;
        *object = offers(riid) ? lookup(riid) : nullptr;
        if (!*object) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++count_; }
    ULONG Release() override {
        const ULONG left = --count_;
        // The object deletes itself through the virtual destructor when the last reference goes.
        if (left == 0) delete this;
        return left;
    }

  protected:
    virtual ~ComObject() = default;
    // A subclass may refuse an interface it inherits; a refused id yields E_NOINTERFACE.
    virtual bool offers(InterfaceId) const { return true; }

  private:
    void* lookup(InterfaceId riid) {
        // Casting through First always gives the same IUnknown address, though each base interface
        // carries its own IUnknown subobject.
        if (riid == InterfaceId::Unknown) return static_cast<IUnknown*>(static_cast<First*>(this));
        void* found = find_interface(static_cast<First*>(this), riid);
        ((found = found ? found : find_interface(static_cast<Others*>(this), riid)), ...);
        return found;
    }

    // The count starts at one for the creator's reference, which ComRef::adopt can take over.
    std::atomic<ULONG> count_{1};
};

}  // namespace lintova::dxgi
