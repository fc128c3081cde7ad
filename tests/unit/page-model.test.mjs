// Small pure pieces of the page: tab records, counters, render timing, escaping,
// change listeners, the toast timer and guarded web storage.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fileTypeOf, findTabByPath, makeTab, splitPath, windowTitle } from '../../src/app/tabs/model.js';
import { caretPosition, countWords } from '../../src/app/editor/stats.js';
import { createListenerSet } from '../../src/app/editor/listeners.js';
import { renderDelay } from '../../src/app/render/schedule.js';
import { escapeHtml } from '../../src/app/render/escape.js';
import { createToast, TOAST_MS } from '../../src/app/shell/toast.js';
import { createStorage } from '../../src/app/shell/storage.js';

test('file type and path parts', () => {
  const types = [['a.md', 'md'], ['a.HTML', 'html'], ['b.htm', 'html'], ['c.xhtml', 'html'], ['d.html.md', 'md'], ['', 'md']];
  for (const [name, want] of types) assert.equal(fileTypeOf(name), want, name);
  assert.deepEqual(splitPath('/home/u/notes.md'), { dir: '/home/u', base: 'notes.md' });
  assert.deepEqual(splitPath('C:\\docs\\a\\x.md'), { dir: 'C:\\docs\\a', base: 'x.md' });
  assert.deepEqual(splitPath('x.md'), { dir: '', base: 'x.md' });
  assert.equal(windowTitle('x.md'), 'x.md — Tova');
});

test('tab records start clean and are found by exact path only', () => {
  const a = makeTab(1, { name: 'a.html', path: '/d/a.html', content: '<p>' });
  const b = makeTab(2, { name: '未命名.md' });
  assert.equal(a.type, 'html');
  assert.equal(a.dirty, false);
  assert.equal(b.path, '');
  assert.equal(findTabByPath([a, b], '/d/a.html'), a);
  assert.equal(findTabByPath([a, b], '/d/A.html'), null);
  assert.equal(findTabByPath([a, b], ''), null, 'unsaved tabs have no path to match');
});

test('word count and caret position', () => {
  const words = [['中文 two words', 4], ['a-b', 2], ['', 0], ['snake_case x1', 2], ['测试测试', 4]];
  for (const [text, want] of words) assert.equal(countWords(text), want, text);
  const text = 'ab\ncd\n\nef';
  const cases = [[0, 1, 1], [2, 1, 3], [3, 2, 1], [6, 3, 1], [7, 4, 1], [9, 4, 3]];
  for (const [offset, line, col] of cases) assert.deepEqual(caretPosition(text, offset), { line, col }, String(offset));
});

test('render delay grows above 60,000 characters', () => {
  assert.equal(renderDelay(0), 120);
  assert.equal(renderDelay(60000), 120);
  assert.equal(renderDelay(60001), 450);
});

test('escapeHtml escapes the five characters', () => {
  assert.equal(escapeHtml(`<a href="x" title='y'>&</a>`), '&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;&lt;/a&gt;');
});

test('change listeners run in order; one that throws does not stop the others', () => {
  const order = [];
  const errors = [];
  const set = createListenerSet((e) => errors.push(e.message));
  const second = () => order.push(2);
  set.add(() => order.push(1));
  set.add(() => { throw new Error('bad'); });
  set.add(second);
  set.add(second);
  set.emit();
  set.remove(second);
  set.emit();
  assert.deepEqual(order, [1, 2, 1]);
  assert.deepEqual(errors, ['bad', 'bad']);
});

test('toast shows the latest text and hides 1800 ms after the latest call', () => {
  let now = 0;
  const timers = [];
  const el = { textContent: '', classList: new Set() };
  el.classList.remove = el.classList.delete;
  const toast = createToast(el, {
    setTimer: (fn, ms) => { const t = { fn, at: now + ms }; timers.push(t); return t; },
    clearTimer: (t) => { if (t) t.cancelled = true; },
  });
  const advance = (ms) => {
    now += ms;
    for (const t of timers) if (!t.cancelled && !t.done && t.at <= now) { t.done = true; t.fn(); }
  };
  toast('one');
  advance(1000);
  toast('two');
  assert.equal(el.textContent, 'two');
  advance(TOAST_MS - 1);
  assert.ok(el.classList.has('show'), 'the second call restarted the timer');
  advance(1);
  assert.ok(!el.classList.has('show'));
});

test('web storage failures give defaults and skip writes', (t) => {
  t.mock.method(console, 'warn', () => {});
  const throwing = { getItem() { throw new Error('denied'); }, setItem() { throw new Error('quota'); } };
  const storage = createStorage({ localStorage: throwing });
  assert.equal(storage.get('md-theme'), null);
  assert.doesNotThrow(() => storage.set('md-theme', 'dark'));
  const win = {};
  Object.defineProperty(win, 'localStorage', { get() { throw new Error('blocked'); } });
  assert.equal(createStorage(win).get('md-lang'), null);

  const map = new Map();
  const ok = createStorage({ localStorage: { getItem: (k) => map.get(k) ?? null, setItem: (k, v) => map.set(k, v) } });
  ok.set('md-editor-zoom', 1.2);
  assert.equal(ok.get('md-editor-zoom'), '1.2');
});
