/*
 * Pairs each GStreamer, SDP and GLib type that the layer owns with the function that releases it,
 * so that a unique_ptr holder frees the object on every return path. Each deleter is a stateless
 * functor, so each holder stays the size of one pointer. ensure_gstreamer is declared here
 * alongside the holders.
 */
#pragma once

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <memory>

namespace lintova::webrtc::detail {

struct ObjectUnref {
    // Drops one reference, so the holder must be given a reference it owns, such as the one that
    // gst_object_ref_sink returns.
    void operator()(gpointer object) const { gst_object_unref(object); }
};
struct CapsUnref {
    void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
struct PromiseUnref {
    void operator()(GstPromise* promise) const { gst_promise_unref(promise); }
};
struct SdpMessageFree {
    void operator()(GstSDPMessage* message) const { gst_sdp_message_free(message); }
};
struct DescriptionFree {
    void operator()(GstWebRTCSessionDescription* description) const {
        // Frees the description together with the SDP message it owns.
        gst_webrtc_session_description_free(description);
    }
};
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GFree {
    // For strings that GLib allocates, such as the SDP text from gst_sdp_message_as_text.
    void operator()(gpointer memory) const { g_free(memory); }
};

using ElementHolder = std::unique_ptr<GstElement, ObjectUnref>;
using PadHolder = std::unique_ptr<GstPad, ObjectUnref>;
using CapsHolder = std::unique_ptr<GstCaps, CapsUnref>;
using PromiseHolder = std::unique_ptr<GstPromise, PromiseUnref>;
using SdpMessageHolder = std::unique_ptr<GstSDPMessage, SdpMessageFree>;
using DescriptionHolder = std::unique_ptr<GstWebRTCSessionDescription, DescriptionFree>;
using TransceiverHolder = std::unique_ptr<GstWebRTCRTPTransceiver, ObjectUnref>;
using GObjectHolder = std::unique_ptr<GObject, GObjectUnref>;
using GStringHolder = std::unique_ptr<gchar, GFree>;

// GStreamer is initialised once per process, by whichever part of the layer needs it first.
void ensure_gstreamer();

}  // namespace lintova::webrtc::detail
