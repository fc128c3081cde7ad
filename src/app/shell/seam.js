// Calls into features that may not be present in this build of the page: a missing
// module or function is skipped, and a failing one is logged without stopping the caller.

/** Calls target[name](...args) when present; returns its result, or undefined. */
export function callSeam(target, name, ...args) {
  const fn = target && target[name];
  if (typeof fn !== 'function') return undefined;
  try {
    return fn.apply(target, args);
  } catch (err) {
    console.error(`${name} failed:`, err);
    return undefined;
  }
}
