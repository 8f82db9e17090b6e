const status = document.getElementById("status");
const error = document.getElementById("error");
const invoke = window.__LINTOVA__?.core?.invoke;

if (!invoke) {
  status.textContent = "Lintova could not start";
  error.textContent = "The application bridge is unavailable.";
} else {
  invoke("native_capture_preflight")
    .then(() => invoke("start_session", { name: "Customer device", server: "" }))
    .then((view) => { status.textContent = `Your Lintova ID: ${view.code}`; })
    .catch((failure) => {
      status.textContent = "Unable to start support";
      error.textContent = String(failure);
    });
}
