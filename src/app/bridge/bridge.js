// The only module that knows the desktop host's page-side bridge (window.__TOVA__).
// Without it (standalone mode) every command yields null and events never arrive.
import { guard } from '../shell/guard.js';
import { cleanLabel, MAIN_LABEL } from './label.js';

const noop = () => {};
// Where the page scheme hands out a text kept under a one-time token.
const TEXT_ROOT = 'tova://app/text/';

function readShell(win) {
  try {
    const shell = win.__TOVA__;
    return shell && typeof shell.invoke === 'function' ? shell : null;
  } catch (err) {
    console.warn('bridge: reading the host bridge failed; running standalone', err);
    return null;
  }
}

function readLabel(shell) {
  try {
    return cleanLabel(shell.label);
  } catch (err) {
    console.warn('bridge: reading the window label failed', err);
    return MAIN_LABEL;
  }
}

/** An event handler whose throw or rejection is logged, not lost. */
function guarded(name, handler) {
  return guard('bridge', `event "${name}" handler`, handler);
}

export function createBridge(win) {
  const shell = readShell(win);
  const available = shell !== null;
  const shellWindow = (available && shell.window) || {};

  /** Calls a host command; resolves its value (null for nothing) or rejects with its error string. */
  function invoke(cmd, args = {}) {
    if (!available) return Promise.resolve(null);
    return new Promise((resolve) => resolve(shell.invoke(cmd, args))).then((v) => (v === undefined ? null : v));
  }

  /**
   * The answer to a question the host's bridge asked as the document was created (the
   * boot's first questions, and opening the window's file), taken once; without one, the
   * command is called now.
   */
  function askEarly(cmd, args = {}) {
    let answer = null;
    try {
      answer = available && typeof shell.early === 'function' ? shell.early(cmd, args) : null;
    } catch (err) {
      console.warn(`bridge: taking the early answer to ${cmd} failed`, err);
    }
    if (!answer) return invoke(cmd, args);
    return Promise.resolve(answer).then((v) => (v === undefined ? null : v));
  }

  /**
   * The text of a host-kept file fetched from the page scheme by its one-time token: the
   * body arrives as text in one piece instead of one JSON string through the channel.
   * (fetch() cannot reach the custom scheme in this engine; XMLHttpRequest can.)
   */
  function fetchKeptText(token) {
    return new Promise((resolve, reject) => {
      const xhr = new win.XMLHttpRequest();
      xhr.open('GET', TEXT_ROOT + encodeURIComponent(token));
      xhr.responseType = 'text';
      xhr.onload = () => {
        if (xhr.status === 200 && typeof xhr.response === 'string') resolve(xhr.response);
        else reject(new Error(`the text request answered ${xhr.status}`));
      };
      xhr.onerror = () => reject(new Error('the text request failed'));
      xhr.onabort = () => reject(new Error('the text request was aborted'));
      xhr.send();
    });
  }

  /**
   * A file's text, decoded by the host (`read_file_text`: a small text inline, a large one
   * fetched by token); any failure of that road reads through `read_file_at`, whose
   * answer (or error) stands. With `early`, the answer the host's bridge asked for while
   * the page loaded is taken.
   */
  async function readText(path, { early = false } = {}) {
    if (!available) return null;
    try {
      const answer = await (early ? askEarly : invoke)('read_file_text', { path });
      if (answer && typeof answer.text === 'string') return answer.text;
      if (answer && typeof answer.token === 'string') return await fetchKeptText(answer.token);
      throw new Error('read_file_text answered neither a text nor a token');
    } catch (err) {
      console.warn('bridge: reading through read_file_text failed; using read_file_at:', path, err);
    }
    return (early ? askEarly : invoke)('read_file_at', { path });
  }

  /** Registers a handler for a host event; returns the function that removes it. */
  function listen(event, handler) {
    if (!available || typeof shell.listen !== 'function') return noop;
    const unlisten = shell.listen(event, guarded(event, handler));
    return typeof unlisten === 'function' ? unlisten : noop;
  }

  function callWindow(op, ...args) {
    if (typeof shellWindow[op] !== 'function') return undefined;
    try {
      const result = shellWindow[op](...args);
      if (result && typeof result.catch === 'function') {
        result.catch((err) => console.warn(`window operation ${op} failed:`, err));
      }
      return result;
    } catch (err) {
      console.warn(`window operation ${op} failed:`, err);
      return undefined;
    }
  }

  const windowOps = {
    /** handler(ev) may be async; ev.preventDefault() keeps the window open. */
    onCloseRequested(handler) {
      if (!available || typeof shellWindow.onCloseRequested !== 'function') return noop;
      const unlisten = shellWindow.onCloseRequested(handler);
      return typeof unlisten === 'function' ? unlisten : noop;
    },
    /** Closes for good, without another close request. */
    close() {
      if (available) callWindow('close');
      else win.close();
    },
    setSize: (w, h) => callWindow('setSize', w, h),
    setMinSize: (w, h) => callWindow('setMinSize', w, h),
    startDragging: () => callWindow('startDragging'),
    setFullscreen: (on) => Promise.resolve(callWindow('setFullscreen', on)),
    isFullscreen: () => Promise.resolve(available ? callWindow('isFullscreen') : false).then(Boolean),
  };

  /** Opens a web address in the system's handler (desktop host only). */
  function openUrl(url) {
    if (!available || typeof shell.openUrl !== 'function') return;
    try {
      Promise.resolve(shell.openUrl(url)).catch((err) => console.warn('opening a link failed:', url, err));
    } catch (err) {
      console.warn('opening a link failed:', url, err);
    }
  }

  return Object.freeze({
    available,
    label: available ? readLabel(shell) : MAIN_LABEL,
    invoke,
    askEarly,
    readText,
    listen,
    window: Object.freeze(windowOps),
    openUrl,
  });
}
