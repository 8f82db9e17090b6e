#pragma once

// A scripted machine for tests: while a ScriptedMachine lives, CreateDXGIFactory1 and
// D3D11CreateDevice serve its adapters, outputs and frames instead of the X server's screen.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dxgi/dxgi.h"

namespace lintova::dxgi {
class Backend;
}

namespace lintova::dxgi::scripted {

// The calls whose HRESULT a test can choose.
enum class Call {
    CreateDXGIFactory1,
    D3D11CreateDevice,
    DuplicateOutput,
    AcquireNextFrame,
    MapDesktopSurface,
    CreateTexture2D,
    SurfaceMap,
};

struct OutputDescription {
    RECT desktop_coordinates{0, 0, 64, 32};
    bool offers_output1 = true;
    // Bytes per row of the mapped image; 0 means four bytes per pixel.
    INT pitch = 0;
    // True: MapDesktopSurface path; false: the image lives in a texture and needs a staging copy.
    bool system_memory = true;
};

struct AdapterDescription {
    std::vector<OutputDescription> outputs;
};

struct MachineDescription {
    std::vector<AdapterDescription> adapters;
};

// One answer of AcquireNextFrame: a new image, nothing new (DXGI_ERROR_WAIT_TIMEOUT), or the loss
// of access, after which every acquisition fails with DXGI_ERROR_ACCESS_LOST.
struct FrameStep {
    enum class Kind { Image, NoChange, AccessLost };
    Kind kind = Kind::NoChange;
    std::vector<std::uint8_t> image;  // pitch x height bytes; shorter images are zero-filled

    static FrameStep with_image(std::vector<std::uint8_t> image) {
        return {Kind::Image, std::move(image)};
    }
    static FrameStep no_change() { return {Kind::NoChange, {}}; }
    static FrameStep access_lost() { return {Kind::AccessLost, {}}; }
};

class MachineState;

class ScriptedMachine {
  public:
    explicit ScriptedMachine(MachineDescription description);
    ~ScriptedMachine();
    ScriptedMachine(const ScriptedMachine&) = delete;
    ScriptedMachine& operator=(const ScriptedMachine&) = delete;

    // Queued per output; an empty queue answers "nothing new".
    void push_frame(std::size_t adapter, std::size_t output, FrameStep step);
    // Steps pushed for the output that no acquisition has taken yet.
    std::size_t queued_frames(std::size_t adapter, std::size_t output) const;
    // The call fails with this HRESULT until succeed() is called for it.
    void fail(Call call, HRESULT result);
    void succeed(Call call);

    // Names of the calls made so far, in order ("AcquireNextFrame", "ReleaseFrame", ...).
    std::vector<std::string> calls() const;
    void clear_calls();
    // Objects of this machine that are still referenced.
    int live_objects() const;

  private:
    std::shared_ptr<MachineState> state_;
    std::shared_ptr<Backend> previous_backend_;
};

}  // namespace lintova::dxgi::scripted
