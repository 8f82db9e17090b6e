/*
 * Plays the receiving end of a WebRTC session with a GStreamer pipeline that holds one webrtcbin.
 * The constructor builds and starts the pipeline. answer applies a remote offer, creates and sets
 * the local answer, waits for ICE gathering, and returns the answer SDP with only loopback
 * candidates. Signal handlers on webrtcbin's threads share State with the caller: on_pad_added
 * attaches an appsink to each new source pad and records it, and on_gathering flags completion,
 * both under the mutex followed by a notify. next_packet and request_picture_loss use the recorded
 * sink, so they have something to work on only once media has arrived.
 */
#include "tests/support/webrtc_answerer.h"

#include <gst/app/app.h>
#include <gst/gst.h>
#include <gst/rtp/rtp.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <sstream>
#include <stdexcept>

#include "platform/thread_sanitizer/handover.h"

namespace lintova::test {

// Shared between the caller and the signal handlers; sink and gathered are written under mutex and
// announced through changed.
struct WebrtcAnswerer::State {
    GstElement* pipeline = nullptr;
    GstElement* webrtcbin = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    GstElement* sink = nullptr;
    bool gathered = false;
};

namespace {

// Each incoming source pad gets its own appsink, and a later pad replaces the recorded sink, so
// next_packet reads from the most recent one. sync off hands buffers out as they arrive rather
// than on the clock, and up to 1000 are queued.
void on_pad_added(GstElement*, GstPad* pad, gpointer data) {
    // Paired with the handing_over call in the constructor, since this handler runs on one of
    // webrtcbin's threads.
    thread_sanitizer::taken_over(data);
    auto& state = *static_cast<WebrtcAnswerer::State*>(data);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    g_object_set(sink, "sync", FALSE, "max-buffers", 1000u, nullptr);
    gst_bin_add(GST_BIN(state.pipeline), sink);
    // The pipeline is already PLAYING, so the new sink must be raised to the same state before
    // data can flow into it.
    gst_element_sync_state_with_parent(sink);
    GstPad* sink_pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, sink_pad);
    gst_object_unref(sink_pad);
    std::lock_guard lock(state.mutex);
    state.sink = sink;
    state.changed.notify_all();
}

// Called on every change of the gathering state; only the complete state sets gathered and wakes
// answer.
void on_gathering(GstElement* webrtcbin, GParamSpec*, gpointer data) {
    thread_sanitizer::taken_over(data);
    auto& state = *static_cast<WebrtcAnswerer::State*>(data);
    GstWebRTCICEGatheringState gathering;
    g_object_get(webrtcbin, "ice-gathering-state", &gathering, nullptr);
    if (gathering != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) return;
    std::lock_guard lock(state.mutex);
    state.gathered = true;
    state.changed.notify_all();
}

// Emits a promise-taking webrtcbin signal and blocks for its reply, throwing on no reply or on a
// reply with an error field. The reply belongs to the promise and is valid only until the caller
// unrefs it.
const GstStructure* emit_and_wait(GstElement* webrtcbin, const char* signal, gpointer argument,
                                  GstPromise* promise) {
    g_signal_emit_by_name(webrtcbin, signal, argument, promise);
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED)
        throw std::runtime_error(std::string(signal) + " got no reply");
    const GstStructure* reply = gst_promise_get_reply(promise);
    if (reply && gst_structure_has_field(reply, "error"))
        throw std::runtime_error(std::string(signal) + " failed");
    return reply;
}

// Parses the SDP text and applies it through the given set-*-description signal; the session
// description takes over the parsed message and frees it along with itself.
void set_description(GstElement* webrtcbin, const char* signal, GstWebRTCSDPType type,
                     const std::string& text) {
    GstSDPMessage* message = nullptr;
    gst_sdp_message_new_from_text(text.c_str(), &message);
    GstWebRTCSessionDescription* description = gst_webrtc_session_description_new(type, message);
    GstPromise* promise = gst_promise_new();
    emit_and_wait(webrtcbin, signal, description, promise);
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(description);
}

std::string keep_loopback_candidates(const std::string& sdp) {
    std::istringstream lines(sdp);
    std::string line, kept;
    while (std::getline(lines, line)) {
        if (line.starts_with("a=candidate:") && line.find(" 127.") == std::string::npos) continue;
        kept += line + "\n";
    }
    return kept;
}

}  // namespace

// gst_init may be called repeatedly; only the first call initialises GStreamer.
WebrtcAnswerer::WebrtcAnswerer() : state_(std::make_unique<State>()) {
    gst_init(nullptr, nullptr);
    state_->pipeline = gst_pipeline_new(nullptr);
    state_->webrtcbin = gst_element_factory_make("webrtcbin", nullptr);
    if (!state_->webrtcbin) throw std::runtime_error("no webrtcbin");
    // max-bundle carries all media over a single transport.
    g_object_set(state_->webrtcbin, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    // The underlying ICE agent is reached to switch off UPnP; each g_object_get returns a
    // reference, and both are dropped at once.
    GObject* ice = nullptr;
    GObject* agent = nullptr;
    g_object_get(state_->webrtcbin, "ice-agent", &ice, nullptr);
    g_object_get(ice, "agent", &agent, nullptr);
    g_object_set(agent, "upnp", FALSE, nullptr);
    g_object_unref(agent);
    g_object_unref(ice);
    gst_bin_add(GST_BIN(state_->pipeline), state_->webrtcbin);
    // The signals come on webrtcbin's threads.
    thread_sanitizer::handing_over(state_.get());
    // The handlers receive the raw State pointer. State lives as long as the answerer, and the
    // destructor stops the pipeline before state_ is freed.
    g_signal_connect(state_->webrtcbin, "pad-added", G_CALLBACK(on_pad_added), state_.get());
    g_signal_connect(state_->webrtcbin, "notify::ice-gathering-state", G_CALLBACK(on_gathering),
                     state_.get());
    gst_element_set_state(state_->pipeline, GST_STATE_PLAYING);
}

// Setting NULL stops the streaming threads before the pipeline, and with it webrtcbin and the
// appsinks, is released; state_ is destroyed after this body.
WebrtcAnswerer::~WebrtcAnswerer() {
    gst_element_set_state(state_->pipeline, GST_STATE_NULL);
    gst_object_unref(state_->pipeline);
}

std::string WebrtcAnswerer::answer(const std::string& offer) {
    // The order matters: the offer must be the remote description before create-answer, and
    // setting the local description is what starts gathering.
    set_description(state_->webrtcbin, "set-remote-description", GST_WEBRTC_SDP_TYPE_OFFER, offer);
    GstPromise* promise = gst_promise_new();
    const GstStructure* reply = emit_and_wait(state_->webrtcbin, "create-answer", nullptr, promise);
    GstWebRTCSessionDescription* answer = nullptr;
    // gst_structure_get copies the description out, so it stays valid after the promise is
    // released; it is freed below.
    gst_structure_get(reply, "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer, nullptr);
    gst_promise_unref(promise);
    GstPromise* local = gst_promise_new();
    emit_and_wait(state_->webrtcbin, "set-local-description", answer, local);
    gst_promise_unref(local);
    gst_webrtc_session_description_free(answer);
    {
        // Waits up to ten seconds, so the local description read back below holds every gathered
        // candidate.
        std::unique_lock lock(state_->mutex);
        if (!state_->changed.wait_for(lock, std::chrono::seconds(10),
                                      [&] { return state_->gathered; }))
            throw std::runtime_error("the answerer's gathering did not complete");
    }
    GstWebRTCSessionDescription* description = nullptr;
    // The local description is read back instead of the created answer, since only it carries the
    // gathered candidates.
    g_object_get(state_->webrtcbin, "local-description", &description, nullptr);
    gchar* text = gst_sdp_message_as_text(description->sdp);
    std::string sdp = keep_loopback_candidates(text);
    g_free(text);
    gst_webrtc_session_description_free(description);
    return sdp;
}

// One deadline covers both waits. Time spent waiting for a sink is subtracted before pulling: a
// 500 ms limit with the sink appearing after 200 ms leaves about 300 ms for the sample.
std::optional<ReceivedPacket> WebrtcAnswerer::next_packet(std::chrono::milliseconds limit) {
    GstElement* sink = nullptr;
    {
        std::unique_lock lock(state_->mutex);
        auto deadline = std::chrono::steady_clock::now() + limit;
        if (!state_->changed.wait_until(lock, deadline, [&] { return state_->sink != nullptr; }))
            return std::nullopt;
        sink = state_->sink;
        limit = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
    }
    GstSample* sample = gst_app_sink_try_pull_sample(
        GST_APP_SINK(sink), std::max<gint64>(0, limit.count()) * GST_MSECOND);
    if (!sample) return std::nullopt;
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    std::optional<ReceivedPacket> packet;
    // A buffer that does not map as RTP yields nothing, the same as a timeout.
    if (gst_rtp_buffer_map(gst_sample_get_buffer(sample), GST_MAP_READ, &rtp)) {
        packet = ReceivedPacket{gst_rtp_buffer_get_payload_type(&rtp),
                                gst_rtp_buffer_get_timestamp(&rtp),
                                gst_rtp_buffer_get_marker(&rtp) != FALSE,
                                gst_rtp_buffer_get_ssrc(&rtp), gst_rtp_buffer_get_seq(&rtp)};
        gst_rtp_buffer_unmap(&rtp);
    }
    gst_sample_unref(sample);
    return packet;
}

// Throws until on_pad_added has recorded a sink, because the event is pushed upstream from that
// sink's pad.
void WebrtcAnswerer::request_picture_loss() {
    GstElement* sink = nullptr;
    {
        std::lock_guard lock(state_->mutex);
        sink = state_->sink;
    }
    if (!sink) throw std::runtime_error("nothing received yet");
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    // rtpbin answers an upstream force-key-unit request without all headers with a PLI.
    gst_pad_push_event(pad,
                       gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM,
                                            gst_structure_new("GstForceKeyUnit", "all-headers",
                                                              G_TYPE_BOOLEAN, FALSE, nullptr)));
    gst_object_unref(pad);
}

}  // namespace lintova::test
