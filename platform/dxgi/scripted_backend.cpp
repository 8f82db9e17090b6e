/*
 * Implements a scripted DXGI machine for tests. A ScriptedMachine builds one MachineState from a
 * MachineDescription, installs a ScriptedBackend over it and restores the previous backend when
 * destroyed. Every object the backend creates shares that state: it logs its calls there, counts
 * itself live while it exists, and asks which calls a test forced to fail. Frames come from
 * per-output queues that tests fill with push_frame and AcquireNextFrame drains. This lets a test
 * script the sequence of images, timeouts and access loss that a capture loop sees.
 */
#include "platform/dxgi/scripted_backend.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "platform/dxgi/backend.h"
#include "platform/dxgi/com_object.h"

namespace lintova::dxgi::scripted {

namespace {

// An explicit positive pitch wins; otherwise rows are packed at four bytes per pixel. Example:
// left 0 and right 1920 give 7680.
INT row_pitch(const OutputDescription& output) {
    const RECT& area = output.desktop_coordinates;
    return output.pitch > 0 ? output.pitch : (area.right - area.left) * 4;
}

// The clamp makes an inverted rectangle, with bottom above top, yield zero rows instead of a huge
// unsigned count.
UINT row_count(const OutputDescription& output) {
    return static_cast<UINT>(
        std::max<LONG>(0, output.desktop_coordinates.bottom - output.desktop_coordinates.top));
}

}  // namespace

// Objects hold it by shared_ptr, so it outlives the ScriptedMachine while any object remains.
// Every mutable member is guarded by mutex_.
class MachineState {
  public:
    explicit MachineState(MachineDescription description) : description_(std::move(description)) {}

    // Logs the call and answers with the failure a test chose for it, or S_OK.
    HRESULT enter(const std::string& name, Call call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(name);
        const auto failure = failures_.find(call);
        // A failure stays in force for every later call of that kind until succeed removes it.
        return failure == failures_.end() ? S_OK : failure->second;
    }
    void log(const std::string& name) {
        std::lock_guard lock(mutex_);
        calls_.push_back(name);
    }

    const MachineDescription& description() const { return description_; }

    void push_frame(std::size_t adapter, std::size_t output, FrameStep step) {
        std::lock_guard lock(mutex_);
        frames_[{adapter, output}].push_back(std::move(step));
    }
    FrameStep pop_frame(std::size_t adapter, std::size_t output) {
        std::lock_guard lock(mutex_);
        auto& queue = frames_[{adapter, output}];
        // An empty queue reads as no change, which AcquireNextFrame turns into
        // DXGI_ERROR_WAIT_TIMEOUT.
        if (queue.empty()) return FrameStep::no_change();
        FrameStep step = std::move(queue.front());
        queue.pop_front();
        return step;
    }
    std::size_t queued_frames(std::size_t adapter, std::size_t output) {
        std::lock_guard lock(mutex_);
        return frames_[{adapter, output}].size();
    }

    void fail(Call call, HRESULT result) {
        std::lock_guard lock(mutex_);
        failures_[call] = result;
    }
    void succeed(Call call) {
        std::lock_guard lock(mutex_);
        failures_.erase(call);
    }
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void clear_calls() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }
    void count_object(int change) {
        std::lock_guard lock(mutex_);
        live_objects_ += change;
    }
    int live_objects() const {
        std::lock_guard lock(mutex_);
        return live_objects_;
    }

  private:
    // The description is const, so references handed out by description() stay valid for the
    // state's life.
    const MachineDescription description_;
    mutable std::mutex mutex_;
    std::map<Call, HRESULT> failures_;
    std::map<std::pair<std::size_t, std::size_t>, std::deque<FrameStep>> frames_;
    std::vector<std::string> calls_;
    int live_objects_ = 0;
};

namespace {

using State = std::shared_ptr<MachineState>;

// Unmapping what is not mapped is a caller error, as on Windows.
HRESULT unmap(bool& mapped) {
    if (!mapped) return DXGI_ERROR_INVALID_CALL;
    mapped = false;
    return S_OK;
}

// Counts the machine's live objects and logs their destruction, so tests see leaks and order.
class Tracked {
  public:
    // Each object is counted on construction and uncounted on destruction. live_objects returns to
    // its starting value only once every created object is gone.
    Tracked(State state, std::string name) : state_(std::move(state)), name_(std::move(name)) {
        state_->count_object(1);
    }
    // Tracked is a base, so this runs after the derived members are destroyed. A duplication whose
    // frame nobody else holds logs "destroy desktop texture" before "destroy duplication".
    ~Tracked() {
        state_->log("destroy " + name_);
        state_->count_object(-1);
    }
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;

  protected:
    const State state_;

  private:
    const std::string name_;
};

class Texture final : public ComObject<ID3D11Texture2D, IDXGISurface, IDXGIResource>,
                      private Tracked {
  public:
    Texture(State state, std::string name, const D3D11_TEXTURE2D_DESC& desc, INT pitch,
            std::vector<std::uint8_t> bytes)
        : Tracked(std::move(state), std::move(name)),
          desc_(desc),
          pitch_(pitch),
          bytes_(std::move(bytes)) {
        // The buffer is sized to pitch times height whatever image was supplied. A short image is
        // zero-padded, a long one is cut, and Map always exposes a full surface.
        bytes_.resize(static_cast<std::size_t>(pitch_) * desc_.Height);
    }

    void GetDesc(D3D11_TEXTURE2D_DESC* desc) override { *desc = desc_; }
    void SetEvictionPriority(UINT priority) override {
        state_->log("SetEvictionPriority(" + std::to_string(priority) + ")");
    }
    HRESULT Map(DXGI_MAPPED_RECT* locked, UINT map_flags) override {
        const HRESULT result = state_->enter("Map", Call::SurfaceMap);
        if (FAILED(result)) return result;
        // The desktop texture from AcquireNextFrame has no CPU access flags. So it cannot be
        // mapped here and must first be copied into a staging texture.
        if (!(desc_.CPUAccessFlags & D3D11_CPU_ACCESS_READ) || map_flags != DXGI_MAP_READ ||
            mapped_) {
            return DXGI_ERROR_INVALID_CALL;
        }
        mapped_ = true;
        *locked = {pitch_, bytes_.data()};
        return S_OK;
    }
    HRESULT Unmap() override {
        state_->log("Unmap");
        return unmap(mapped_);
    }

    INT pitch() const { return pitch_; }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

  private:
    const D3D11_TEXTURE2D_DESC desc_;
    const INT pitch_;
    std::vector<std::uint8_t> bytes_;
    bool mapped_ = false;
};

class Context final : public ComObject<ID3D11DeviceContext>, private Tracked {
  public:
    explicit Context(State state) : Tracked(std::move(state), "context") {}

    void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) override {
        state_->log("CopyResource");
        auto* to = dynamic_cast<Texture*>(destination);
        auto* from = dynamic_cast<Texture*>(source);
        // Copies the whole byte buffer only between two distinct scripted textures; any other
        // pairing is logged and does nothing.
        if (to && from && to != from) to->bytes() = from->bytes();
    }
};

class Device final : public ComObject<ID3D11Device>, private Tracked {
  public:
    // pitch is the first output's row pitch. Every staging texture from this device uses it,
    // whatever width it is asked for.
    Device(State state, INT pitch) : Tracked(std::move(state), "device"), pitch_(pitch) {}

    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA*,
                            ID3D11Texture2D** texture) override {
        const HRESULT result = state_->enter("CreateTexture2D", Call::CreateTexture2D);
        if (FAILED(result)) return result;
        if (!desc || !texture) return E_INVALIDARG;
        // A staging texture must be readable by the CPU and bound to nothing.
        if (desc->Usage == D3D11_USAGE_STAGING &&
            (desc->BindFlags != 0 || desc->CPUAccessFlags == 0)) {
            return E_INVALIDARG;
        }
        *texture = new Texture(state_, "staging texture", *desc, pitch_, {});
        return S_OK;
    }

  private:
    const INT pitch_;
};

class Duplication final : public ComObject<IDXGIOutputDuplication>, private Tracked {
  public:
    Duplication(State state, std::size_t adapter, std::size_t output)
        : Tracked(std::move(state), "duplication"),
          adapter_(adapter),
          output_(output),
          description_(state_->description().adapters[adapter].outputs[output]) {}

    void GetDesc(DXGI_OUTDUPL_DESC* desc) override {
        const RECT& area = description_.desktop_coordinates;
        *desc = {};
        desc->ModeDesc.Width = static_cast<UINT>(area.right - area.left);
        desc->ModeDesc.Height = row_count(description_);
        desc->ModeDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        desc->Rotation = DXGI_MODE_ROTATION_IDENTITY;
        desc->DesktopImageInSystemMemory = description_.system_memory ? TRUE : FALSE;
    }

    HRESULT AcquireNextFrame(UINT, DXGI_OUTDUPL_FRAME_INFO* frame_info,
                             IDXGIResource** desktop_resource) override {
        // The call is logged before any check. A scripted failure is returned only after the
        // access-loss and held-frame checks, so those states take precedence.
        const HRESULT result = state_->enter("AcquireNextFrame", Call::AcquireNextFrame);
        if (!frame_info || !desktop_resource) return E_INVALIDARG;
        *desktop_resource = nullptr;
        if (access_lost_) return DXGI_ERROR_ACCESS_LOST;
        if (frame_) return DXGI_ERROR_INVALID_CALL;
        if (FAILED(result)) return result;
        FrameStep step = state_->pop_frame(adapter_, output_);
        // Access loss sticks: later calls return at the early access_lost_ check without consuming
        // the queue.
        if (step.kind == FrameStep::Kind::AccessLost) access_lost_ = true;
        if (step.kind != FrameStep::Kind::Image) {
            return access_lost_ ? DXGI_ERROR_ACCESS_LOST : DXGI_ERROR_WAIT_TIMEOUT;
        }
        D3D11_TEXTURE2D_DESC desc;
        desc.Width = static_cast<UINT>(description_.desktop_coordinates.right -
                                       description_.desktop_coordinates.left);
        desc.Height = row_count(description_);
        desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        desc.BindFlags = 0x8;  // a render target, as the desktop texture is
        // frame_ keeps the duplication's own reference and AddRef gives the caller a second. The
        // texture therefore lives until both ReleaseFrame and the caller's Release.
        frame_ = ComRef<Texture>::adopt(new Texture(
            state_, "desktop texture", desc, row_pitch(description_), std::move(step.image)));
        *frame_info = {1, 0, 1};
        frame_->AddRef();
        *desktop_resource = frame_.get();
        return S_OK;
    }

    HRESULT MapDesktopSurface(DXGI_MAPPED_RECT* locked) override {
        const HRESULT result = state_->enter("MapDesktopSurface", Call::MapDesktopSurface);
        // Direct mapping works only for outputs described as in system memory; other outputs need
        // a staging copy.
        if (!description_.system_memory) return DXGI_ERROR_UNSUPPORTED;
        if (!frame_ || mapped_) return DXGI_ERROR_INVALID_CALL;
        if (FAILED(result)) return result;
        mapped_ = true;
        *locked = {frame_->pitch(), frame_->bytes().data()};
        return S_OK;
    }
    HRESULT UnMapDesktopSurface() override {
        state_->log("UnMapDesktopSurface");
        return unmap(mapped_);
    }
    HRESULT ReleaseFrame() override {
        state_->log("ReleaseFrame");
        if (!frame_) return DXGI_ERROR_INVALID_CALL;
        frame_.reset();
        // Releasing also drops any desktop mapping, so the next frame starts unmapped.
        mapped_ = false;
        return S_OK;
    }

  private:
    const std::size_t adapter_;
    const std::size_t output_;
    const OutputDescription description_;
    ComRef<Texture> frame_;
    bool mapped_ = false;
    bool access_lost_ = false;
};

class Output final : public ComObject<IDXGIOutput1>, private Tracked {
  public:
    Output(State state, std::size_t adapter, std::size_t output)
        : Tracked(std::move(state), "output"), adapter_(adapter), output_(output) {}

    HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) override {
        state_->log("GetDesc");
        *desc = {};
        // The name is "\\.\DISPLAY" followed by adapter*10 + output + 1; adapter 1, output 2 gives
        // DISPLAY13. The copy stops one short of the array, so the zeroed last element stays a
        // terminator.
        const std::wstring name = L"\\\\.\\DISPLAY" + std::to_wstring(adapter_ * 10 + output_ + 1);
        std::wcsncpy(desc->DeviceName, name.c_str(), std::size(desc->DeviceName) - 1);
        desc->DesktopCoordinates = description().desktop_coordinates;
        desc->AttachedToDesktop = TRUE;
        desc->Rotation = DXGI_MODE_ROTATION_IDENTITY;
        return S_OK;
    }

    HRESULT DuplicateOutput(IUnknown* device, IDXGIOutputDuplication** duplication) override {
        const HRESULT result = state_->enter("DuplicateOutput", Call::DuplicateOutput);
        if (!device || !duplication) return E_INVALIDARG;
        *duplication = nullptr;
        if (FAILED(result)) return result;
        *duplication = new Duplication(state_, adapter_, output_);
        return S_OK;
    }

  protected:
    bool offers(InterfaceId riid) const override {
        // Hides IDXGIOutput1 when the description says so, giving tests an output that answers
        // only as IDXGIOutput.
        return riid != InterfaceId::DXGIOutput1 || description().offers_output1;
    }

  private:
    const OutputDescription& description() const {
        return state_->description().adapters[adapter_].outputs[output_];
    }

    const std::size_t adapter_;
    const std::size_t output_;
};

class Adapter final : public ComObject<IDXGIAdapter1>, public DeviceSource, private Tracked {
  public:
    Adapter(State state, std::size_t adapter)
        : Tracked(std::move(state), "adapter"), adapter_(adapter) {}

    HRESULT EnumOutputs(UINT output, IDXGIOutput** result) override {
        state_->log("EnumOutputs(" + std::to_string(output) + ")");
        *result = nullptr;
        if (output >= state_->description().adapters[adapter_].outputs.size()) {
            return DXGI_ERROR_NOT_FOUND;
        }
        *result = new Output(state_, adapter_, output);
        return S_OK;
    }

    HRESULT create_device(ID3D11Device** device, ID3D11DeviceContext** context) override {
        const HRESULT result = state_->enter("D3D11CreateDevice", Call::D3D11CreateDevice);
        if (FAILED(result)) return result;
        const auto& outputs = state_->description().adapters[adapter_].outputs;
        *device = new Device(state_, outputs.empty() ? 0 : row_pitch(outputs.front()));
        *context = new Context(state_);
        return S_OK;
    }

  private:
    const std::size_t adapter_;
};

class Factory final : public ComObject<IDXGIFactory1>, private Tracked {
  public:
    explicit Factory(State state) : Tracked(std::move(state), "factory") {}

    HRESULT EnumAdapters1(UINT adapter, IDXGIAdapter1** result) override {
        state_->log("EnumAdapters1(" + std::to_string(adapter) + ")");
        *result = nullptr;
        if (adapter >= state_->description().adapters.size()) return DXGI_ERROR_NOT_FOUND;
        *result = new Adapter(state_, adapter);
        return S_OK;
    }
};

class ScriptedBackend final : public Backend {
  public:
    explicit ScriptedBackend(State state) : state_(std::move(state)) {}

    HRESULT create_factory(IDXGIFactory1** factory) override {
        const HRESULT result = state_->enter("CreateDXGIFactory1", Call::CreateDXGIFactory1);
        if (FAILED(result)) return result;
        *factory = new Factory(state_);
        return S_OK;
    }

  private:
    const State state_;
};

}  // namespace

// The previous backend is saved as this one is installed, and the destructor puts it back.
// Overlapping machines restore correctly only if destroyed in reverse order of creation.
ScriptedMachine::ScriptedMachine(MachineDescription description)
    : state_(std::make_shared<MachineState>(std::move(description))),
      previous_backend_(install_backend(std::make_shared<ScriptedBackend>(state_))) {}

ScriptedMachine::~ScriptedMachine() { install_backend(std::move(previous_backend_)); }

// Frames are queued per adapter and output index pair, which is the pair a Duplication pops from.
void ScriptedMachine::push_frame(std::size_t adapter, std::size_t output, FrameStep step) {
    state_->push_frame(adapter, output, std::move(step));
}
std::size_t ScriptedMachine::queued_frames(std::size_t adapter, std::size_t output) const {
    return state_->queued_frames(adapter, output);
}
void ScriptedMachine::fail(Call call, HRESULT result) { state_->fail(call, result); }
void ScriptedMachine::succeed(Call call) { state_->succeed(call); }
std::vector<std::string> ScriptedMachine::calls() const { return state_->calls(); }
void ScriptedMachine::clear_calls() { state_->clear_calls(); }
int ScriptedMachine::live_objects() const { return state_->live_objects(); }

}  // namespace lintova::dxgi::scripted
