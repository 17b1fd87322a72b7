// The page API: the one global through which the app's pages reach the shell. Injected into
// the top frame of every window's page before the page's own scripts run. The shell calls
// this function with the window's label and the key that its calls carry: frames inside the
// page get neither, so the shell can tell their messages apart.
(function (WINDOW_LABEL, CALL_KEY) {
  "use strict";
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.brael;
  if (!handler || window.__BRAEL__) return;

  // Every call settles exactly once: with the shell's answer, or with its error text.
  function call(name, args) {
    return handler.postMessage({ cmd: name, args: args === undefined ? {} : args, key: CALL_KEY });
  }

  const listeners = new Map();
  let nextListenerId = 1;

  function listen(event, callback) {
    if (typeof event !== "string" || typeof callback !== "function") {
      return Promise.reject(new TypeError("listen needs an event name and a function"));
    }
    return call("brael:event.listen", { event: event }).then(function () {
      const id = nextListenerId++;
      listeners.set(id, { event: event, callback: callback });
      return function unlisten() {
        listeners.delete(id);
      };
    });
  }

  // Called by the shell for each event; only listeners present now receive it.
  function deliver(event, payload) {
    const current = Array.from(listeners.values()).filter(function (l) { return l.event === event; });
    for (const l of current) {
      try {
        l.callback({ event: event, windowLabel: WINDOW_LABEL, payload: payload });
      } catch (error) {
        console.error("[Brael] Listener for " + event + " failed:", error);
      }
    }
  }

  const currentWindow = Object.freeze({
    label: WINDOW_LABEL,
    listen: listen,
    startDragging: function () { return call("brael:window.start_dragging"); },
    setFullscreen: function (fullscreen) { return call("brael:window.set_fullscreen", { value: !!fullscreen }); },
  });

  function fetchThroughShell(url, options) {
    const o = options || {};
    return call("brael:http.fetch", {
      url: String(url),
      method: o.method || "GET",
      headers: o.headers || {},
      body: o.body === undefined || o.body === null ? null : String(o.body),
    });
  }

  // Primary-button presses on a drag region move the window natively; controls inside the
  // region keep their clicks.
  const DRAG_ATTRIBUTE = "data-brael-drag-region";
  const INTERACTIVE = "button, a, input, select, textarea, label, [contenteditable], [role=button]";
  document.addEventListener("mousedown", function (e) {
    if (e.button !== 0 || e.detail > 1 || !(e.target instanceof Element)) return;
    const region = e.target.closest("[" + DRAG_ATTRIBUTE + "]");
    if (!region) return;
    const control = e.target.closest(INTERACTIVE);
    if (control && region.contains(control)) return;
    e.preventDefault();
    call("brael:window.start_dragging").catch(function () {});
  }, true);

  Object.defineProperty(window, "__BRAEL__", {
    value: Object.freeze({
      core: Object.freeze({ invoke: call }),
      invoke: call,
      event: Object.freeze({ listen: listen }),
      window: Object.freeze({ getCurrent: function () { return currentWindow; } }),
      opener: Object.freeze({ openUrl: function (url) { return call("brael:opener.open_url", { url: String(url) }); } }),
      http: Object.freeze({ fetch: fetchThroughShell }),
      clipboard: Object.freeze({
        writeText: function (text) { return call("brael:clipboard.write_text", { text: String(text) }); },
        readText: function () { return call("brael:clipboard.read_text"); },
      }),
    }),
    enumerable: false,
  });
  Object.defineProperty(window, "__BRAEL_DELIVER__", { value: deliver, enumerable: false });
})
