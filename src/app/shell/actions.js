// The page's action table, collected from the modules that offer actions. Each module
// returns `actions` (name -> function) beside its API; the composition hands every
// module to `use`, and the menu, the toolbar and the keys run actions by name. A new
// subsystem adds its actions by being composed: there is no central list to edit.

export function createActionTable() {
  const table = Object.create(null);

  /** Takes a module's `actions` into the table; returns the module. Two offers of one name are a wiring error. */
  function use(module) {
    const offered = module && module.actions;
    for (const [name, fn] of Object.entries(offered || {})) {
      if (typeof fn !== 'function') throw new TypeError(`action "${name}" is not a function`);
      if (name in table) throw new Error(`action "${name}" is offered twice`);
      table[name] = fn;
    }
    return module;
  }

  /** Runs an action by name when some module offers it; returns its result, or undefined. */
  function run(name, ...args) {
    const fn = table[name];
    return typeof fn === 'function' ? fn(...args) : undefined;
  }

  return { use, run, actions: table };
}
