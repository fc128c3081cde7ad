// How far the tab strip scrolls to show a tab.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { scrollToShow } from '../../src/app/tabs/strip-scroll.js';

test('the strip scrolls just enough to show the whole tab', () => {
  const view = { left: 100, right: 400 };
  const cases = [
    ['inside', { left: 150, right: 300 }, 0],
    ['exactly filling', { left: 100, right: 400 }, 0],
    ['cut at the right', { left: 350, right: 450 }, 50],
    ['beyond the right', { left: 700, right: 800 }, 400],
    ['cut at the left', { left: 80, right: 180 }, -20],
    ['beyond the left', { left: -300, right: -200 }, -400],
    ['wider than the strip: its start shows', { left: 50, right: 500 }, -50],
  ];
  for (const [name, item, want] of cases) assert.equal(scrollToShow(view, item), want, name);
});
