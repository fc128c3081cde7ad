// A small typed event hub. The events it carries are declared up front in a catalogue
// (name -> the payload's fields); emitting or subscribing to an undeclared name is a
// programming error and throws at once. Subscribers run in ascending `order` (default
// 0), equal orders in the order they subscribed, each under the failure guard: one that
// throws or rejects is logged with its event and never stops the subscribers after it.
import { guard } from '../shell/guard.js';

/**
 * catalogue: { [event]: { fields: [names the payload carries], ... } }.
 * Returns { on(event, fn, { order, name }) -> unsubscribe, emit(event, payload), has(event) }.
 */
export function createEventHub(catalogue, { log = console } = {}) {
  const subscribers = new Map(Object.keys(catalogue).map((name) => [name, []]));
  let serial = 0;

  function listFor(event) {
    const list = subscribers.get(event);
    if (!list) throw new Error(`unknown page event "${event}"`);
    return list;
  }

  /** Subscribes fn(payload); `name` says who listens, for the log. Returns the unsubscribe function. */
  function on(event, fn, { order = 0, name = 'subscriber' } = {}) {
    if (typeof fn !== 'function') throw new TypeError(`"${event}" subscriber is not a function`);
    const list = listFor(event);
    const entry = { order, serial: serial++, run: guard(name, `on ${event}`, fn, { log }) };
    list.push(entry);
    list.sort((a, b) => a.order - b.order || a.serial - b.serial);
    return () => {
      const i = list.indexOf(entry);
      if (i >= 0) list.splice(i, 1);
    };
  }

  /** Runs the event's subscribers with the payload (frozen: a subscriber reads it, never changes it). */
  function emit(event, payload = {}) {
    const list = listFor(event);
    const missing = catalogue[event].fields.filter((field) => !(field in payload));
    if (missing.length > 0) throw new TypeError(`"${event}" payload lacks ${missing.join(', ')}`);
    const frozen = Object.freeze({ ...payload });
    for (const entry of [...list]) entry.run(frozen);
  }

  return { on, emit, has: (event) => subscribers.has(event) };
}
