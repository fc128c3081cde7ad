// Pure rules of the page settings: theme, zoom and view modes with the divider.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { themeButtonKey, themeButtonText, themeFrom } from '../../src/app/shell/theme.js';
import {
  applyZoomAction, fontPx, parseStoredZoom, stepZoom, zoomKeyAction, zoomPercent,
} from '../../src/app/shell/zoom.js';
import { clampRatio, nextViewMode, ratioFromPointer, splitColumns } from '../../src/app/shell/view-mode.js';

test('theme: a stored choice wins, else the system preference', () => {
  const cases = [
    [null, true, 'dark'], [null, false, 'light'], ['', true, 'dark'],
    ['light', true, 'light'], ['dark', false, 'dark'], ['bogus', true, 'light'],
  ];
  for (const [stored, prefersDark, want] of cases) assert.equal(themeFrom(stored, prefersDark), want, `${stored}/${prefersDark}`);
  assert.equal(themeButtonKey(true), 'themeLight');
  assert.equal(themeButtonKey(false), 'themeDark');
});

test('theme button text: the leading emoji goes, the words stay, in every language', () => {
  const dir = new URL('../../src/app/i18n/', import.meta.url);
  const tables = readdirSync(dir).filter((f) => /^[a-z]{2}\.json$/.test(f));
  assert.ok(tables.length >= 2);
  for (const file of tables) {
    const table = JSON.parse(readFileSync(new URL(file, dir), 'utf8'));
    for (const key of ['themeDark', 'themeLight']) {
      if (!table[key]) continue;
      const shown = themeButtonText(table[key]);
      assert.match(shown, /^[^\p{Extended_Pictographic}\uFE0F\s]/u, `${file} ${key}: "${shown}"`);
      assert.ok(table[key].endsWith(shown), `${file} ${key}`);
    }
  }
  assert.equal(themeButtonText('☀️ Light'), 'Light');
  assert.equal(themeButtonText('Dark'), 'Dark');
});

test('zoom steps round to two decimals and stay within 0.5..2.5', () => {
  const cases = [
    [1, 1, 1.1], [2.4, 1, 2.5], [2.5, 1, 2.5], [0.6, -1, 0.5], [0.5, -1, 0.5], [0.7, 1, 0.8], [1.1, 1, 1.2],
  ];
  for (const [from, dir, want] of cases) assert.equal(stepZoom(from, dir), want, `${from}${dir > 0 ? '+' : '-'}`);
  let f = 1;
  for (let i = 0; i < 7; i++) f = stepZoom(f, 1);
  assert.equal(f, 1.7, 'seven steps never drift');
  assert.equal(applyZoomAction(1.7, 'reset'), 1);
  assert.equal(zoomPercent(2.5), '250%');
  assert.equal(zoomPercent(0.5), '50%');
  assert.equal(zoomPercent(1.15), '115%');
  assert.equal(fontPx('editor', 1.5), 21);
  assert.equal(fontPx('preview', 0.5), 8);
});

test('stored zoom: unparsable or 0 gives 1, others are clamped', () => {
  const cases = [[null, 1], ['', 1], ['abc', 1], ['0', 1], ['1.2', 1.2], ['9', 2.5], ['0.1', 0.5], ['-3', 0.5]];
  for (const [text, want] of cases) assert.equal(parseStoredZoom(text), want, String(text));
});

test('zoom keys by physical position with Ctrl or Cmd; Shift does not matter', () => {
  const cases = [
    [{ ctrlKey: true, code: 'Equal' }, 'in'],
    [{ metaKey: true, code: 'NumpadAdd' }, 'in'],
    [{ ctrlKey: true, shiftKey: true, code: 'Equal', key: '+' }, 'in'],
    [{ ctrlKey: true, code: 'Minus' }, 'out'],
    [{ ctrlKey: true, code: 'NumpadSubtract' }, 'out'],
    [{ ctrlKey: true, code: 'Digit0' }, 'reset'],
    [{ metaKey: true, code: 'Numpad0' }, 'reset'],
    [{ code: 'Equal' }, null],
    [{ ctrlKey: true, code: 'Digit1' }, null],
  ];
  for (const [ev, want] of cases) assert.equal(zoomKeyAction(ev), want, JSON.stringify(ev));
});

test('view modes cycle split, editor, preview', () => {
  assert.equal(nextViewMode('split'), 'editor');
  assert.equal(nextViewMode('editor'), 'preview');
  assert.equal(nextViewMode('preview'), 'split');
});

test('divider ratio follows the pointer within 15..85, from the inline start', () => {
  const cases = [
    [300, 0, 1000, false, 30], [50, 0, 1000, false, 15], [990, 0, 1000, false, 85],
    [600, 100, 1000, false, 50], [300, 0, 1000, true, 70], [500, 0, 0, false, 50],
  ];
  for (const [x, left, width, rtl, want] of cases) assert.equal(ratioFromPointer(x, left, width, rtl), want, `${x}/${rtl}`);
  assert.equal(clampRatio(NaN), 50);
  assert.equal(splitColumns(30), 'minmax(0, calc(30% - 2.5px)) 5px minmax(0, 1fr)');
  assert.equal(splitColumns(99), splitColumns(85));
});
