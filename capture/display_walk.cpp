/*
 * Picks the display to capture by walking DXGI adapters and their outputs through a DisplayWalk
 * cursor. primary_display creates a factory, loads adapter 0 into the walk and asks next_display
 * for its first output. If adapter 0 exists but gives no usable output, the walk is reloaded with
 * adapter 1. Only output 0 of each adapter is ever tried, and any failure ends in NotFound.
 */
#include <optional>
#include <utility>

#include "capture/desktop_capture.h"

namespace lintova::capture {

using namespace dxgi;

namespace {

// Cursor over one adapter's outputs; a null adapter means the walk has ended.
struct DisplayWalk {
    ComRef<IDXGIAdapter1> adapter;
    UINT output_index = 0;
};

enum class WalkEnd { NoAdapter, AdapterFinished };

std::expected<CaptureDisplay, WalkEnd> next_display(DisplayWalk& walk) {
    if (!walk.adapter) return std::unexpected(WalkEnd::NoAdapter);
    ComRef<IDXGIOutput> output;
    // The HRESULT is not read: a null output afterwards is what ends this adapter.
    walk.adapter->EnumOutputs(walk.output_index, output.put());
    if (!output) {
        walk.adapter.reset();
        return std::unexpected(WalkEnd::AdapterFinished);
    }
    ++walk.output_index;
    DXGI_OUTPUT_DESC description;
    output->GetDesc(&description);
    ComRef<IDXGIOutput1> output1;
    // Capture needs IDXGIOutput1, so an output without it ends the whole adapter rather than
    // moving to the next index.
    output->QueryInterface(output1.put());
    output.reset();
    if (!output1) {
        walk.adapter.reset();
        return std::unexpected(WalkEnd::AdapterFinished);
    }
    return CaptureDisplay(description, std::move(output1),
                          ComRef<IDXGIAdapter1>::share(walk.adapter.get()));
}

}  // namespace

CaptureDisplay::CaptureDisplay(DXGI_OUTPUT_DESC description, ComRef<IDXGIOutput1> output,
                               ComRef<IDXGIAdapter1> adapter)
    : description(description), output(std::move(output)), adapter(std::move(adapter)) {}

CaptureDisplay::~CaptureDisplay() {
    output.reset();
    adapter.reset();
}

std::expected<CaptureDisplay, CaptureErrorKind> primary_display() {
    ComRef<IDXGIFactory1> factory;
    if (auto created = hresult_to_io_error(CreateDXGIFactory1(factory.put())); !created) {
        return std::unexpected(created.error());
    }
    DisplayWalk walk;
    factory->EnumAdapters1(0, walk.adapter.put());
    auto first = next_display(walk);
    if (first) return std::move(*first);
    // Only a first adapter without a usable first output sends the walk on to adapter 1.
    if (first.error() == WalkEnd::NoAdapter) return std::unexpected(CaptureErrorKind::NotFound);
    // The index is reset so adapter 1 is searched from its first output; a missing adapter 1 gives
    // NoAdapter, which also ends in NotFound.
    factory->EnumAdapters1(1, walk.adapter.put());
    walk.output_index = 0;
    auto second = next_display(walk);
    if (second) return std::move(*second);
    return std::unexpected(CaptureErrorKind::NotFound);
}

}  // namespace lintova::capture
