"use strict";

const statusLine = document.getElementById("status");
const codeBlock = document.getElementById("code");
const consentBox = document.getElementById("consent");
const errorLine = document.getElementById("error");
const allowButton = document.getElementById("allow");
const declineButton = document.getElementById("decline");

// The window shell puts its bridge object into the page before this script runs.
const bridgeCore = window.__LINTOVA__?.core;
const invoke =
  bridgeCore && typeof bridgeCore.invoke === "function" ? bridgeCore.invoke.bind(bridgeCore) : null;

let nativeStreamStarted = false;
let sessionStarting = false;

function showFailure(status, failure) {
  errorLine.textContent = String(failure);
  statusLine.textContent = status;
}

function render(view) {
  codeBlock.textContent = view.code;
  if (view.state === "consent_requested") {
    statusLine.textContent = "Connection request received";
    consentBox.style.display = "block";
  } else if (view.state === "consent_granted") {
    statusLine.textContent = "Connection approved — starting secure screen sharing";
    consentBox.style.display = "none";
    startRemoteSession();
  } else if (view.state === "declined") {
    statusLine.textContent = "Connection declined";
    consentBox.style.display = "none";
  } else {
    statusLine.textContent = "Waiting for your Kestrin technician";
  }
}

function begin() {
  invoke("start_session", { name: "Customer device", server: "" }).then(
    (view) => {
      render(view);
      // Polls overlap when the host is slow; the host runs them one after another.
      setInterval(poll, 2000);
    },
    (failure) => showFailure("Unable to start support", failure),
  );
}

function poll() {
  invoke("session_status", {}).then(render, () => {});
}

function answer(allow) {
  invoke("answer_consent", { allow }).then(render, (failure) => {
    errorLine.textContent = String(failure);
  });
}

function startRemoteSession() {
  if (sessionStarting || nativeStreamStarted) return;
  sessionStarting = true;
  invoke("start_native_stream", {})
    .then(
      () => {
        nativeStreamStarted = true;
        statusLine.textContent = "Secure screen stream ready — connecting to your technician…";
        pollAnswer();
      },
      (failure) => showFailure("Screen sharing could not start", failure),
    )
    .finally(() => {
      sessionStarting = false;
    });

  function pollAnswer() {
    invoke("native_session_answer", {}).then(
      (applied) => {
        if (applied) {
          statusLine.textContent = "Secure support session is active";
        } else {
          setTimeout(pollAnswer, 1500);
        }
      },
      (failure) => showFailure("Secure connection could not start", failure),
    );
  }
}

allowButton.addEventListener("click", () => answer(true));
declineButton.addEventListener("click", () => answer(false));

if (invoke) {
  begin();
} else {
  statusLine.textContent = "Lintova could not start";
  errorLine.textContent =
    "The application bridge is unavailable. Please close this window and open the latest Kestrin build.";
}
