// A sub-frame of the application's own origin: it must not get the bridge, and a request
// it posts on the channel itself must be refused.
const channel = window.webkit?.messageHandlers?.lintova;
const forged = channel
  ? channel.postMessage(JSON.stringify({ key: "", cmd: "native_capture_preflight", args: {} }))
  : Promise.resolve("no channel");
forged.then((reply) => parent.postMessage({ bridge: typeof window.__LINTOVA__, reply }, "*"));
