"use strict";
// The technician's side of one support session: asks the device for a connection, answers
// the agent's native offer and shows the desktop. What it decoded goes back to the service,
// so that tests and benchmarks can read it there.

const remoteId = decodeURIComponent(location.pathname.split("/")[2]);
const base = `/technician/${encodeURIComponent(remoteId)}`;
const statusLine = document.getElementById("status");
const errorLine = document.getElementById("error");
const framesLine = document.getElementById("frames");
const video = document.getElementById("video");
const report = {
  status: "",
  frames_decoded: 0,
  width: 0,
  height: 0,
  pixel: null,
  pixel_at: null,
  first_frame_at: null,
};
const reportInterval = 250;
const pollInterval = 500;

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function show(text) {
  statusLine.textContent = text;
  report.status = text;
}

function call(method, action, body) {
  const options = { method, cache: "no-store" };
  if (body !== undefined) {
    options.headers = { "Content-Type": "application/json" };
    options.body = JSON.stringify(body);
  }
  return fetch(`${base}/${action}`, options);
}

// Polls a route until `pick` takes a value from its JSON reply; 404 means "not yet".
async function until(action, pick) {
  for (;;) {
    const reply = await call("GET", action);
    if (reply.ok) {
      const value = pick(await reply.json());
      if (value !== undefined) return value;
    } else if (reply.status !== 404) {
      throw new Error(`${action} answered ${reply.status}`);
    }
    await pause(pollInterval);
  }
}

function gathered(peer) {
  return new Promise((resolve) => {
    const check = () => peer.iceGatheringState === "complete" && resolve();
    peer.addEventListener("icegatheringstatechange", check);
    check();
  });
}

// Both ends run on this machine; other candidates would only tell about its networks.
function loopbackCandidatesOnly(sdp) {
  return sdp
    .split("\r\n")
    .filter((line) => !line.startsWith("a=candidate:") || line.split(" ")[4]?.startsWith("127."))
    .join("\r\n");
}

async function answerOffer(offer) {
  const peer = new RTCPeerConnection({ iceServers: [] });
  peer.addEventListener("track", (event) => {
    video.srcObject = event.streams[0] ?? new MediaStream([event.track]);
  });
  await peer.setRemoteDescription({ type: "offer", sdp: offer });
  await peer.setLocalDescription(await peer.createAnswer());
  await gathered(peer);
  return { peer, sdp: loopbackCandidatesOnly(peer.localDescription.sdp) };
}

// One pixel at nine tenths of the picture's width and height, away from the agent's window.
function samplePixels() {
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 1;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  const onFrame = (now, frame) => {
    report.first_frame_at ??= Date.now();
    report.width = frame.width;
    report.height = frame.height;
    const x = Math.floor(frame.width * 0.9);
    const y = Math.floor(frame.height * 0.9);
    // The first callback can come while the element has no data yet, and drawImage then draws
    // nothing: the canvas's transparent black would pass for the picture.
    if (video.readyState >= video.HAVE_CURRENT_DATA) {
      context.drawImage(video, x, y, 1, 1, 0, 0, 1, 1);
      report.pixel = Array.from(context.getImageData(0, 0, 1, 1).data.slice(0, 3));
      report.pixel_at = [x, y];
    }
    video.requestVideoFrameCallback(onFrame);
  };
  video.requestVideoFrameCallback(onFrame);
}

async function framesDecoded(peer) {
  let decoded = 0;
  (await peer.getStats()).forEach((entry) => {
    if (entry.type === "inbound-rtp" && entry.kind === "video") decoded = entry.framesDecoded ?? 0;
  });
  return decoded;
}

// Sends the report whenever it changed; one request at a time.
async function keepReporting(peer) {
  let sent = "";
  for (;;) {
    if (peer) report.frames_decoded = await framesDecoded(peer);
    framesLine.textContent = `${report.frames_decoded} frames decoded, ${report.width} × ${report.height}`;
    const text = JSON.stringify(report);
    if (text !== sent) {
      const reply = await call("POST", "report", report).catch(() => null);
      if (reply?.ok) sent = text;
    }
    await pause(reportInterval);
  }
}

async function connect() {
  show("Asking the customer for a connection…");
  const asked = await call("POST", "connect");
  if (!asked.ok) throw new Error(`No device with the ID ${remoteId} is registered.`);
  const decided = ["consent_granted", "declined"];
  const state = await until("state", (reply) =>
    decided.includes(reply.state) ? reply.state : undefined,
  );
  if (state === "declined") {
    show("The customer declined the connection");
    return null;
  }
  show("Connection approved — waiting for the screen stream");
  const offer = await until("native-offer", (reply) => reply.sdp);
  const { peer, sdp } = await answerOffer(offer);
  const posted = await call("POST", "native-answer", { sdp });
  if (!posted.ok) throw new Error(`The answer was refused (${posted.status}).`);
  samplePixels();
  show("Answer sent — the customer's desktop appears below");
  return peer;
}

document.getElementById("remote-id").textContent = remoteId;
connect()
  .then((peer) => keepReporting(peer))
  .catch((error) => {
    show("The connection could not be made");
    errorLine.textContent = String(error.message ?? error);
    keepReporting(null);
  });
