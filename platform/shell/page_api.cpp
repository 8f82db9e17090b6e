#include "platform/shell/bridge.h"

namespace lintova::shell {

std::string_view page_api_script() {
    // The channel is taken once at document start, before any page script can replace it.
    // Rejections carry the message string itself, as the page shows it unchanged.
    return R"js((function (key) {
  "use strict";
  const channel = window.webkit.messageHandlers.lintova;
  const isBytes = (value) => value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  const toBytes = (value) =>
    Array.from(value instanceof ArrayBuffer
      ? new Uint8Array(value)
      : new Uint8Array(value.buffer, value.byteOffset, value.byteLength));
  function invoke(cmd, args = {}) {
    let text;
    try {
      text = JSON.stringify(isBytes(args) ? { key, cmd, bytes: toBytes(args) } : { key, cmd, args });
    } catch (error) {
      return Promise.reject(String(error));
    }
    return channel.postMessage(text).then((reply) => {
      const answer = JSON.parse(reply);
      return answer.ok ? answer.value : Promise.reject(answer.error);
    });
  }
  const core = Object.freeze({ invoke });
  Object.defineProperty(window, "__LINTOVA__", { value: Object.freeze({ core }), enumerable: true });
}))js";
}

}  // namespace lintova::shell
