/*
 * Implements the peer connection on a GStreamer pipeline that holds one webrtcbin. create builds
 * the pipeline, switches UPnP off, watches ICE gathering and starts the pipeline. add_track links
 * a track's appsrc to a new sink pad and makes its transceiver send-only. The offer and
 * description calls emit webrtcbin's promise signals and await each reply through a one-slot
 * runtime channel, so no worker blocks. One mutex in Connection guards the track list and the
 * closed flag, and close stops the pipeline after marking every track closed.
 */
#include "platform/webrtc/peer_connection.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/runtime/channel.h"
#include "platform/runtime/notify.h"
#include "platform/webrtc/gst_errors.h"
#include "platform/webrtc/gst_holders.h"
#include "platform/webrtc/session_description_answer.h"
#include "platform/webrtc/track_core.h"

namespace lintova::webrtc {
namespace detail {

// Whatever got it started, also a create that fails half way, is undone by its destructor.
struct Connection {
    Connection(const runtime::Handle& runtime, Configuration configuration)
        : runtime(runtime), configuration(std::move(configuration)), gathering_done(runtime) {}
    // close runs first and stops the pipeline. webrtcbin is still alive at the disconnect because
    // pipeline, which owns it, is destroyed only after this body.
    ~Connection() {
        close();
        // Its user data is `gathering_done`, which goes with this.
        if (gathering_handler != 0) g_signal_handler_disconnect(webrtcbin, gathering_handler);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Returns once the pipeline and its threads are stopped.
    void close() {
        // Held for the whole close, so a second caller also returns only once it is closed.
        std::lock_guard lock(mutex);
        // closed is checked and set under the same mutex that add_track takes, so no track can
        // join after close.
        if (closed) return;
        closed = true;
        // Set before the pipeline stops, so the tracks see the close before their elements go
        // down.
        for (auto& track : tracks) track->core().closed.store(true);
        // Setting the state to NULL is synchronous and returns once the elements have stopped,
        // which is what lets close return only after the pipeline is stopped.
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    }

    runtime::Handle runtime;
    Configuration configuration;
    runtime::Notify gathering_done;
    ElementHolder pipeline;
    GstElement* webrtcbin = nullptr;  // owned by the pipeline
    // Stays zero until the notify handler is connected; the destructor disconnects only a nonzero
    // id.
    gulong gathering_handler = 0;
    // Guards closed and tracks.
    std::mutex mutex;
    bool closed = false;
    std::vector<std::shared_ptr<Track>> tracks;
};

}  // namespace detail

namespace {

using detail::Connection;

struct StructureFree {
    void operator()(GstStructure* structure) const { gst_structure_free(structure); }
};
using StructureHolder = std::unique_ptr<GstStructure, StructureFree>;

struct PromiseReply {
    // These defaults, interrupted with no reply, are what a channel that ended without a reply
    // yields.
    GstPromiseResult result = GST_PROMISE_RESULT_INTERRUPTED;
    StructureHolder reply;
};
using ReplySender = runtime::Sender<PromiseReply>;

std::unexpected<Error> failure(ErrorKind kind, std::string detail) {
    return std::unexpected(Error{kind, std::move(detail)});
}

// Called by webrtcbin when the promise gets a reply or is interrupted or expired, so
// gst_promise_wait returns at once here.
void on_promise_changed(GstPromise* promise, gpointer data) {
    PromiseReply outcome{.result = gst_promise_wait(promise), .reply = {}};
    // The reply structure belongs to the promise, so it is copied before the promise can be freed.
    if (const GstStructure* reply = gst_promise_get_reply(promise))
        outcome.reply.reset(gst_structure_copy(reply));
    // webrtcbin's own thread must not wait; the channel has room for this one reply.
    (void)static_cast<ReplySender*>(data)->try_send(std::move(outcome));
}

// Emits one of webrtcbin's promise signals and waits, without blocking a worker, for its reply.
runtime::Task<PromiseReply> emit_with_promise(Connection& connection, const char* signal,
                                              gpointer argument) {
    // Capacity one is enough, because a promise changes only once and so try_send always finds
    // room.
    auto [reply_tx, reply_rx] = runtime::make_channel<PromiseReply>(connection.runtime, 1);
    // The promise owns the heap sender and deletes it in its destroy notify when the last
    // reference goes, whether or not a reply was sent.
    GstPromise* promise = gst_promise_new_with_change_func(
        on_promise_changed, new ReplySender(std::move(reply_tx)),
        [](gpointer data) { delete static_cast<ReplySender*>(data); });
    g_signal_emit_by_name(connection.webrtcbin, signal, argument, promise);
    // Drops only this function's reference; webrtcbin holds its own while the operation is
    // pending.
    gst_promise_unref(promise);
    // A promise released without a reply ends the channel: it then counts as interrupted.
    auto reply = co_await reply_rx.recv();
    // An empty result means the channel ended. The default PromiseReply then reads as interrupted,
    // which check_promise_reply turns into an internal error.
    co_return reply ? std::move(*reply) : PromiseReply{};
}

std::string sdp_text(const GstWebRTCSessionDescription& description) {
    // The text is allocated by GLib; the holder frees it after it has been copied into the
    // returned string.
    detail::GStringHolder text(gst_sdp_message_as_text(description.sdp));
    return text.get();
}

// Parses the text into a GStreamer SDP message; the new session description takes ownership of
// that message.
std::expected<detail::DescriptionHolder, Error> to_gst(const SessionDescription& description) {
    GstSDPMessage* message = nullptr;
    gst_sdp_message_new_from_text(description.sdp().c_str(), &message);
    if (!message) return failure(ErrorKind::failed_to_parse_sdp, "the SDP parser refused the text");
    // Every type other than offer is passed on as an answer.
    auto type = description.type() == SdpType::offer ? GST_WEBRTC_SDP_TYPE_OFFER
                                                     : GST_WEBRTC_SDP_TYPE_ANSWER;
    return detail::DescriptionHolder(gst_webrtc_session_description_new(type, message));
}

// Shared by the local and remote setters: converts the description, emits the given signal with
// it, and returns the promise's error or success.
runtime::Task<std::expected<void, Error>> set_description(Connection& connection,
                                                          const char* signal,
                                                          SessionDescription description) {
    auto converted = to_gst(description);
    // A parse failure returns before any signal is emitted, so webrtcbin's state is untouched.
    if (!converted) co_return std::unexpected(converted.error());
    // converted lives in the coroutine frame, so the description stays valid until the reply
    // arrives.
    auto reply = co_await emit_with_promise(connection, signal, converted->get());
    co_return detail::check_promise_reply(reply.result, reply.reply.get());
}

// "key=value;key=value" as caps fields, in their order, which the offer's fmtp line keeps.
void add_format_parameters(GstStructure* structure, const std::string& fmtp) {
    std::string_view rest = fmtp;
    // For "a=1;b;c=2", this sets field a to "1" and c to "2" and skips b, which has no equals
    // sign; every value is set as a string.
    while (!rest.empty()) {
        auto end = rest.find(';');
        auto parameter = rest.substr(0, end);
        auto equals = parameter.find('=');
        if (equals != std::string_view::npos) {
            std::string key(parameter.substr(0, equals));
            std::string value(parameter.substr(equals + 1));
            gst_structure_set(structure, key.c_str(), G_TYPE_STRING, value.c_str(), nullptr);
        }
        // Stops after the last parameter; with end at npos, remove_prefix(end + 1) would wrap
        // around to zero and loop forever. A trailing ';' empties rest and also ends the loop.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
}

// The RTP fields that both caps share; clock_rate is narrowed to int because the caps field is
// G_TYPE_INT.
GstStructure* rtp_structure(const VideoCodec& codec, std::uint32_t ssrc) {
    return gst_structure_new(
        "application/x-rtp", "media", G_TYPE_STRING, "video", "encoding-name", G_TYPE_STRING,
        codec.name.c_str(), "payload", G_TYPE_INT, codec.payload_type, "clock-rate", G_TYPE_INT,
        static_cast<int>(codec.clock_rate), "ssrc", G_TYPE_UINT, ssrc, nullptr);
}

detail::CapsHolder codec_caps(const VideoCodec& codec, std::uint32_t ssrc) {
    // The offer's a=ssrc lines come from the caps that the track's streaming thread sends to
    // webrtcbin's pad; an offer made before they arrive takes its ssrc from these preferences.
    GstStructure* structure = rtp_structure(codec, ssrc);
    add_format_parameters(structure, codec.fmtp);
    for (const auto& feedback : codec.rtcp_feedback) {
        // For example, "nack pli" becomes the field "rtcp-fb-nack-pli", set to true.
        std::string field = "rtcp-fb-" + feedback;
        std::ranges::replace(field, ' ', '-');
        gst_structure_set(structure, field.c_str(), G_TYPE_BOOLEAN, TRUE, nullptr);
    }
    // webrtcbin would otherwise offer transport-wide congestion feedback as well.
    gst_structure_set(structure, "rtcp-fb-transport-cc", G_TYPE_BOOLEAN, FALSE, nullptr);
    detail::CapsHolder caps(gst_caps_new_empty());
    // The caps take ownership of structure, so it is not freed separately.
    gst_caps_append_structure(caps.get(), structure);
    return caps;
}

// Carries only the fields from rtp_structure, without fmtp or feedback; the new caps own the
// structure.
detail::CapsHolder sender_caps(const VideoCodec& codec, std::uint32_t ssrc) {
    // The ssrc lets webrtcbin route the sender's feedback events back to this track's pad.
    return detail::CapsHolder(gst_caps_new_full(rtp_structure(codec, ssrc), nullptr));
}

// libnice maps ports on the customer's router by default and announces itself by multicast.
std::expected<void, Error> switch_upnp_off(GstElement* webrtcbin) {
    GObject* ice = nullptr;
    // ice-agent returns a new reference, which ice_holder releases.
    g_object_get(webrtcbin, "ice-agent", &ice, nullptr);
    detail::GObjectHolder ice_holder(ice);
    GObject* agent = nullptr;
    // The property is checked first, since GLib only warns about reading a property the class
    // lacks and the code could not see the failure.
    if (ice && g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent"))
        g_object_get(ice, "agent", &agent, nullptr);
    detail::GObjectHolder agent_holder(agent);
    // An agent without an upnp property makes create fail, so no connection runs with port mapping
    // left at its default.
    if (!agent || !g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp"))
        return failure(ErrorKind::internal_error, "cannot switch UPnP off on the ICE agent");
    g_object_set(agent, "upnp", FALSE, nullptr);
    return {};
}

// Reads the state again rather than relying on the notification alone; only the complete state
// wakes the waiter.
void on_gathering_state(GstElement* webrtcbin, GParamSpec*, gpointer data) {
    GstWebRTCICEGatheringState state;
    g_object_get(webrtcbin, "ice-gathering-state", &state, nullptr);
    if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
        static_cast<runtime::Notify*>(data)->notify_one();
}

bool start_pipeline(GstElement* pipeline) {
    // When set, the test seam replaces the state change completely.
    if (auto seam = detail::pipeline_start.load()) return seam(pipeline);
    // ASYNC and NO_PREROLL also count as started; only FAILURE does not.
    return gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

const VideoCodec* find_codec(const Configuration& configuration, int payload_type) {
    auto& codecs = configuration.media.video_codecs;
    // Returns the first codec with that payload type, or null. The pointer points into
    // configuration and is valid as long as it is.
    auto found = std::ranges::find(codecs, payload_type, &VideoCodec::payload_type);
    return found == codecs.end() ? nullptr : &*found;
}

}  // namespace

std::expected<std::shared_ptr<PeerConnection>, Error> PeerConnection::create(
    const runtime::Handle& runtime, Configuration configuration) {
    detail::ensure_gstreamer();
    // From here the Connection is held by a unique_ptr, so each early return below destroys it and
    // undoes what was done so far.
    auto connection = std::make_unique<Connection>(runtime, std::move(configuration));
    // ref_sink takes over the floating reference, so the holder owns the only one.
    connection->pipeline.reset(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
    // webrtcbin stays floating until gst_bin_add sinks it into the pipeline; if the element is
    // missing, only the pipeline has to be freed.
    connection->webrtcbin = gst_element_factory_make("webrtcbin", nullptr);
    if (!connection->webrtcbin)
        return failure(ErrorKind::internal_error, "GStreamer has no webrtcbin element");
    gst_bin_add(GST_BIN(connection->pipeline.get()), connection->webrtcbin);
    g_object_set(connection->webrtcbin, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE,
                 nullptr);
    // Done before the pipeline starts; a failure here is undone by the Connection destructor.
    if (auto upnp = switch_upnp_off(connection->webrtcbin); !upnp)
        return std::unexpected(upnp.error());
    // Nobody reads the bus; flushing keeps its messages from piling up.
    GstBus* bus = gst_element_get_bus(connection->pipeline.get());
    gst_bus_set_flushing(bus, TRUE);
    gst_object_unref(bus);
    // The user data points into the heap-allocated Connection, which never moves, so it stays
    // valid until the destructor disconnects the handler.
    connection->gathering_handler =
        g_signal_connect(connection->webrtcbin, "notify::ice-gathering-state",
                         G_CALLBACK(on_gathering_state), &connection->gathering_done);
    // A failed start returns with the handler already connected; the destructor then closes the
    // pipeline and disconnects the handler.
    if (!start_pipeline(connection->pipeline.get()))
        return failure(ErrorKind::internal_error, "the WebRTC pipeline did not start");
    // The constructor is private, so make_shared cannot reach it.
    return std::shared_ptr<PeerConnection>(new PeerConnection(std::move(connection)));
}

PeerConnection::PeerConnection(std::unique_ptr<detail::Connection> connection)
    : connection_(std::move(connection)) {}

PeerConnection::~PeerConnection() = default;

std::expected<void, Error> PeerConnection::add_track(std::shared_ptr<Track> track,
                                                     std::uint32_t clock_rate, int payload_type) {
    auto& connection = *connection_;
    const VideoCodec* codec = find_codec(connection.configuration, payload_type);
    // Both the payload type and the clock rate must match a configured codec. With the defaults,
    // payload 96 at clock rate 8000 fails, because the H264 codec is set at 90000.
    if (!codec || codec->clock_rate != clock_rate)
        return failure(ErrorKind::invalid_configuration,
                       "no video codec with payload type " + std::to_string(payload_type) +
                           " and clock rate " + std::to_string(clock_rate));
    if (track->kind() != MediaKind::video)
        return failure(ErrorKind::not_implemented, "only video tracks are supported");
    // Held until return, so close cannot run between linking the track and recording it.
    std::lock_guard lock(connection.mutex);
    if (connection.closed) return failure(ErrorKind::invalid_state, "the connection is closed");
    // Compares shared_ptr identity, so the same Track object cannot be linked twice; a second
    // attempt fails before any element is touched.
    if (std::ranges::find(connection.tracks, track) != connection.tracks.end())
        return failure(ErrorKind::invalid_state, "the track has already been added");

    auto& core = track->core();
    // Setting the property takes its own hold on the caps, so the temporary holder can drop its
    // reference at the end of the statement.
    g_object_set(core.appsrc.get(), "caps", sender_caps(*codec, core.ssrc).get(), nullptr);
    core.sender->payload_type.store(payload_type);
    gst_bin_add(GST_BIN(connection.pipeline.get()), core.appsrc.get());
    // Each track gets its own request pad. The holder releases only this reference, and the pad
    // stays on webrtcbin.
    detail::PadHolder sink(gst_element_request_pad_simple(connection.webrtcbin, "sink_%u"));
    if (!sink || gst_pad_link(core.src_pad.get(), sink.get()) != GST_PAD_LINK_OK) {
        gst_bin_remove(GST_BIN(connection.pipeline.get()), core.appsrc.get());
        return failure(ErrorKind::internal_error, "cannot link the track to webrtcbin");
    }
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    // The pad's transceiver property returns a new reference, which transceiver_holder releases.
    g_object_get(sink.get(), "transceiver", &transceiver, nullptr);
    detail::TransceiverHolder transceiver_holder(transceiver);
    g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY,
                 "codec-preferences", codec_caps(*codec, core.ssrc).get(), nullptr);
    // The appsrc joins a pipeline that has already started, so it must be brought up to the
    // pipeline's state by hand.
    gst_element_sync_state_with_parent(core.appsrc.get());
    connection.tracks.push_back(std::move(track));
    return {};
}

runtime::Task<std::expected<SessionDescription, Error>> PeerConnection::create_offer() {
    // The reply is checked for an error before its offer field is read.
    auto reply = co_await emit_with_promise(*connection_, "create-offer", nullptr);
    if (auto checked = detail::check_promise_reply(reply.result, reply.reply.get()); !checked)
        co_return std::unexpected(checked.error());
    GstWebRTCSessionDescription* offer = nullptr;
    // A reply without an offer field leaves offer null. A found offer is a copy, which the holder
    // below frees.
    if (reply.reply)
        gst_structure_get(reply.reply.get(), "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer,
                          nullptr);
    if (!offer) co_return failure(ErrorKind::internal_error, "webrtcbin gave no offer");
    detail::DescriptionHolder holder(offer);
    co_return SessionDescription(SdpType::offer, sdp_text(*offer));
}

runtime::Task<std::expected<void, Error>> PeerConnection::set_local_description(
    SessionDescription description) {
    return set_description(*connection_, "set-local-description", std::move(description));
}

// The state is checked first because the notification fires only on a change, so gathering that
// completed before this call would never wake the waiter.
runtime::Task<bool> PeerConnection::ice_gathering_complete_within(std::chrono::milliseconds limit) {
    GstWebRTCICEGatheringState state;
    g_object_get(connection_->webrtcbin, "ice-gathering-state", &state, nullptr);
    if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) co_return true;
    co_return co_await connection_->gathering_done.notified_within(limit);
}

std::optional<SessionDescription> PeerConnection::local_description() const {
    GstWebRTCSessionDescription* description = nullptr;
    // Returns a copy of the description, or null before any has been set; the holder frees the
    // copy.
    g_object_get(connection_->webrtcbin, "local-description", &description, nullptr);
    if (!description) return std::nullopt;
    detail::DescriptionHolder holder(description);
    // Only answer maps to answer; every other webrtcbin type reads as offer.
    auto type = description->type == GST_WEBRTC_SDP_TYPE_ANSWER ? SdpType::answer : SdpType::offer;
    return SessionDescription(type, sdp_text(*description));
}

runtime::Task<std::expected<void, Error>> PeerConnection::set_remote_description(
    SessionDescription description) {
    // webrtcbin gives its offer up before it finds out that an answer cannot work: such an
    // answer is refused while the offer still stands.
    auto local = local_description();
    // Only an answer set against a standing local offer is checked here; every other combination
    // goes straight to webrtcbin.
    if (local && local->type() == SdpType::offer && description.type() == SdpType::answer) {
        if (auto answers = detail::check_answer_to_offer(local->sdp(), description.sdp()); !answers)
            co_return std::unexpected(answers.error());
    }
    co_return co_await set_description(*connection_, "set-remote-description",
                                       std::move(description));
}

// The destructor calls the same close, so the pipeline is stopped even when close is never called.
void PeerConnection::close() { connection_->close(); }

}  // namespace lintova::webrtc
