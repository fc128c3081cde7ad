// The page's one failure guard. A subsystem's step that throws, or returns a promise
// that rejects, is logged with the subsystem and the action it was doing, and the
// caller carries on with a fallback value: one failing part never stops the others.

/**
 * Wraps fn. The wrapper returns fn's result; a throw gives `fallback`, and a promise
 * result comes back as a promise that resolves to `fallback` when fn's rejects.
 * Options: fallback (undefined), level ('error' or 'warn'), log (console).
 */
export function guard(subsystem, action, fn, { fallback, level = 'error', log = console } = {}) {
  const report = (err) => {
    log[level](`${subsystem} ${action} failed:`, err);
    return fallback;
  };
  return function guarded(...args) {
    let result;
    try {
      result = fn.apply(this, args);
    } catch (err) {
      return report(err);
    }
    return result && typeof result.then === 'function' ? result.then(undefined, report) : result;
  };
}

/** A promise already under way, guarded the same way: resolves to its value or to `fallback`. */
export function settle(subsystem, action, promise, options) {
  return guard(subsystem, action, () => promise, options)();
}
