/*
 * Opens a desktop duplication on the chosen display's adapter and turns each acquired frame into a
 * CPU-readable pointer and length. open_capturer sizes the desktop, and open_duplication creates
 * the device and duplication and then does one throwaway load_frame. After that, each next_frame
 * undoes the last mapping, releases the last frame and calls load_frame again. load_frame maps the
 * image in place when DXGI keeps it in system memory, and otherwise goes through copy_to_staging.
 * release_graphics does the teardown for both release_duplication and the destructor.
 */
#include <utility>

#include "capture/desktop_capture.h"

namespace lintova::capture {

using namespace dxgi;

namespace {

using Loaded = std::expected<void, CaptureErrorKind>;

// Leaves every graphics reference empty and frame_data null; a second run finds no surface to
// unmap.
void release_graphics(DuplicationCapturer& capturer) {
    if (capturer.surface) {
        capturer.surface->Unmap();
        capturer.surface.reset();
    }
    capturer.frame_data = nullptr;
    capturer.duplication.reset();
    capturer.device.reset();
    capturer.context.reset();
}

// The image lives in video memory: copy it into a new CPU-readable staging texture and map that.
Loaded copy_to_staging(DuplicationCapturer& capturer, ComRef<IDXGIResource>& desktop_resource,
                       DXGI_MAPPED_RECT& mapped) {
    // Any surface from an earlier frame is dropped before a new staging texture is made.
    capturer.surface.reset();
    ComRef<ID3D11Texture2D> desktop_texture;
    if (auto queried = hresult_to_io_error(desktop_resource->QueryInterface(desktop_texture.put()));
        !queried) {
        return queried;
    }
    D3D11_TEXTURE2D_DESC description;
    desktop_texture->GetDesc(&description);
    // Same size and format as the desktop texture, but with staging usage, CPU read access and no
    // bind or misc flags, so the copy can be mapped on the CPU.
    description.Usage = D3D11_USAGE_STAGING;
    description.BindFlags = 0;
    description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    description.MiscFlags = 0;
    ComRef<ID3D11Texture2D> staging;
    if (auto created = hresult_to_io_error(
            capturer.device->CreateTexture2D(&description, nullptr, staging.put()));
        !created) {
        desktop_resource.reset();
        desktop_texture.reset();
        return created;
    }
    staging->SetEvictionPriority(DXGI_RESOURCE_PRIORITY_MAXIMUM);
    ComRef<IDXGISurface> surface;
    // The query result is kept and checked only after the copy and the releases below, so the
    // desktop resource and texture are let go on both paths.
    const HRESULT queried = staging->QueryInterface(surface.put());
    capturer.context->CopyResource(staging.get(), desktop_texture.get());
    desktop_resource.reset();
    desktop_texture.reset();
    // Only the local reference goes; the texture is still reached through surface.
    staging.reset();
    if (auto found = hresult_to_io_error(queried); !found) return found;
    capturer.surface = std::move(surface);
    // A surface that fails to map stays held; the next next_frame releases it.
    return hresult_to_io_error(capturer.surface->Map(&mapped, DXGI_MAP_READ));
}

Loaded load_frame(DuplicationCapturer& capturer, UINT timeout_ms) {
    // Cleared first, so any failure below leaves no pointer into a released image.
    capturer.frame_data = nullptr;
    DXGI_OUTDUPL_FRAME_INFO frame_info;
    ComRef<IDXGIResource> desktop_resource;
    // Both callers pass 0, so the call returns at once; with no new image it gives
    // DXGI_ERROR_WAIT_TIMEOUT, which maps to TimedOut.
    if (auto acquired = hresult_to_io_error(capturer.duplication->AcquireNextFrame(
            timeout_ms, &frame_info, desktop_resource.put()));
        !acquired) {
        return acquired;
    }
    DXGI_MAPPED_RECT mapped;
    if (capturer.system_memory) {
        // The image is already CPU-readable, so it is mapped in place with no staging copy.
        const HRESULT result = capturer.duplication->MapDesktopSurface(&mapped);
        desktop_resource.reset();
        if (auto direct = hresult_to_io_error(result); !direct) return direct;
    } else if (auto copied = copy_to_staging(capturer, desktop_resource, mapped); !copied) {
        return copied;
    }
    capturer.frame_data = mapped.pBits;
    // Pitch is the row length in bytes and can exceed width times four; a pitch of 7680 with a
    // height of 1080 gives 8294400.
    capturer.frame_length =
        static_cast<std::size_t>(static_cast<std::int64_t>(mapped.Pitch) * capturer.height);
    return {};
}

std::expected<DuplicationCapturer, CaptureErrorKind> open_duplication(const CaptureDisplay& display,
                                                                      std::int64_t height) {
    ComRef<ID3D11Device> device;
    ComRef<ID3D11DeviceContext> context;
    // With an explicit adapter the driver type must be D3D_DRIVER_TYPE_UNKNOWN; this ties the
    // device to the display's adapter so that it can duplicate that adapter's output.
    const HRESULT created =
        D3D11CreateDevice(display.adapter.get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0,
                          D3D11_SDK_VERSION, device.put(), nullptr, context.put());
    // Any device failure is reported as Other, whatever its HRESULT.
    if (!hresult_to_io_error(created)) return std::unexpected(CaptureErrorKind::Other);
    ComRef<IDXGIOutputDuplication> duplication;
    if (auto duplicated =
            hresult_to_io_error(display.output->DuplicateOutput(device.get(), duplication.put()));
        !duplicated) {
        device.reset();
        context.reset();
        return std::unexpected(duplicated.error());
    }
    DXGI_OUTDUPL_DESC description;
    duplication->GetDesc(&description);
    // DesktopImageInSystemMemory decides, for the capturer's whole life, between mapping in place
    // and the staging copy.
    DuplicationCapturer capturer(std::move(device), std::move(context), std::move(duplication),
                                 height, description.DesktopImageInSystemMemory == TRUE);
    // Whatever DXGI had ready at opening is dropped: the first frame handed out is the next one.
    (void)load_frame(capturer, 0);
    return capturer;
}

}  // namespace

DuplicationCapturer::DuplicationCapturer(ComRef<ID3D11Device> device,
                                         ComRef<ID3D11DeviceContext> context,
                                         ComRef<IDXGIOutputDuplication> duplication,
                                         std::int64_t height, bool system_memory)
    : device(std::move(device)),
      context(std::move(context)),
      duplication(std::move(duplication)),
      height(height),
      system_memory(system_memory) {}

DuplicationCapturer::~DuplicationCapturer() { release_graphics(*this); }

std::expected<DesktopCapturer, CaptureErrorKind> open_capturer(CaptureDisplay display) {
    // Widened before subtracting, so extreme coordinates cannot overflow.
    const RECT& area = display.description.DesktopCoordinates;
    // For example, a left of -1920 and a right of 0 give a width of 1920.
    const std::int64_t width = std::int64_t{area.right} - area.left;
    const std::int64_t height = std::int64_t{area.bottom} - area.top;
    auto capturer = open_duplication(display, height);
    // The references are dropped only after open_duplication, which needs both the adapter and the
    // output.
    display.output.reset();
    display.adapter.reset();
    if (!capturer) return std::unexpected(capturer.error());
    return DesktopCapturer{width, height, std::move(*capturer)};
}

std::expected<CaptureFrame, CaptureErrorKind> next_frame(DesktopCapturer& desktop) {
    DuplicationCapturer& capturer = desktop.capturer;
    // The previous frame's mapping is undone first, in the same mode it was made.
    if (capturer.system_memory) {
        capturer.duplication->UnMapDesktopSurface();
    } else if (capturer.surface) {
        capturer.surface->Unmap();
        capturer.surface.reset();
    }
    // Its result is not checked, so it runs whether or not the previous load acquired a frame.
    capturer.duplication->ReleaseFrame();
    if (auto loaded = load_frame(capturer, 0); !loaded) {
        // A zero-timeout acquire that times out becomes WouldBlock; every other error passes
        // through unchanged.
        if (loaded.error() == CaptureErrorKind::TimedOut) {
            return std::unexpected(CaptureErrorKind::WouldBlock);
        }
        return std::unexpected(loaded.error());
    }
    return CaptureFrame{capturer.frame_data, capturer.frame_length};
}

void release_duplication(DesktopCapturer& desktop) { release_graphics(desktop.capturer); }

}  // namespace lintova::capture
