// Calls into features that may not be present in this build of the page: a missing
// module or function is skipped, and a failing one (a throw or a rejected promise) is
// logged under the failure guard without stopping the caller.
import { guard } from './guard.js';

/** Calls target[name](...args) when present; returns its result, or undefined. */
export function callSeam(subsystem, target, name, ...args) {
  const fn = target && target[name];
  if (typeof fn !== 'function') return undefined;
  return guard(subsystem, name, fn).apply(target, args);
}
