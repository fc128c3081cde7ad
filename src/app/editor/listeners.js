// An ordered set of change listeners; one that throws does not stop the others.
import { guard } from '../shell/guard.js';

export function createListenerSet(onError = null) {
  const log = onError ? { error: (_message, err) => onError(err) } : console;
  const listeners = [];
  return {
    add(fn) {
      if (typeof fn === 'function' && !listeners.includes(fn)) listeners.push(fn);
    },
    remove(fn) {
      const i = listeners.indexOf(fn);
      if (i >= 0) listeners.splice(i, 1);
    },
    emit(event) {
      for (const fn of [...listeners]) guard('editor', 'change listener', fn, { log })(event);
    },
  };
}
