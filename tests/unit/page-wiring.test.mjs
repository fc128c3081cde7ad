import assert from 'node:assert/strict';
import test from 'node:test';

import { createEventHub } from '../../src/app/events/hub.js';
import { createPageEvents, PAGE_EVENTS } from '../../src/app/events/page-events.js';
import { guard, settle } from '../../src/app/shell/guard.js';
import { createActionTable } from '../../src/app/shell/actions.js';
import { createMenuHandler } from '../../src/app/shell/menu.js';
import { callSeam } from '../../src/app/shell/seam.js';

function recorder() {
  const lines = [];
  const log = {
    error: (message, err) => lines.push(['error', message, err && err.message]),
    warn: (message, err) => lines.push(['warn', message, err && err.message]),
  };
  return { lines, log };
}

const boom = () => {
  throw new Error('boom');
};

test('the failure guard: results pass through, throws and rejections are logged with subsystem and action', async () => {
  const cases = [
    { name: 'value', fn: (a, b) => a + b, args: [2, 3], want: 5, logged: [] },
    { name: 'throw', fn: boom, want: undefined, logged: [['error', 'render fitDisplayMath failed:', 'boom']] },
    { name: 'throw with fallback', fn: boom, opts: { fallback: false }, want: false, logged: [['error', 'render fitDisplayMath failed:', 'boom']] },
    { name: 'resolved', fn: async () => 'ok', want: 'ok', logged: [] },
    {
      name: 'rejected, warned',
      fn: async () => { throw new Error('late'); },
      opts: { fallback: null, level: 'warn' },
      want: null,
      logged: [['warn', 'render fitDisplayMath failed:', 'late']],
    },
  ];
  for (const c of cases) {
    const { lines, log } = recorder();
    const got = await guard('render', 'fitDisplayMath', c.fn, { ...c.opts, log })(...(c.args || []));
    assert.equal(got, c.want, c.name);
    assert.deepEqual(lines, c.logged, c.name);
  }
  const { lines, log } = recorder();
  assert.equal(await settle('boot', 'command', Promise.reject(new Error('no')), { fallback: 7, log }), 7);
  assert.deepEqual(lines, [['error', 'boot command failed:', 'no']]);
});

test('a seam is skipped when absent, keeps its receiver, and a rejecting one resolves to undefined', async (t) => {
  t.mock.method(console, 'error', () => {});
  assert.equal(callSeam('search', undefined, 'refreshPreviewMarks'), undefined);
  assert.equal(callSeam('search', { refreshPreviewMarks: 1 }, 'refreshPreviewMarks'), undefined);
  const target = { n: 4, twice(k) { return this.n * k; }, async fails() { throw new Error('x'); } };
  assert.equal(callSeam('largeDoc', target, 'twice', 3), 12);
  assert.equal(await callSeam('largeDoc', target, 'fails'), undefined);
  assert.equal(console.error.mock.calls[0].arguments[0], 'largeDoc fails failed:');
});

test('event hub: order, then registration; a failing subscriber never stops the others; unsubscribe', async () => {
  const { lines, log } = recorder();
  const hub = createEventHub({ ping: { fields: ['n'] } }, { log });
  const heard = [];
  hub.on('ping', ({ n }) => heard.push(`a${n}`));
  const offB = hub.on('ping', ({ n }) => heard.push(`b${n}`), { order: 10 });
  hub.on('ping', boom, { name: 'broken' });
  hub.on('ping', async () => { throw new Error('later'); }, { name: 'async' });
  hub.on('ping', ({ n }) => heard.push(`first${n}`), { order: -10 });
  hub.on('ping', ({ n }) => heard.push(`c${n}`));
  hub.emit('ping', { n: 1 });
  offB();
  offB();
  hub.emit('ping', { n: 2 });
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(heard, ['first1', 'a1', 'c1', 'b1', 'first2', 'a2', 'c2']);
  assert.deepEqual(lines.map((l) => l[1]), ['broken on ping failed:', 'broken on ping failed:', 'async on ping failed:', 'async on ping failed:']);
});

test('event hub: a subscriber added while emitting waits for the next emit; payloads are read-only', () => {
  const hub = createEventHub({ ping: { fields: [] } });
  const heard = [];
  hub.on('ping', () => {
    heard.push('outer');
    if (heard.length === 1) hub.on('ping', () => heard.push('inner'));
  });
  hub.on('ping', (payload) => assert.throws(() => { payload.extra = 1; }, TypeError));
  hub.emit('ping');
  hub.emit('ping');
  assert.deepEqual(heard, ['outer', 'outer', 'inner']);
});

test('event hub: undeclared events and incomplete payloads are refused at once', () => {
  const events = createPageEvents();
  assert.throws(() => events.on('text-changed', () => {}), /unknown page event "text-changed"/);
  assert.throws(() => events.emit('nope'), /unknown page event/);
  assert.throws(() => events.emit('preview-mounted', { element: null, mode: 'full' }), /lacks generation/);
  assert.throws(() => events.on('tab-switched', 'not a function'), TypeError);
  for (const name of ['text-edited', 'tab-switched', 'preview-mounted', 'language-changed', 'theme-changed',
    'view-mode-changed', 'bibliography-changed', 'workspace-index-changed']) {
    assert.ok(events.has(name) && Array.isArray(PAGE_EVENTS[name].fields), name);
  }
});

test('action table: modules offer actions by being used; a name offered twice is a wiring error', () => {
  const table = createActionTable();
  const saved = [];
  const tabs = { switchTab() {}, actions: { saveFile: (...a) => saved.push(a) } };
  assert.equal(table.use(tabs), tabs, 'use returns the module');
  table.use({ api: 1 });
  table.use({ actions: { toggleTheme: () => 'dark' } });
  assert.deepEqual(Object.keys(table.actions).sort(), ['saveFile', 'toggleTheme']);
  assert.equal(table.run('toggleTheme'), 'dark');
  table.run('saveFile', 'a', 1);
  assert.deepEqual(saved, [['a', 1]]);
  assert.equal(table.run('insertImages'), undefined, 'an action nobody offers does nothing');
  assert.throws(() => table.use({ actions: { saveFile() {} } }), /"saveFile" is offered twice/);
  assert.throws(() => table.use({ actions: { broken: 3 } }), TypeError);
  const handleMenu = createMenuHandler(table.actions);
  assert.equal(handleMenu('toggle-theme'), true);
  assert.equal(handleMenu('find'), false, 'ids of absent features do nothing');
});
