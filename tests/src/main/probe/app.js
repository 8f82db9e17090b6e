const invoke = window.__LINTOVA__.core.invoke;
const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));
const fromFrame = new Promise((resolve) => window.addEventListener("message", (e) => resolve(e.data)));
const channel = window.webkit.messageHandlers.lintova;

// What the shell sends for the page: the policy header and the nonce it put into the style.
async function serve() {
  const response = await fetch("index.html");
  const text = await response.text();
  return { policy: response.headers.get("Content-Security-Policy"), nonce: text.match(/nonce="([^"]*)"/)[1] };
}

async function probe() {
  const report = {
    preflight: await settle(invoke("native_capture_preflight")),
    unknown: await settle(invoke("no_such_command", {})),
    status: await settle(invoke("session_status", { name: "ignored" })),
    consent: await settle(invoke("answer_consent", { allow: "true" })),
    bytes: await settle(invoke("answer_consent", new Uint8Array([1, 2]))),
    forged: await channel.postMessage(
      JSON.stringify({ key: "0".repeat(64), cmd: "native_capture_preflight", args: {} })),
    frame: await fromFrame,
    opened: window.open("http://127.0.0.1:9/") === null,
    granted: await settle(invoke("plugin:window|title")),
    ungranted: await settle(invoke("plugin:window|set_title", { title: "x" })),
    styled: getComputedStyle(document.body).color,
    servedNonce: document.querySelector("style").nonce,
    serves: [await serve(), await serve()],
  };
  location.href = "http://127.0.0.1:9/";
  // A refused navigation leaves this document in place; give the decision time to land.
  await new Promise((resolve) => setTimeout(resolve, 500));
  report.location = location.href;
  await invoke("probe_report", report);
}

probe();
