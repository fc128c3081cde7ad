// The only module that knows the desktop host's page-side bridge (window.__TOVA__).
// Without it (standalone mode) every command yields null and events never arrive.
import { guard } from '../shell/guard.js';
import { cleanLabel, MAIN_LABEL } from './label.js';

const noop = () => {};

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
    listen,
    window: Object.freeze(windowOps),
    openUrl,
  });
}
