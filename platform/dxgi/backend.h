#pragma once

#include <memory>

#include "platform/dxgi/dxgi.h"

namespace lintova::dxgi {

// The machine behind CreateDXGIFactory1: the X server's screen unless a test installed another.
class Backend {
  public:
    virtual ~Backend() = default;
    virtual HRESULT create_factory(IDXGIFactory1** factory) = 0;
};

// Adapters of every backend are device sources, so D3D11CreateDevice can reach their machine.
class DeviceSource {
  public:
    virtual HRESULT create_device(ID3D11Device** device, ID3D11DeviceContext** context) = 0;

  protected:
    ~DeviceSource() = default;
};

// Returns the backend that was installed before, or null.
std::shared_ptr<Backend> install_backend(std::shared_ptr<Backend> backend);

std::unique_ptr<Backend> make_x_screen_backend();

}  // namespace lintova::dxgi
