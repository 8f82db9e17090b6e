#pragma once

#include "platform/dxgi/dxgi.h"
#include "platform/dxgi/x_screen/x_handles.h"

namespace lintova::dxgi::x_screen {

// Duplicates the default screen of the connection: DAMAGE tells whether it changed, MIT-SHM
// (where offered) reads it without a copy through the socket.
HRESULT duplicate_screen(Connection connection, IDXGIOutputDuplication** duplication);

}  // namespace lintova::dxgi::x_screen
