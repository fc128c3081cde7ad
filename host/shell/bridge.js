// The page's bridge to the host, injected before any page script runs. It defines one frozen
// global, window.__TOVA__, and talks to the host object "tova" over Qt WebChannel, passing
// strings only: call(id, name, argsJson), reply(id, ok, json), event(name, payloadJson).
(function () {
  'use strict';
  if (window.__TOVA__) return;

  /*__QWEBCHANNEL_JS__*/

  const label = /*__TOVA_LABEL__*/;
  const pending = new Map();
  const listeners = new Map();
  const closeHandlers = new Set();
  const queued = [];
  let host = null;
  let nextId = 1;
  let closing = false;

  function send(name, args) {
    return new Promise((resolve, reject) => {
      let text;
      try {
        text = JSON.stringify(args === undefined || args === null ? {} : args);
      } catch (e) {
        reject(String((e && e.message) || e));
        return;
      }
      if (typeof text !== 'string') {
        reject('arguments of ' + name + ' cannot be sent as JSON');
        return;
      }
      const id = nextId++;
      pending.set(id, { resolve, reject });
      if (host) host.call(id, name, text);
      else queued.push([id, name, text]);
    });
  }

  function parse(text) {
    try {
      return JSON.parse(text);
    } catch (e) {
      return text;
    }
  }

  function onReply(id, ok, text) {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    const value = parse(text);
    if (ok) call.resolve(value);
    else call.reject(typeof value === 'string' ? value : String(value));
  }

  async function onCloseRequested() {
    if (closing) return;  // one close round at a time
    closing = true;
    let prevented = false;
    const ev = {
      preventDefault() { prevented = true; },
      isPreventDefault() { return prevented; },
    };
    try {
      for (const handler of Array.from(closeHandlers)) await handler(ev);
    } catch (e) {
      // A failing handler keeps the window open: closing could lose the user's work.
      console.error('[tova] close handler failed:', e);
      prevented = true;
    } finally {
      closing = false;
    }
    if (!prevented) send('shell:close');
  }

  function onEvent(name, text) {
    if (name === 'tova://close-requested') {
      onCloseRequested();
      return;
    }
    const handlers = listeners.get(name);
    if (!handlers) return;
    const payload = parse(text);
    for (const handler of Array.from(handlers)) {
      try {
        handler(payload);
      } catch (e) {
        console.error('[tova] handler of event ' + name + ' failed:', e);
      }
    }
  }

  function listen(event, handler) {
    const name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Set());
    const entry = (payload) => handler(payload);  // one registration per call
    listeners.get(name).add(entry);
    return () => {
      const handlers = listeners.get(name);
      if (handlers) handlers.delete(entry);
    };
  }

  function onCloseRequestedHandler(handler) {
    const entry = (ev) => handler(ev);
    closeHandlers.add(entry);
    if (closeHandlers.size === 1) send('shell:intercept-close', { on: true });
    return () => {
      if (!closeHandlers.delete(entry)) return;
      if (closeHandlers.size === 0) send('shell:intercept-close', { on: false });
    };
  }

  function connect(attempt) {
    const transport = window.qt && window.qt.webChannelTransport;
    if (!transport) {
      if (attempt < 400) setTimeout(() => connect(attempt + 1), 5);
      else console.error('[tova] the host channel is missing; commands will not be answered');
      return;
    }
    new QWebChannel(transport, (channel) => {
      host = channel.objects.tova;
      host.reply.connect(onReply);
      host.event.connect(onEvent);
      host.call(0, 'shell:ready', '{}');
      for (const [id, name, text] of queued.splice(0)) host.call(id, name, text);
    });
  }

  // The questions every page asks first while it boots, asked as the document is created:
  // their answers travel while the page is still loading. Each is handed out once, to the
  // same command with the same arguments.
  const early = new Map();
  const earlyKey = (name, args) => String(name) + ' ' + JSON.stringify(args === undefined || args === null ? {} : args);
  function askEarly(name, args) {
    const answer = send(name, args);
    answer.catch(() => {});  // the page sees the failure when it takes the answer
    early.set(earlyKey(name, args), answer);
    return answer;
  }
  function takeEarly(name, args) {
    let key;
    try {
      key = earlyKey(name, args);
    } catch (e) {
      return null;
    }
    const answer = early.get(key);
    early.delete(key);
    return answer || null;
  }
  // The same answer without taking it: the early preview reads what the boot takes later.
  function peekEarly(name, args) {
    try {
      return early.get(earlyKey(name, args)) || null;
    } catch (e) {
      return null;
    }
  }

  const windowApi = Object.freeze({
    onCloseRequested: onCloseRequestedHandler,
    close: () => send('shell:close'),
    setSize: (width, height) => send('shell:set-size', { width, height }),
    setMinSize: (width, height) => send('shell:set-min-size', { width, height }),
    startDragging: () => send('shell:start-dragging'),
    setFullscreen: (on) => send('shell:set-fullscreen', { on: !!on }),
    isFullscreen: () => send('shell:is-fullscreen'),
  });

  Object.defineProperty(window, '__TOVA__', {
    value: Object.freeze({
      label,
      invoke: (cmd, args) => send(String(cmd), args),
      early: takeEarly,
      peek: peekEarly,
      listen,
      window: windowApi,
      openUrl: (url) => send('shell:open-url', { url: String(url) }),
    }),
    writable: false,
    configurable: false,
    enumerable: false,
  });

  connect(0);
  // Viewer and AI panel windows never take a document. A window given a file opens it first
  // thing (claim, text, time): those are asked as soon as its path is known. The file comes
  // first, since its text is what the window shows first (the early preview).
  if (!/^(mermaid|ai-panel)-/.test(label)) {
    askEarly('take_window_file').then((path) => {
      if (typeof path !== 'string' || path === '') return;
      for (const name of ['read_file_text', 'claim_file', 'file_mtime']) askEarly(name, { path });
    }, () => {});
  }
  askEarly('app_icon_path');
  askEarly('take_viewer_content');
})();
