/*
 * Serves DXGI and D3D11 calls from the X display that DISPLAY names. Each EnumAdapters1(0) opens a
 * new X connection, which the adapter shares with its single output and with the device it
 * creates. DuplicateOutput accepts only a device built on that same connection and hands the work
 * to duplicate_screen. Textures cannot be created here, so capture relies on the duplication's
 * system-memory image.
 */
#include <algorithm>
#include <string_view>

#include "platform/dxgi/backend.h"
#include "platform/dxgi/com_object.h"
#include "platform/dxgi/x_screen/x_duplication.h"
#include "platform/dxgi/x_screen/x_handles.h"

namespace lintova::dxgi {
namespace x_screen {
namespace {

// Only the desktop image is ever read: no texture of its own exists on this machine.
class XContext final : public ComObject<ID3D11DeviceContext> {
  public:
    // Does nothing, since no texture made here can ever be a source or destination.
    void CopyResource(ID3D11Resource*, ID3D11Resource*) override {}
};

class XDevice final : public ComObject<ID3D11Device> {
  public:
    explicit XDevice(Connection connection) : connection_(std::move(connection)) {}

    // Always refused, which keeps callers on the MapDesktopSurface path.
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC*, const D3D11_SUBRESOURCE_DATA*,
                            ID3D11Texture2D** texture) override {
        if (texture) *texture = nullptr;
        return DXGI_ERROR_UNSUPPORTED;
    }

    // Compared by DuplicateOutput, which pairs a device with the output of the same connection.
    const Connection& connection() const { return connection_; }

  private:
    Connection connection_;
};

class XOutput final : public ComObject<IDXGIOutput1> {
  public:
    explicit XOutput(Connection connection) : connection_(std::move(connection)) {}

    HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) override {
        if (!desc) return E_INVALIDARG;
        *desc = {};
        const std::string_view name = DisplayString(connection_.get());
        // At most size minus one characters are copied; the last element stays zero from the reset
        // above, so a long display name is cut, not left unterminated.
        std::copy_n(name.begin(), std::min(name.size(), std::size(desc->DeviceName) - 1),
                    desc->DeviceName);
        const int screen = DefaultScreen(connection_.get());
        desc->DesktopCoordinates = {0, 0, DisplayWidth(connection_.get(), screen),
                                    DisplayHeight(connection_.get(), screen)};
        desc->AttachedToDesktop = TRUE;
        desc->Rotation = DXGI_MODE_ROTATION_IDENTITY;
        return S_OK;
    }

    HRESULT DuplicateOutput(IUnknown* device, IDXGIOutputDuplication** duplication) override {
        if (!duplication) return E_INVALIDARG;
        *duplication = nullptr;
        // shared_ptr comparison is by pointer, so a device from another adapter object is rejected
        // even on the same display, because each EnumAdapters1 opens its own connection.
        auto* x_device = dynamic_cast<XDevice*>(device);
        if (!x_device || x_device->connection() != connection_) return E_INVALIDARG;
        return duplicate_screen(connection_, duplication);
    }

  private:
    Connection connection_;
};

class XAdapter final : public ComObject<IDXGIAdapter1>, public DeviceSource {
  public:
    explicit XAdapter(Connection connection) : connection_(std::move(connection)) {}

    // The default screen is the one output.
    HRESULT EnumOutputs(UINT output, IDXGIOutput** result) override {
        if (!result) return E_INVALIDARG;
        *result = output == 0 ? new XOutput(connection_) : nullptr;
        return *result ? S_OK : DXGI_ERROR_NOT_FOUND;
    }

    HRESULT create_device(ID3D11Device** device, ID3D11DeviceContext** context) override {
        *device = new XDevice(connection_);
        *context = new XContext;
        return S_OK;
    }

  private:
    Connection connection_;
};

// The display that DISPLAY names is adapter 0; without one there is no adapter at all.
class XFactory final : public ComObject<IDXGIFactory1> {
  public:
    // Each call opens a fresh connection; an unset or unreachable DISPLAY yields
    // DXGI_ERROR_NOT_FOUND, as for an index past the end.
    HRESULT EnumAdapters1(UINT adapter, IDXGIAdapter1** result) override {
        if (!result) return E_INVALIDARG;
        *result = nullptr;
        if (adapter != 0) return DXGI_ERROR_NOT_FOUND;
        Connection connection = open_connection();
        if (!connection) return DXGI_ERROR_NOT_FOUND;
        *result = new XAdapter(std::move(connection));
        return S_OK;
    }
};

class XScreenBackend final : public Backend {
  public:
    HRESULT create_factory(IDXGIFactory1** factory) override {
        *factory = new XFactory;
        return S_OK;
    }
};

}  // namespace
}  // namespace x_screen

std::unique_ptr<Backend> make_x_screen_backend() {
    return std::make_unique<x_screen::XScreenBackend>();
}

}  // namespace lintova::dxgi
