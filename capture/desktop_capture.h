#pragma once

// Desktop-duplication capture of the primary display: the capture thread opens one capturer,
// asks it for frames until the stream stops, and releases it. Everything runs on that thread.

#include <cstddef>
#include <cstdint>
#include <expected>

#include "platform/dxgi/dxgi.h"

namespace lintova::capture {

enum class CaptureErrorKind {
    NotFound,
    PermissionDenied,
    ConnectionRefused,
    ConnectionReset,
    ConnectionAborted,
    InvalidData,
    TimedOut,
    Interrupted,
    WouldBlock,
    Other,
};

// The chosen display; dropping it releases the output, then the adapter.
struct CaptureDisplay {
    CaptureDisplay(dxgi::DXGI_OUTPUT_DESC description, dxgi::ComRef<dxgi::IDXGIOutput1> output,
                   dxgi::ComRef<dxgi::IDXGIAdapter1> adapter);
    CaptureDisplay(CaptureDisplay&&) = default;
    CaptureDisplay& operator=(CaptureDisplay&&) = delete;
    ~CaptureDisplay();

    dxgi::DXGI_OUTPUT_DESC description;
    dxgi::ComRef<dxgi::IDXGIOutput1> output;
    dxgi::ComRef<dxgi::IDXGIAdapter1> adapter;
};

// An open duplication; dropping it releases its graphics objects as release_duplication does.
struct DuplicationCapturer {
    DuplicationCapturer(dxgi::ComRef<dxgi::ID3D11Device> device,
                        dxgi::ComRef<dxgi::ID3D11DeviceContext> context,
                        dxgi::ComRef<dxgi::IDXGIOutputDuplication> duplication, std::int64_t height,
                        bool system_memory);
    DuplicationCapturer(DuplicationCapturer&&) = default;
    DuplicationCapturer& operator=(DuplicationCapturer&&) = delete;
    ~DuplicationCapturer();

    dxgi::ComRef<dxgi::ID3D11Device> device;
    dxgi::ComRef<dxgi::ID3D11DeviceContext> context;
    dxgi::ComRef<dxgi::IDXGIOutputDuplication> duplication;
    dxgi::ComRef<dxgi::IDXGISurface> surface;  // staging copy, only outside system memory
    const std::uint8_t* frame_data = nullptr;
    std::size_t frame_length = 0;
    std::int64_t height = 0;
    bool system_memory = false;
};

struct DesktopCapturer {
    std::int64_t width;
    std::int64_t height;
    DuplicationCapturer capturer;
};

// Rows of length / height bytes, four bytes per pixel (blue, green, red, alpha). Valid until
// the next next_frame call or the release of the capturer.
struct CaptureFrame {
    const std::uint8_t* data;
    std::size_t length;
};

std::expected<void, CaptureErrorKind> hresult_to_io_error(dxgi::HRESULT result);

std::expected<CaptureDisplay, CaptureErrorKind> primary_display();
// The display is released whether opening succeeds or not.
std::expected<DesktopCapturer, CaptureErrorKind> open_capturer(CaptureDisplay display);
// WouldBlock: no new image. Not to be called after release_duplication.
std::expected<CaptureFrame, CaptureErrorKind> next_frame(DesktopCapturer& capturer);
void release_duplication(DesktopCapturer& capturer);

}  // namespace lintova::capture
