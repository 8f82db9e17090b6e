"use strict";

// Stand-in for the window shell's bridge object. A scenario scripts each command's replies;
// the page's calls and every change of its texts are kept in a result element that the test
// reads from the dumped DOM.
const lintovaStub = (() => {
  const started = performance.now();
  const now = () => Math.round(performance.now() - started);
  const calls = [];
  const changes = { status: [], code: [], error: [] };
  let replies = {};

  const result = document.createElement("pre");
  result.id = "stub-result";
  document.body.append(result);

  function consentShown() {
    return getComputedStyle(document.getElementById("consent")).display !== "none";
  }

  function writeResult() {
    const record = {
      calls,
      changes,
      status: document.getElementById("status").textContent,
      code: document.getElementById("code").textContent,
      error: document.getElementById("error").textContent,
      consentShown: consentShown(),
    };
    // Keep the JSON free of characters that the DOM dump would turn into entities.
    result.textContent = JSON.stringify(record).replace(
      /[&<>\u00a0]/g,
      (c) => "\\u" + c.charCodeAt(0).toString(16).padStart(4, "0"),
    );
  }

  for (const id of Object.keys(changes)) {
    const element = document.getElementById(id);
    new MutationObserver(() => {
      changes[id].push({ text: element.textContent, at: now() });
      writeResult();
    }).observe(element, { childList: true, characterData: true, subtree: true });
  }
  new MutationObserver(writeResult).observe(document.getElementById("consent"), {
    attributes: true,
  });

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
      setTimeout(() => {
        call.answeredAt = now();
        writeResult();
        if ("fail" in reply) reject(reply.fail);
        else resolve(reply.ok);
      }, reply.after || 0);
    });
  }

  writeResult();
  return {
    invoke,
    // Replies by command name: a list of {ok: value} | {fail: value} | {pending: true},
    // each optionally with `after` milliseconds before it arrives.
    script(table) {
      replies = table;
      window.__LINTOVA__ = { core: { invoke } };
    },
    clickAt(ms, id) {
      setTimeout(() => document.getElementById(id).click(), ms);
    },
  };
})();
