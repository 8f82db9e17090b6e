/*
 * WebWindow owns the GTK window and the WebKit view that show the one application page. open
 * initialises GTK, then create_view builds an ephemeral context that serves the lintova scheme
 * from the embedded assets, injects the bridge script and listens on the message channel;
 * create_window then sizes the window, sets the icon and loads the start page. The callbacks
 * receive the WebWindow's address as their data, so it lives on the heap and must stay put while
 * the view exists. Scheme requests go to on_scheme_request and page messages to on_message, which
 * forwards them to the dispatcher with a responder that replies through WebKit.
 */
#include "platform/shell/web_window.h"

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/shell/asset_server.h"
#include "platform/shell/bridge.h"
#include "platform/shell/random_token.h"

namespace lintova::shell {
namespace {

struct ReplyUnref {
    void operator()(WebKitScriptMessageReply* reply) const {
        webkit_script_message_reply_unref(reply);
    }
};
using ReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>;

std::string display_error() {
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY is reported the same as an unset one.
    if (display == nullptr || *display == '\0') return "cannot open display: DISPLAY is not set";
    return "cannot open display '" + std::string(display) + "'";
}

std::string take_string(gchar* text) {
    // Takes ownership of a GLib-allocated string: the text is copied, then freed; null becomes an
    // empty string.
    std::string copy = text != nullptr ? text : "";
    g_free(text);
    return copy;
}

// Navigation stays on the application's origin; new windows are never opened.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    // Response decisions keep WebKit's default; only navigation and new-window decisions are cast
    // and examined below.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A new-window action is refused even when it targets the application's origin.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || uri == nullptr ||
        !is_app_uri(uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // FALSE leaves the default, which lets an in-origin navigation proceed.
    return FALSE;
}

// Returning null from "create" refuses any new view, backing up the new-window refusal in
// on_decide_policy.
GtkWidget* refuse_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

WebWindow::WebWindow(AppContext context, Dispatcher dispatcher)
    : context_(std::move(context)), dispatcher_(std::move(dispatcher)) {}

std::expected<std::unique_ptr<WebWindow>, ShellError> WebWindow::open(AppContext context,
                                                                      std::string invoke_key,
                                                                      Dispatcher dispatcher) {
    // gtk_init_check says nothing about why it failed; without a display it is always this.
    if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(ShellError{display_error()});
    // Put on the heap before any callback is registered, so the address handed to WebKit stays
    // valid when the unique_ptr is returned.
    std::unique_ptr<WebWindow> window(new WebWindow(std::move(context), std::move(dispatcher)));
    // The view must exist first, because create_window adds it to the window and may set its size
    // request.
    window->create_view(invoke_key);
    window->create_window();
    return window;
}

void WebWindow::create_view(const std::string& invoke_key) {
    // Ephemeral: the default context writes into the user's data and cache folders.
    web_context_.reset(webkit_web_context_new_ephemeral());
    const std::string scheme(kScheme);
    auto* security = webkit_web_context_get_security_manager(web_context_.get());
    // Registered on the context before the view is created, so pages on the scheme count as secure
    // and may use CORS requests.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    // The window's address is the callback data; no destroy notify is given, so nothing frees it
    // from here.
    webkit_web_context_register_uri_scheme(web_context_.get(), scheme.c_str(), on_scheme_request,
                                           this, nullptr);

    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    if (context_.config.global_page_api) {
        // With this allow list and top-frame injection, the bridge and its key reach only the
        // application's own top-level pages.
        const std::string allowed = std::string(kOrigin) + "/*";
        const char* allow_list[] = {allowed.c_str(), nullptr};
        WebKitUserScript* script = webkit_user_script_new(
            bridge_script(context_.page_api_script, invoke_key).c_str(),
            WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
            allow_list, nullptr);
        webkit_user_content_manager_add_script(content.get(), script);
        // The content manager keeps the script after add_script, so this unref releases only the
        // local reference.
        webkit_user_script_unref(script);
    }
    const std::string channel(kChannel);
    // Registered with reply so the page's postMessage returns a promise that on_message resolves;
    // null means the default script world.
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content.get(), channel.c_str(), nullptr);
    const std::string signal = "script-message-with-reply-received::" + channel;
    // The signal detail is the channel name, so only messages posted on that channel reach
    // on_message.
    g_signal_connect(content.get(), signal.c_str(), G_CALLBACK(on_message), this);

    // The content GObjectPtr drops its reference at the end of this function; the view holds its
    // own.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(),
                                         "user-content-manager", content.get(), nullptr));
    // Neither callback needs the window, so they get no data.
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view_, "create", G_CALLBACK(refuse_new_view), nullptr);
}

void WebWindow::create_window() {
    const WindowConfig& config = context_.config.window;
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), config.title.c_str());
    // The casts truncate: 800.7 logical pixels become 800.
    const int width = static_cast<int>(config.width);
    const int height = static_cast<int>(config.height);
    gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
    // A window that cannot be resized takes its size from its child's request.
    if (!config.resizable) gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
    gtk_window_set_resizable(GTK_WINDOW(window_), config.resizable);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    set_icon();
    // Closing the window ends gtk_main, and run then ends the process.
    g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(view_, (std::string(kOrigin) + "/" + config.url).c_str());
    gtk_widget_show_all(window_);
}

void WebWindow::set_icon() {
    const RgbaIcon& icon = context_.default_window_icon;
    // The buffer must hold exactly width*height*4 bytes (a 16×16 icon needs 1024), otherwise the
    // window keeps no icon.
    if (icon.width <= 0 ||
        icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4)
        return;
    // g_bytes_new copies the pixels and the pixbuf takes its own reference, so dropping this one
    // right after is fine.
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(
        bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4));
    g_bytes_unref(bytes);
    gtk_window_set_icon(GTK_WINDOW(window_), pixbuf.get());
}

void WebWindow::run() {
    gtk_main();
    // std::_Exit skips the flush that exit would do, so pending stdio output is written here.
    std::fflush(nullptr);
    // Ends the process here on purpose: shared state is never torn down. A stream's threads
    // may still be inside X or OpenSSL, so no exit handler may tear those libraries down under
    // them; only the leak check that exit would have run is kept.
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    std::_Exit(0);
}

void WebWindow::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    const char* path = webkit_uri_scheme_request_get_path(request);
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    // A fresh nonce per serve, so a nonce seen once is worth nothing later.
    auto asset = is_app_uri(uri) && path != nullptr
                     ? serve_asset(window.context_, path, random_hex(16))
                     : std::nullopt;
    if (!asset) {
        // The error text carries the full requested URI; the GError is freed once WebKit has been
        // told.
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", uri.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GBytes* bytes = g_bytes_new(asset->body.data(), asset->body.size());
    // The memory stream takes its own reference to the bytes, so the local one can go.
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(asset->body.size())));
    webkit_uri_scheme_response_set_content_type(response.get(), asset->mime_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy",
                                asset->content_security_policy.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

gboolean WebWindow::on_message(WebKitUserContentManager*, JSCValue* message,
                               WebKitScriptMessageReply* reply, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    // This is the view's current address, not the frame that posted; before any load it can be
    // null, and the empty text used then fails is_app_uri.
    const char* page_uri = webkit_web_view_get_uri(window.view_);
    const std::string text =
        jsc_value_is_string(message) ? take_string(jsc_value_to_string(message)) : std::string();
    GObjectPtr<JSCContext> js(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))));
    ReplyPtr held(webkit_script_message_reply_ref(reply));
    // References to the JS context and the reply are taken so they outlive this callback if the
    // handler answers later; they are shared_ptrs because std::function needs a copyable callable.
    auto sink = [js = std::shared_ptr<JSCContext>(js.release(), GObjectUnref{}),
                 held = std::shared_ptr<WebKitScriptMessageReply>(held.release(), ReplyUnref{})](
                    Answer answer) {
        // The envelope goes back as a JS string, which the page script passes to JSON.parse.
        GObjectPtr<JSCValue> value(jsc_value_new_string(js.get(), answer_envelope(answer).c_str()));
        webkit_script_message_reply_return_value(held.get(), value.get());
    };
    window.dispatcher_.dispatch(page_uri != nullptr ? page_uri : "", text,
                                Responder(std::move(sink)));
    // TRUE tells WebKit the message is handled and the reply comes through the reply object.
    return TRUE;
}

}  // namespace lintova::shell
