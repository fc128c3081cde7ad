// Where API keys live. In the desktop application: the platform's protected per-user store,
// reached through the host's "shell:secret-*" operations; a store that cannot be reached
// rejects with the host's message and nothing falls back to plain text. Standalone, keys
// are held in this page's memory only. Keys never go to web storage, the session or a log.

const OPS = Object.freeze({ get: 'shell:secret-get', set: 'shell:secret-set', remove: 'shell:secret-delete' });

/** A rejection of the host as an Error carrying its message. */
function storeError(err) {
  if (err instanceof Error) return err;
  return new Error(typeof err === 'string' && err ? err : 'the secret store failed');
}

function hostStore(bridge) {
  const call = (op, args) => bridge.invoke(op, args).catch((err) => {
    throw storeError(err);
  });
  return {
    persistent: true,
    async get(name) {
      const value = await call(OPS.get, { name: String(name) });
      return typeof value === 'string' ? value : null;
    },
    async set(name, value) {
      await call(OPS.set, { name: String(name), value: String(value) });
    },
    async remove(name) {
      await call(OPS.remove, { name: String(name) });
    },
  };
}

function memoryStore() {
  const held = new Map();
  return {
    persistent: false,
    async get(name) {
      return held.has(String(name)) ? held.get(String(name)) : null;
    },
    async set(name, value) {
      held.set(String(name), String(value));
    },
    async remove(name) {
      held.delete(String(name));
    },
  };
}

/** {get, set, remove}(name) → promise, and `persistent`: whether keys outlive this page. */
export function createSecretStore({ bridge } = {}) {
  return bridge && bridge.available ? hostStore(bridge) : memoryStore();
}
