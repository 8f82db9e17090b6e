"use strict";

// Stand-in for the window shell's bridge object. A scenario scripts each command's replies;
// the page's calls and every change of its texts are kept in a result element that the test
// reads from the dumped DOM.
//
// Until the browser hands the page its virtual clock, a little after the load, the clock
// follows real time and a busy machine shows in every delay. So the scripted run starts only
// once the clock is virtual: replies and clicks are held until then, and the result is kept
// as it stood when the run's length of page time had passed since that start.
const lintovaStub = (() => {
  const started = performance.now();
  const now = () => Math.round(performance.now() - started);
  const calls = [];
  const changes = { status: [], code: [], error: [] };
  let replies = {};
  let running = false;
  let ended = false;
  const held = [];

  const result = document.createElement("pre");
  result.id = "stub-result";
  document.body.append(result);

  function consentShown() {
    return getComputedStyle(document.getElementById("consent")).display !== "none";
  }

  // The last write, when the run ends, is final.
  function writeResult(final = false) {
    if (ended) return;
    const record = {
      calls,
      changes,
      status: document.getElementById("status").textContent,
      code: document.getElementById("code").textContent,
      error: document.getElementById("error").textContent,
      consentShown: consentShown(),
      ended: final,
    };
    // Keep the JSON free of characters that the DOM dump would turn into entities.
    result.textContent = JSON.stringify(record).replace(
      /[&<>\u00a0]/g,
      (c) => "\\u" + c.charCodeAt(0).toString(16).padStart(4, "0"),
    );
    ended = final;
  }

  for (const id of Object.keys(changes)) {
    const element = document.getElementById(id);
    new MutationObserver(() => {
      changes[id].push({ text: element.textContent, at: now() });
      writeResult();
    }).observe(element, { childList: true, characterData: true, subtree: true });
  }
  new MutationObserver(() => writeResult()).observe(document.getElementById("consent"), {
    attributes: true,
  });

  // A virtual clock stands still while a task runs; a real one moves within microseconds,
  // far sooner than these reads take.
  function clockIsVirtual() {
    const at = performance.now();
    for (let i = 0; i < 100000; i++) {
      if (performance.now() !== at) return false;
    }
    return true;
  }

  function whenRunning(action) {
    if (running) action();
    else held.push(action);
  }

  // The last scripted reply of a command repeats; an unscripted command never answers.
  function nextReply(name) {
    const queue = replies[name] || [{ pending: true }];
    return queue.length > 1 ? queue.shift() : queue[0];
  }

  function invoke(name, args) {
    const call = { name, args, at: now() };
    calls.push(call);
    writeResult();
    const reply = nextReply(name);
    if (reply.pending) return new Promise(() => {});
    return new Promise((resolve, reject) => {
      whenRunning(() =>
        setTimeout(() => {
          call.answeredAt = now();
          writeResult();
          if ("fail" in reply) reject(reply.fail);
          else resolve(reply.ok);
        }, reply.after || 0),
      );
    });
  }

  writeResult();
  return {
    invoke,
    // Called by the harness with the run's length in milliseconds of page time.
    runFor(length) {
      const startOnceVirtual = () => {
        if (!clockIsVirtual()) {
          setTimeout(startOnceVirtual, 0);
          return;
        }
        running = true;
        setTimeout(() => writeResult(true), length);
        for (const action of held.splice(0)) action();
      };
      startOnceVirtual();
    },
    // Replies by command name: a list of {ok: value} | {fail: value} | {pending: true},
    // each optionally with `after` milliseconds before it arrives.
    script(table) {
      replies = table;
      window.__LINTOVA__ = { core: { invoke } };
    },
    // `ms` counts from the start of the run.
    clickAt(ms, id) {
      whenRunning(() => setTimeout(() => document.getElementById(id).click(), ms));
    },
  };
})();
