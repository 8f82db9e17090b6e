#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <memory>
#include <string>

#include "platform/shell/app.h"
#include "platform/shell/dispatcher.h"
#include "platform/shell/gtk_handles.h"

namespace lintova::shell {

// The one GTK window with its web view, serving the embedded pages and the bridge.
class WebWindow {
  public:
    static std::expected<std::unique_ptr<WebWindow>, ShellError> open(AppContext context,
                                                                      std::string invoke_key,
                                                                      Dispatcher dispatcher);
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;

    [[noreturn]] void run();

  private:
    WebWindow(AppContext context, Dispatcher dispatcher);

    void create_view(const std::string& invoke_key);
    void create_window();

    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
    static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                               WebKitScriptMessageReply* reply, gpointer self);

    AppContext context_;
    Dispatcher dispatcher_;
    GObjectPtr<WebKitWebContext> web_context_;
    WebKitWebView* view_ = nullptr;  // owned by the window
    GtkWidget* window_ = nullptr;    // owned by GTK's list of toplevels
};

}  // namespace lintova::shell
