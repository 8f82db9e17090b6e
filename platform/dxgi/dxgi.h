/*
 * Declares the interfaces as abstract structs with protected non-virtual destructors, so objects
 * end only through Release. Each interface carries a static iid that the templated QueryInterface
 * and find_interface read. Result codes are 32-bit values whose sign decides success, and records
 * carry zeroed defaults. ComRef owns one reference, and adopt, share and put mark how that
 * reference arrives.
 */
#pragma once

// Our DXGI 1.2 / Direct3D 11 shaped layer: the interfaces, records and result codes that the
// desktop-duplication capture uses, with the Windows names, served by the X server's screen or,
// in tests, by a scripted machine (platform/dxgi/scripted_backend.h).

#include <cstdint>
#include <utility>

namespace lintova::dxgi {

using HRESULT = std::int32_t;
using UINT = std::uint32_t;
using ULONG = std::uint32_t;
using INT = std::int32_t;
using LONG = std::int32_t;
using BOOL = std::int32_t;
using BYTE = std::uint8_t;
using HMONITOR = void*;

// BOOL is a 32-bit integer, so in a condition any nonzero value counts as true, not only TRUE.
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Converting from uint32 lets codes be written in hex. A code with the top bit set becomes a
// negative HRESULT.
constexpr HRESULT to_hresult(std::uint32_t code) { return static_cast<HRESULT>(code); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOINTERFACE = to_hresult(0x80004002);
constexpr HRESULT E_POINTER = to_hresult(0x80004003);
constexpr HRESULT E_FAIL = to_hresult(0x80004005);
constexpr HRESULT E_ACCESSDENIED = to_hresult(0x80070005);
constexpr HRESULT E_OUTOFMEMORY = to_hresult(0x8007000E);
constexpr HRESULT E_INVALIDARG = to_hresult(0x80070057);
constexpr HRESULT DXGI_ERROR_INVALID_CALL = to_hresult(0x887A0001);
constexpr HRESULT DXGI_ERROR_NOT_FOUND = to_hresult(0x887A0002);
constexpr HRESULT DXGI_ERROR_UNSUPPORTED = to_hresult(0x887A0004);
constexpr HRESULT DXGI_ERROR_NOT_CURRENTLY_AVAILABLE = to_hresult(0x887A0022);
constexpr HRESULT DXGI_ERROR_ACCESS_LOST = to_hresult(0x887A0026);
constexpr HRESULT DXGI_ERROR_WAIT_TIMEOUT = to_hresult(0x887A0027);
constexpr HRESULT DXGI_ERROR_SESSION_DISCONNECTED = to_hresult(0x887A0028);

// Every failure code above has its top bit set and is therefore negative. So FAILED checks only
// the sign, and zero or positive values count as success.
constexpr bool FAILED(HRESULT result) { return result < 0; }
constexpr bool SUCCEEDED(HRESULT result) { return result >= 0; }

constexpr UINT D3D11_SDK_VERSION = 7;
constexpr UINT D3D11_CPU_ACCESS_READ = 0x20000;
constexpr UINT DXGI_MAP_READ = 1;
constexpr UINT DXGI_RESOURCE_PRIORITY_MAXIMUM = 0xC8000000;

enum D3D_DRIVER_TYPE : INT { D3D_DRIVER_TYPE_UNKNOWN = 0, D3D_DRIVER_TYPE_HARDWARE = 1 };
enum D3D_FEATURE_LEVEL : INT { D3D_FEATURE_LEVEL_11_0 = 0xb000 };
enum D3D11_USAGE : INT {
    D3D11_USAGE_DEFAULT = 0,
    D3D11_USAGE_IMMUTABLE = 1,
    D3D11_USAGE_DYNAMIC = 2,
    D3D11_USAGE_STAGING = 3
};
enum DXGI_FORMAT : INT { DXGI_FORMAT_UNKNOWN = 0, DXGI_FORMAT_B8G8R8A8_UNORM = 87 };
enum DXGI_MODE_ROTATION : INT {
    DXGI_MODE_ROTATION_UNSPECIFIED = 0,
    DXGI_MODE_ROTATION_IDENTITY = 1,
    DXGI_MODE_ROTATION_ROTATE90 = 2,
    DXGI_MODE_ROTATION_ROTATE180 = 3,
    DXGI_MODE_ROTATION_ROTATE270 = 4
};

// The scripted backend takes width as right - left and height as bottom - top: {0, 0, 1920, 1080}
// gives 1920 by 1080.
struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};

struct DXGI_OUTPUT_DESC {
    // This is a fixed array of 32 wide characters, so a writer must keep a terminator inside it.
    wchar_t DeviceName[32] = {};
    RECT DesktopCoordinates;
    BOOL AttachedToDesktop = FALSE;
    DXGI_MODE_ROTATION Rotation = DXGI_MODE_ROTATION_UNSPECIFIED;
    HMONITOR Monitor = nullptr;
};

struct DXGI_RATIONAL {
    UINT Numerator = 0;
    UINT Denominator = 0;
};

struct DXGI_MODE_DESC {
    UINT Width = 0;
    UINT Height = 0;
    DXGI_RATIONAL RefreshRate;
    DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
};

struct DXGI_OUTDUPL_DESC {
    DXGI_MODE_DESC ModeDesc;
    DXGI_MODE_ROTATION Rotation = DXGI_MODE_ROTATION_UNSPECIFIED;
    BOOL DesktopImageInSystemMemory = FALSE;
};

struct DXGI_OUTDUPL_FRAME_INFO {
    std::int64_t LastPresentTime = 0;
    std::int64_t LastMouseUpdateTime = 0;
    UINT AccumulatedFrames = 0;
};

struct DXGI_MAPPED_RECT {
    // Pitch is the byte distance between the starts of rows. It can exceed width times four when
    // an output sets its own pitch.
    INT Pitch = 0;
    BYTE* pBits = nullptr;
};

struct DXGI_SAMPLE_DESC {
    UINT Count = 1;
    UINT Quality = 0;
};

// The scripted device rejects a staging description unless CPUAccessFlags is nonzero and BindFlags
// is zero.
struct D3D11_TEXTURE2D_DESC {
    UINT Width = 0;
    UINT Height = 0;
    UINT MipLevels = 1;
    UINT ArraySize = 1;
    DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D11_USAGE Usage = D3D11_USAGE_DEFAULT;
    UINT BindFlags = 0;
    UINT CPUAccessFlags = 0;
    UINT MiscFlags = 0;
};

// It is declared only, so it can be passed by pointer but never built or inspected.
struct D3D11_SUBRESOURCE_DATA;

// Stands in for the GUIDs that QueryInterface takes on Windows.
enum class InterfaceId {
    Unknown,
    DXGIObject,
    DXGIFactory1,
    DXGIAdapter,
    DXGIAdapter1,
    DXGIOutput,
    DXGIOutput1,
    DXGIOutputDuplication,
    DXGIResource,
    DXGISurface,
    D3D11Device,
    D3D11DeviceContext,
    D3D11Resource,
    D3D11Texture2D,
};

// Root of every interface. The protected destructor stops holders from deleting through an
// interface pointer, so they must call Release.
struct IUnknown {
    static constexpr InterfaceId iid = InterfaceId::Unknown;
    virtual HRESULT QueryInterface(InterfaceId riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    template <class Interface>
    HRESULT QueryInterface(Interface** object) {
        // The id comes from the pointer's static type, so passing an IDXGIOutput1** asks for
        // DXGIOutput1. The raw overload writes a pointer already converted to that interface.
        return QueryInterface(Interface::iid, reinterpret_cast<void**>(object));
    }

  protected:
    ~IUnknown() = default;
};

struct IDXGIObject : IUnknown {
    static constexpr InterfaceId iid = InterfaceId::DXGIObject;

  protected:
    ~IDXGIObject() = default;
};

struct IDXGIOutput : IDXGIObject {
    static constexpr InterfaceId iid = InterfaceId::DXGIOutput;
    virtual HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) = 0;

  protected:
    ~IDXGIOutput() = default;
};

struct IDXGIAdapter : IDXGIObject {
    static constexpr InterfaceId iid = InterfaceId::DXGIAdapter;
    // Indices count from zero. In the scripted backend, asking past the last output returns
    // DXGI_ERROR_NOT_FOUND, which ends enumeration.
    virtual HRESULT EnumOutputs(UINT output, IDXGIOutput** result) = 0;

  protected:
    ~IDXGIAdapter() = default;
};

struct IDXGIAdapter1 : IDXGIAdapter {
    static constexpr InterfaceId iid = InterfaceId::DXGIAdapter1;

  protected:
    ~IDXGIAdapter1() = default;
};

struct IDXGIFactory1 : IDXGIObject {
    static constexpr InterfaceId iid = InterfaceId::DXGIFactory1;
    virtual HRESULT EnumAdapters1(UINT adapter, IDXGIAdapter1** result) = 0;

  protected:
    ~IDXGIFactory1() = default;
};

struct IDXGIResource : IDXGIObject {
    static constexpr InterfaceId iid = InterfaceId::DXGIResource;

  protected:
    ~IDXGIResource() = default;
};

struct IDXGISurface : IDXGIObject {
    static constexpr InterfaceId iid = InterfaceId::DXGISurface;
    // The scripted texture accepts only DXGI_MAP_READ, only on a CPU-readable texture, and refuses
    // a second Map before Unmap.
    virtual HRESULT Map(DXGI_MAPPED_RECT* locked, UINT map_flags) = 0;
    virtual HRESULT Unmap() = 0;

  protected:
    ~IDXGISurface() = default;
};

struct ID3D11Resource : IUnknown {
    static constexpr InterfaceId iid = InterfaceId::D3D11Resource;
    virtual void SetEvictionPriority(UINT priority) = 0;

  protected:
    ~ID3D11Resource() = default;
};

struct ID3D11Texture2D : ID3D11Resource {
    static constexpr InterfaceId iid = InterfaceId::D3D11Texture2D;
    virtual void GetDesc(D3D11_TEXTURE2D_DESC* desc) = 0;

  protected:
    ~ID3D11Texture2D() = default;
};

struct ID3D11DeviceContext : IUnknown {
    static constexpr InterfaceId iid = InterfaceId::D3D11DeviceContext;
    virtual void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) = 0;

  protected:
    ~ID3D11DeviceContext() = default;
};

struct ID3D11Device : IUnknown {
    static constexpr InterfaceId iid = InterfaceId::D3D11Device;
    virtual HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc,
                                    const D3D11_SUBRESOURCE_DATA* initial_data,
                                    ID3D11Texture2D** texture) = 0;

  protected:
    ~ID3D11Device() = default;
};

struct IDXGIOutputDuplication : IDXGIObject {
    static constexpr InterfaceId iid = InterfaceId::DXGIOutputDuplication;
    virtual void GetDesc(DXGI_OUTDUPL_DESC* desc) = 0;
    // The scripted duplication refuses a new acquire while a frame is held, until ReleaseFrame.
    // The resource it hands out carries a reference the caller must release.
    virtual HRESULT AcquireNextFrame(UINT timeout_ms, DXGI_OUTDUPL_FRAME_INFO* frame_info,
                                     IDXGIResource** desktop_resource) = 0;
    virtual HRESULT MapDesktopSurface(DXGI_MAPPED_RECT* locked) = 0;
    virtual HRESULT UnMapDesktopSurface() = 0;
    virtual HRESULT ReleaseFrame() = 0;

  protected:
    ~IDXGIOutputDuplication() = default;
};

struct IDXGIOutput1 : IDXGIOutput {
    static constexpr InterfaceId iid = InterfaceId::DXGIOutput1;
    virtual HRESULT DuplicateOutput(IUnknown* device, IDXGIOutputDuplication** duplication) = 0;

  protected:
    ~IDXGIOutput1() = default;
};

HRESULT CreateDXGIFactory1(IDXGIFactory1** factory);

HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driver_type, void* software,
                          UINT flags, const D3D_FEATURE_LEVEL* feature_levels, UINT level_count,
                          UINT sdk_version, ID3D11Device** device, D3D_FEATURE_LEVEL* feature_level,
                          ID3D11DeviceContext** immediate_context);

// Holds one reference to a COM-style object and releases it when reset or destroyed.
template <class Interface>
class ComRef {
  public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    // Moving leaves the source empty, so only one ComRef ever releases a given reference.
    ComRef(ComRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    // The self-move check matters: without it, reset would release the object before taking it
    // back.
    ComRef& operator=(ComRef&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    ~ComRef() { reset(); }

    // Takes over the reference that a new object starts with.
    static ComRef adopt(Interface* object) {
        ComRef ref;
        ref.object_ = object;
        return ref;
    }

    // Adds a reference of its own to an object that somebody else holds.
    static ComRef share(Interface* object) {
        ComRef ref;
        if (object) object->AddRef();
        ref.object_ = object;
        return ref;
    }

    Interface* get() const { return object_; }
    Interface* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // The out-parameter of a call that hands over a new reference; drops the one held.
    Interface** put() {
        // Resetting first keeps an old object from leaking when the call overwrites the slot. So
        // put() on a held ref releases it even if the call then fails.
        reset();
        return &object_;
    }

    void reset() {
        // Exchanging before Release means a second reset finds null and never releases twice.
        if (Interface* object = std::exchange(object_, nullptr)) object->Release();
    }

  private:
    Interface* object_ = nullptr;
};

}  // namespace lintova::dxgi
