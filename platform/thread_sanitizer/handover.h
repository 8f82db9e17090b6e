#pragma once

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace lintova::thread_sanitizer {

// ThreadSanitizer cannot see GLib's locks (GMutex and GCond wait on futexes), so an object that
// one thread makes and another takes through a GLib queue looks like a race. The thread that
// hands the object over calls handing_over, the one that takes it taken_over; both compile to
// nothing outside the ThreadSanitizer build.
inline void handing_over([[maybe_unused]] const void* object) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(object));
#endif
}

inline void taken_over([[maybe_unused]] const void* object) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(object));
#endif
}

}  // namespace lintova::thread_sanitizer
