// Where API keys live. Held in memory for now: nothing is ever written to web storage,
// the session or a log. The desktop build puts them in the platform's secret store.

export function createSecretStore() {
  const held = new Map();
  return {
    /** Whether keys outlive this page. */
    persistent: false,
    async get(name) {
      return held.has(name) ? held.get(name) : null;
    },
    async set(name, value) {
      held.set(name, String(value));
    },
    async remove(name) {
      held.delete(name);
    },
  };
}
