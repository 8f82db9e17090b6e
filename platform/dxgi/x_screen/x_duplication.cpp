/*
 * Implements output duplication over an X server's default screen. DAMAGE events on the root
 * window decide whether a frame is new, a ConfigureNotify with a different root size ends the
 * duplication for good, and the pixels are read through a MIT-SHM segment or, failing that, by
 * XGetImage through the socket. X errors raised inside a trap are caught per thread, so a failed
 * read or attach becomes a failed call instead of a dead process. Callers follow AcquireNextFrame,
 * MapDesktopSurface, UnMapDesktopSurface, ReleaseFrame, and duplicate_screen hands out the object
 * only after start() succeeds.
 */
#include "platform/dxgi/x_screen/x_duplication.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <chrono>
#include <mutex>

#include "platform/dxgi/com_object.h"

namespace lintova::dxgi::x_screen {
namespace {

using XErrorHandler = int (*)(Display*, XErrorEvent*);

// The handler that was in place before remember_x_error; it is stored once and read by whichever
// thread gets an error, hence atomic.
std::atomic<XErrorHandler> handler_before_traps{nullptr};
// Per thread, so an error on a thread with no open trap is never swallowed by another thread's
// trap.
thread_local int traps_open = 0;
// Set by remember_x_error, and cleared by each trap's constructor.
thread_local bool x_error_seen = false;

// Errors of a thread inside a trap are remembered; all others go where they went before.
int remember_x_error(Display* display, XErrorEvent* error) {
    // Returning 0 lets Xlib carry on; the trap's owner reads the flag through failed().
    if (traps_open > 0) {
        x_error_seen = true;
        return 0;
    }
    const XErrorHandler before = handler_before_traps.load();
    return before ? before(display, error) : 0;
}

// Xlib's default handler ends the process; a refused shared-memory attach or a screen that
// shrank under a read must instead come back as a failed call. The handler is process-wide
// and two capture threads run while one stream replaces another, so it is installed once and
// never swapped back: a restore by one thread would disarm the other's trap.
class XErrorTrap {
  public:
    // The first XSync drains replies to requests sent before the trap, so their errors are handled
    // before the flag is cleared and are not blamed on the trapped request.
    explicit XErrorTrap(Display* display) : display_(display) {
        static std::once_flag installed;
        std::call_once(installed,
                       [] { handler_before_traps.store(XSetErrorHandler(remember_x_error)); });
        XSync(display_, False);
        x_error_seen = false;
        ++traps_open;
    }
    ~XErrorTrap() { --traps_open; }
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // XSync waits until the server has answered every request sent so far, so any error from the
    // trapped requests has reached the handler before the flag is read.
    bool failed() {
        XSync(display_, False);
        return x_error_seen;
    }

  private:
    Display* display_;
};

// The only layout accepted: 32 bits per pixel, little-endian, red in byte 2, green in byte 1, blue
// in byte 0. The bytes in memory are then B, G, R, X, which matches the B8G8R8A8 format that
// GetDesc reports.
bool is_bgra(const XImage& image) {
    return image.bits_per_pixel == 32 && image.byte_order == LSBFirst &&
           image.red_mask == 0xff0000 && image.green_mask == 0xff00 && image.blue_mask == 0xff;
}

// An XImage whose pixels live in a System V segment that the server attaches too, so XShmGetImage
// writes the screen straight into this process's memory.
class SharedImage {
  public:
    SharedImage() = default;
    SharedImage(const SharedImage&) = delete;
    SharedImage& operator=(const SharedImage&) = delete;
    // The server side is detached first, then the image goes, then the local mapping.
    ~SharedImage() {
        if (attached_) XShmDetach(display_, &segment_);
        image_.reset();
        if (segment_.shmaddr) shmdt(segment_.shmaddr);
    }

    // Any false return leaves the caller on the XGetImage path. The segment holds bytes_per_line
    // times height bytes: a 64x32 screen with 256 bytes per line needs 8192.
    bool attach(Display* display, int width, int height) {
        display_ = display;
        if (!XShmQueryExtension(display)) return false;
        const int screen = DefaultScreen(display);
        image_.reset(XShmCreateImage(display, DefaultVisual(display, screen),
                                     DefaultDepth(display, screen), ZPixmap, nullptr, &segment_,
                                     width, height));
        if (!image_ || !is_bgra(*image_)) return false;
        segment_.shmid =
            shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * image_->height,
                   IPC_CREAT | 0600);
        if (segment_.shmid < 0) return false;
        void* address = shmat(segment_.shmid, nullptr, 0);
        // Marked for removal at once: the segment goes away with the last detach, even on a crash.
        shmctl(segment_.shmid, IPC_RMID, nullptr);
        if (address == reinterpret_cast<void*>(-1)) return false;
        segment_.shmaddr = image_->data = static_cast<char*>(address);
        segment_.readOnly = False;
        // A refused attach comes back as an asynchronous X error, not as XShmAttach's result, so
        // only the trap can see it.
        XErrorTrap trap(display);
        attached_ = XShmAttach(display, &segment_) && !trap.failed();
        return attached_;
    }

    // A null result is treated by AcquireNextFrame as lost access.
    XImage* read(Window root) {
        XErrorTrap trap(display_);
        const bool read = XShmGetImage(display_, root, image_.get(), 0, 0, AllPlanes);
        return read && !trap.failed() ? image_.get() : nullptr;
    }

  private:
    Display* display_ = nullptr;
    XShmSegmentInfo segment_{};
    ImageHandle image_;
    bool attached_ = false;
};

class DesktopResource final : public ComObject<IDXGIResource> {};

class XDuplication final : public ComObject<IDXGIOutputDuplication> {
  public:
    // The screen size is fixed here; take_events compares every later root size against it.
    explicit XDuplication(Connection connection)
        : connection_(std::move(connection)),
          display_(connection_.get()),
          root_(DefaultRootWindow(display_)),
          width_(DisplayWidth(display_, DefaultScreen(display_))),
          height_(DisplayHeight(display_, DefaultScreen(display_))) {}
    ~XDuplication() override {
        if (damage_) XDamageDestroy(display_, damage_);
    }

    // Fails only without DAMAGE or without a BGRA root, which a 1x1 probe read tests. A failed
    // shared-memory attach just switches reads to XGetImage.
    HRESULT start() {
        int error_base = 0;
        if (!XDamageQueryExtension(display_, &damage_event_, &error_base)) {
            return DXGI_ERROR_UNSUPPORTED;
        }
        ImageHandle probe(XGetImage(display_, root_, 0, 0, 1, 1, AllPlanes, ZPixmap));
        if (!probe || !is_bgra(*probe)) return DXGI_ERROR_UNSUPPORTED;
        damage_ = XDamageCreate(display_, root_, XDamageReportNonEmpty);
        // A new screen size ends the duplication, as a mode change does on Windows.
        XSelectInput(display_, root_, StructureNotifyMask);
        if (!shared_.attach(display_, width_, height_)) shared_image_ = false;
        return S_OK;
    }

    void GetDesc(DXGI_OUTDUPL_DESC* desc) override {
        *desc = {};
        desc->ModeDesc.Width = static_cast<UINT>(width_);
        desc->ModeDesc.Height = static_cast<UINT>(height_);
        desc->ModeDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        desc->Rotation = DXGI_MODE_ROTATION_IDENTITY;
        // TRUE because the pixels are always handed out through MapDesktopSurface.
        desc->DesktopImageInSystemMemory = TRUE;
    }

    HRESULT AcquireNextFrame(UINT timeout_ms, DXGI_OUTDUPL_FRAME_INFO* frame_info,
                             IDXGIResource** desktop_resource) override {
        if (!frame_info || !desktop_resource) return E_INVALIDARG;
        *desktop_resource = nullptr;
        // Only one frame may be held at a time; ReleaseFrame must come first.
        if (frame_held_) return DXGI_ERROR_INVALID_CALL;
        if (!wait_for_change(timeout_ms)) {
            return access_lost_ ? DXGI_ERROR_ACCESS_LOST : DXGI_ERROR_WAIT_TIMEOUT;
        }
        // Cleared before the read, so a change during the read shows up next time.
        XDamageSubtract(display_, damage_, None, None);
        changed_ = false;
        // image_ points into shared_ or copied_ and stays valid until the next read.
        image_ = read_screen();
        if (!image_) {
            access_lost_ = true;
            return DXGI_ERROR_ACCESS_LOST;
        }
        frame_held_ = true;
        *frame_info = {1, 0, 1};
        *desktop_resource = new DesktopResource;
        return S_OK;
    }

    HRESULT MapDesktopSurface(DXGI_MAPPED_RECT* locked) override {
        if (!locked) return E_INVALIDARG;
        // A frame maps once, and only while it is held.
        if (!frame_held_ || mapped_) return DXGI_ERROR_INVALID_CALL;
        mapped_ = true;
        *locked = {image_->bytes_per_line, reinterpret_cast<BYTE*>(image_->data)};
        return S_OK;
    }
    HRESULT UnMapDesktopSurface() override {
        if (!mapped_) return DXGI_ERROR_INVALID_CALL;
        mapped_ = false;
        return S_OK;
    }
    // Releasing also ends any mapping that was left open.
    HRESULT ReleaseFrame() override {
        if (!frame_held_) return DXGI_ERROR_INVALID_CALL;
        frame_held_ = false;
        mapped_ = false;
        return S_OK;
    }

  private:
    // Our own round trip first: the server sends events that other clients' drawing caused
    // before it answers, so a change completed before this call is never missed.
    void take_events() {
        XSync(display_, False);
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == damage_event_ + XDamageNotify) changed_ = true;
            if (event.type == ConfigureNotify && event.xconfigure.window == root_ &&
                (event.xconfigure.width != width_ || event.xconfigure.height != height_)) {
                access_lost_ = true;
            }
        }
    }

    // Returns true on a change and false on timeout or lost access. With a timeout of 0 it checks
    // the queued events once. With 100 ms and a wake at 40 ms caused by an unrelated event, it
    // polls again for about 60 ms.
    bool wait_for_change(UINT timeout_ms) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            take_events();
            if (access_lost_) return false;
            if (changed_) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd connection{ConnectionNumber(display_), POLLIN, 0};
            // poll's result is not needed: each wake goes round again to read events and recheck
            // the deadline.
            poll(&connection, 1, static_cast<int>(left.count()));
        }
    }

    // The fallback copies the whole screen through the socket, and the trap turns a failed read
    // into null.
    XImage* read_screen() {
        if (shared_image_) return shared_.read(root_);
        XErrorTrap trap(display_);
        copied_.reset(XGetImage(display_, root_, 0, 0, width_, height_, AllPlanes, ZPixmap));
        if (trap.failed()) copied_.reset();
        return copied_.get();
    }

    Connection connection_;
    Display* display_;
    Window root_;
    int width_;
    int height_;
    int damage_event_ = 0;
    Damage damage_ = 0;
    bool shared_image_ = true;
    SharedImage shared_;
    ImageHandle copied_;
    XImage* image_ = nullptr;
    bool changed_ = true;  // the first acquisition delivers the current image
    bool frame_held_ = false;
    bool mapped_ = false;
    // Sticky: once set, nothing clears it, so every later acquisition fails.
    bool access_lost_ = false;
};

}  // namespace

// adopt takes the creation reference, so a failed start() destroys the object and leaves
// *duplication untouched. On success the extra AddRef becomes the caller's reference.
HRESULT duplicate_screen(Connection connection, IDXGIOutputDuplication** duplication) {
    auto created = ComRef<XDuplication>::adopt(new XDuplication(std::move(connection)));
    const HRESULT result = created->start();
    if (FAILED(result)) return result;
    *duplication = created.get();
    created->AddRef();
    return S_OK;
}

}  // namespace lintova::dxgi::x_screen
