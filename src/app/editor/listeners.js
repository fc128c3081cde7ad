// An ordered set of change listeners; one that throws does not stop the others.

export function createListenerSet(onError = (err) => console.error('change listener failed:', err)) {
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
      for (const fn of [...listeners]) {
        try {
          fn(event);
        } catch (err) {
          onError(err);
        }
      }
    },
  };
}
