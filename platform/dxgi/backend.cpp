/*
 * Keeps the process-wide Backend in a static slot guarded by a mutex, and routes the layer's entry
 * points through it. The slot is filled lazily with the X screen backend on first use, unless
 * install_backend put one there first. install_backend swaps in a replacement and returns the old
 * one so the caller can restore it. D3D11CreateDevice bypasses the backend and reaches its machine
 * through the adapter, which must also be a DeviceSource.
 */
#include "platform/dxgi/backend.h"

#include <mutex>

namespace lintova::dxgi {
namespace {

struct InstalledBackend {
    std::mutex mutex;
    std::shared_ptr<Backend> backend;
};

InstalledBackend& installed() {
    static InstalledBackend slot;
    return slot;
}

std::shared_ptr<Backend> current_backend() {
    auto& slot = installed();
    std::lock_guard lock(slot.mutex);
    if (!slot.backend) slot.backend = make_x_screen_backend();
    // Returning a shared_ptr copy keeps this backend alive for the whole call, even if
    // install_backend replaces it meanwhile.
    return slot.backend;
}

}  // namespace

std::shared_ptr<Backend> install_backend(std::shared_ptr<Backend> backend) {
    auto& slot = installed();
    std::lock_guard lock(slot.mutex);
    return std::exchange(slot.backend, std::move(backend));
}

HRESULT CreateDXGIFactory1(IDXGIFactory1** factory) {
    if (!factory) return E_POINTER;
    *factory = nullptr;
    return current_backend()->create_factory(factory);
}

HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driver_type, void* software, UINT,
                          const D3D_FEATURE_LEVEL*, UINT, UINT sdk_version, ID3D11Device** device,
                          D3D_FEATURE_LEVEL* feature_level,
                          ID3D11DeviceContext** immediate_context) {
    // Like the real runtime: an explicit adapter goes with the unknown driver type only.
    if (!adapter || driver_type != D3D_DRIVER_TYPE_UNKNOWN || software ||
        sdk_version != D3D11_SDK_VERSION || !device || !immediate_context) {
        return E_INVALIDARG;
    }
    *device = nullptr;
    *immediate_context = nullptr;
    // Adapters from outside this layer are not DeviceSources, so the cast fails and they get
    // E_INVALIDARG.
    auto* source = dynamic_cast<DeviceSource*>(adapter);
    if (!source) return E_INVALIDARG;
    const HRESULT result = source->create_device(device, immediate_context);
    if (SUCCEEDED(result) && feature_level) *feature_level = D3D_FEATURE_LEVEL_11_0;
    return result;
}

}  // namespace lintova::dxgi
