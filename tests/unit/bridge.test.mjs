// The bridge to the desktop host, and standalone mode without it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createBridge } from '../../src/app/bridge/bridge.js';
import { cleanLabel } from '../../src/app/bridge/label.js';

const quiet = (t) => {
  for (const m of ['warn', 'error']) t.mock.method(console, m, () => {});
};

test('window labels are cleaned for use in file paths', () => {
  const cases = [
    ['main', 'main'], ['file-12', 'file-12'], ['ai-panel-3', 'ai-panel-3'], ['a b/c\\d:é', 'a_b_c_d__'],
    ['', 'main'], [undefined, 'main'], [7, 'main'],
  ];
  for (const [raw, want] of cases) assert.equal(cleanLabel(raw), want, String(raw));
});

test('standalone: every command yields null, events never arrive, label is main', async () => {
  let closed = 0;
  const bridge = createBridge({ close: () => closed++ });
  assert.equal(bridge.available, false);
  assert.equal(bridge.label, 'main');
  assert.equal(await bridge.invoke('take_window_file'), null);
  assert.equal(typeof bridge.listen('menu-action', () => {}), 'function');
  assert.equal(await bridge.window.isFullscreen(), false);
  bridge.openUrl('https://example.com/');
  bridge.window.close();
  assert.equal(closed, 1, 'standalone close is the page window close');
});

test('with the host: results, error strings and thrown errors all arrive as promises', async (t) => {
  quiet(t);
  const seen = [];
  const shell = {
    label: 'file-3',
    invoke(cmd, args) {
      seen.push([cmd, args]);
      if (cmd === 'read_file_at') return Promise.reject('读取失败: no such file');
      if (cmd === 'sync_throw') throw new Error('bridge gone');
      if (cmd === 'nothing') return undefined;
      return Promise.resolve(`ok ${cmd}`);
    },
  };
  const bridge = createBridge({ __TOVA__: shell });
  assert.equal(bridge.available, true);
  assert.equal(bridge.label, 'file-3');
  assert.equal(await bridge.invoke('app_version'), 'ok app_version');
  await assert.rejects(bridge.invoke('read_file_at', { path: '/x' }), (e) => e === '读取失败: no such file');
  await assert.rejects(bridge.invoke('sync_throw'), /bridge gone/);
  assert.equal(await bridge.invoke('nothing'), null);
  assert.deepEqual(seen[0], ['app_version', {}]);
  assert.deepEqual(seen[1], ['read_file_at', { path: '/x' }]);
});

test('event handlers that throw or reject are contained; unlisten is passed through', async (t) => {
  quiet(t);
  const handlers = [];
  let removed = 0;
  const shell = {
    label: 'main',
    invoke: () => Promise.resolve(null),
    listen(name, h) {
      handlers.push(h);
      return () => removed++;
    },
    openUrl: () => Promise.reject(new Error('denied')),
    window: { close: () => { throw new Error('gone'); } },
  };
  const bridge = createBridge({ __TOVA__: shell });
  const got = [];
  const unlisten = bridge.listen('focus-file', (p) => { got.push(p); throw new Error('handler bug'); });
  bridge.listen('menu-action', async () => { throw new Error('async bug'); });
  assert.doesNotThrow(() => handlers[0]('/a.md'));
  assert.doesNotThrow(() => handlers[1]('save'));
  assert.deepEqual(got, ['/a.md']);
  unlisten();
  assert.equal(removed, 1);
  assert.doesNotThrow(() => bridge.openUrl('https://example.com/'));
  assert.doesNotThrow(() => bridge.window.close());
  await new Promise((r) => setImmediate(r));
  assert.equal(console.error.mock.callCount(), 2, 'both handler failures are logged');
});

test('a broken bridge global counts as standalone', (t) => {
  quiet(t);
  const win = {};
  Object.defineProperty(win, '__TOVA__', { get() { throw new Error('no'); } });
  assert.equal(createBridge(win).available, false);
  assert.equal(createBridge({ __TOVA__: { label: 'x' } }).available, false, 'no invoke function');
});

test('early answers: taken once from the host bridge, else the command is called now', async (t) => {
  quiet(t);
  const called = [];
  const early = new Map([
    ['app_icon_path {}', Promise.resolve('/icon.png')],
    ['take_window_file {}', Promise.reject('读取失败')],
    ['read_file_at {"path":"/a.md"}', Promise.resolve('# a')],
  ]);
  const shell = {
    label: 'main',
    invoke: (cmd, args) => { called.push([cmd, args]); return Promise.resolve(`now ${cmd}`); },
    early: (cmd, args) => {
      const key = `${cmd} ${JSON.stringify(args)}`;
      const a = early.get(key) || null;
      early.delete(key);
      return a;
    },
  };
  const bridge = createBridge({ __TOVA__: shell });
  assert.equal(await bridge.askEarly('app_icon_path'), '/icon.png');
  await assert.rejects(bridge.askEarly('take_window_file'), (e) => e === '读取失败');
  assert.equal(await bridge.askEarly('read_file_at', { path: '/a.md' }), '# a', 'answers are keyed by their arguments');
  assert.deepEqual(called, [], 'early answers call nothing');
  assert.equal(await bridge.askEarly('app_icon_path'), 'now app_icon_path', 'a second ask is a call');
  assert.equal(await bridge.askEarly('read_file_at', { path: '/b.md' }), 'now read_file_at', 'other arguments: a call');
  assert.deepEqual(called.at(-1), ['read_file_at', { path: '/b.md' }]);
  assert.equal(await createBridge({ __TOVA__: { label: 'main', invoke: (c) => Promise.resolve(`old ${c}`) } }).askEarly('x'), 'old x',
    'a bridge without early answers calls');
  assert.equal(await createBridge({}).askEarly('take_window_file'), null, 'standalone');
});

test('readText: inline texts, token fetches from the page scheme, and read_file_at whenever that road fails', async (t) => {
  quiet(t);
  // A stand-in for XMLHttpRequest serving tova://app/text/<token> from `served`, once per token.
  const served = new Map([['tok-ok', 'big text'], ['tok-404', null]]);
  const requests = [];
  class FakeXhr {
    open(method, url) { this.method = method; this.url = url; }
    send() {
      requests.push([this.method, this.url]);
      const token = this.url.replace('tova://app/text/', '');
      const body = served.get(token);
      served.delete(token);
      queueMicrotask(() => {
        if (token === 'tok-neterr') return this.onerror();
        this.status = typeof body === 'string' ? 200 : 404;
        this.response = typeof body === 'string' ? body : '';
        return this.onload();
      });
    }
  }
  const cases = [
    // [answer of read_file_text, expected text, whether read_file_at is asked]
    [{ text: 'small' }, 'small', false],
    [{ token: 'tok-ok', bytes: 8 }, 'big text', false],
    [{ token: 'tok-ok', bytes: 8 }, 'fallback', true], // the token was used by the case before
    [{ token: 'tok-404' }, 'fallback', true],
    [{ token: 'tok-neterr' }, 'fallback', true],
    [{ error: 'command read_file_text not found' }, 'fallback', true],
    [null, 'fallback', true],
    ['a bare string', 'fallback', true],
  ];
  for (const [answer, want, fellBack] of cases) {
    const called = [];
    const shell = {
      label: 'main',
      invoke(cmd, args) {
        called.push(cmd);
        assert.deepEqual(args, { path: '/d/big.md' });
        if (cmd === 'read_file_at') return Promise.resolve('fallback');
        return answer && answer.error ? Promise.reject(answer.error) : Promise.resolve(answer);
      },
    };
    const bridge = createBridge({ __TOVA__: shell, XMLHttpRequest: FakeXhr });
    assert.equal(await bridge.readText('/d/big.md'), want, JSON.stringify(answer));
    assert.deepEqual(called, fellBack ? ['read_file_text', 'read_file_at'] : ['read_file_text'], JSON.stringify(answer));
  }
  assert.deepEqual(requests[0], ['GET', 'tova://app/text/tok-ok']);

  // The error of read_file_at itself is what the caller sees.
  const refusing = createBridge({
    __TOVA__: { label: 'main', invoke: (cmd) => Promise.reject(cmd === 'read_file_at' ? '拒绝访问受限路径: /x' : 'other') },
    XMLHttpRequest: FakeXhr,
  });
  await assert.rejects(refusing.readText('/x'), (e) => e === '拒绝访问受限路径: /x');

  // The early answer asked while the page loaded is taken, not asked again.
  const early = [];
  const earlyBridge = createBridge({
    __TOVA__: {
      label: 'file-1',
      invoke: (cmd) => { early.push(cmd); return Promise.resolve({ text: 'late' }); },
      early: (cmd, args) => (cmd === 'read_file_text' && args.path === '/w.md' ? Promise.resolve({ text: 'early' }) : null),
    },
  });
  assert.equal(await earlyBridge.readText('/w.md', { early: true }), 'early');
  assert.deepEqual(early, []);
  assert.equal(await createBridge({}).readText('/w.md'), null, 'standalone');
});
