// The pure rules of tabs and documents: which tab follows a closed one, when a file
// counts as changed on disk, proposed names, document links and tooltips.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  changedOnDisk, dirtyTabs, htmlFileName, isDocLink, makeTab, nextActiveIndex, stripDocExt, tabTooltip,
} from '../../src/app/tabs/model.js';

test('after a close the tab now at the same position becomes active, else the last one', () => {
  // [tabs left, index of the closed tab, expected index]
  const cases = [
    [0, 0, -1],
    [2, 0, 0],
    [2, 1, 1],
    [2, 2, 1],
    [1, 5, 0],
  ];
  for (const [count, index, want] of cases) assert.equal(nextActiveIndex(count, index), want, `${count}/${index}`);
});

test('a file counts as changed on disk only when both times are known and differ', () => {
  const cases = [
    [100, 100, false],
    [100, 101, true],
    [100, 99, true],
    [undefined, 100, false],
    [100, null, false],
    [0, 1, true],
    [null, null, false],
  ];
  for (const [baseline, now, want] of cases) assert.equal(changedOnDisk(baseline, now), want, `${baseline} → ${now}`);
});

test('one final document extension is dropped from proposed names', () => {
  const cases = [
    ['notes.md', 'notes', 'notes.html'],
    ['notes.MarkDown', 'notes', 'notes.html'],
    ['page.htm', 'page', 'page.html'],
    ['paper.tex', 'paper', 'paper.html'],
    ['a.md.txt', 'a.md', 'a.md.html'],
    ['archive.tar.gz', 'archive.tar.gz', 'archive.tar.gz.html'],
    ['未命名.md', '未命名', '未命名.html'],
    ['.md', '', '.html'],
  ];
  for (const [name, stem, html] of cases) {
    assert.equal(stripDocExt(name), stem, name);
    assert.equal(htmlFileName(name), html, name);
  }
});

test('document links are everything but web, mail, fragments and empty addresses', () => {
  const cases = [
    ['other.md', true],
    ['../notes/a%20b.md', true],
    ['C:\\docs\\x.md', true],
    ['file:///tmp/x.md', true],
    ['  sub/page.md  ', true],
    ['http://example.com', false],
    ['HTTPS://example.com/a.md', false],
    ['mailto:a@b.c', false],
    ['MailTo:a@b.c', false],
    ['#heading', false],
    ['', false],
    ['   ', false],
    [null, false],
  ];
  for (const [href, want] of cases) assert.equal(isDocLink(href), want, String(href));
});

test('tooltips and the unsaved tabs in order', () => {
  const a = makeTab(1, { name: 'a.md', path: '/d/a.md' });
  const b = makeTab(2, { name: '未命名.md' });
  const c = makeTab(3, { name: 'c.md' });
  assert.equal(tabTooltip(a), '/d/a.md');
  assert.equal(tabTooltip(b), '未命名.md');
  c.dirty = true;
  a.dirty = true;
  assert.deepEqual(dirtyTabs([a, b, c]).map((tab) => tab.id), [1, 3]);
  assert.equal(a.mtime, undefined, 'no baseline until the file time is read');
});
