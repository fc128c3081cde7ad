// The session document: which stored copy wins, how tabs come back (defaults, ids, stale
// examples), and the single-document draft of older versions.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  isUnsavedTab, legacyDraftText, pickSession, restoreTabs, serializeSession,
} from '../../src/app/session/session-doc.js';
import { getSampleDoc } from '../../src/app/examples/templates.js';
import { makeTab } from '../../src/app/tabs/model.js';
import { STORAGE_KEYS } from '../../src/app/session/storage-keys.js';

const copy = (ts, name = `t${ts}`) => JSON.stringify({ ts, tabs: [{ id: 1, name }], activeId: 1 });
const nameOf = (picked) => picked.doc?.tabs[0].name ?? null;

test('the newer copy wins, a tie goes to the database, and a corrupt copy falls back to the other', () => {
  // [database copy, web-storage copy, restored tab name, corrupt, restored from the other copy]
  const cases = [
    [null, null, null, false, false],
    ['', '', null, false, false],
    [copy(5, 'db'), null, 'db', false, false],
    [null, copy(5, 'web'), 'web', false, false],
    [copy(5, 'db'), copy(9, 'web'), 'web', false, false],
    [copy(9, 'db'), copy(5, 'web'), 'db', false, false],
    [copy(7, 'db'), copy(7, 'web'), 'db', false, false],
    // An unparsable stamp counts as 0.
    [JSON.stringify({ ts: 'soon', tabs: [{ name: 'db' }] }), copy(1, 'web'), 'web', false, false],
    // One copy is corrupt (truncated, so its stamp is unreadable too): the other is restored and the user told.
    [copy(3, 'db'), '{"ts":9,"tabs":[{"na', 'db', true, true],
    ['{"ts":9', copy(3, 'web'), 'web', true, true],
    // Valid JSON that is no session document counts as corrupt too.
    ['[1,2]', copy(3, 'web'), 'web', true, true],
    [JSON.stringify({ ts: 9, tabs: 'x' }), copy(3, 'web'), 'web', true, true],
    // Nothing usable: no claim that a backup was restored.
    ['{oops', null, null, true, false],
    ['{oops', 'also bad', null, true, false],
  ];
  for (const [db, web, want, corrupt, other] of cases) {
    const picked = pickSession(db, web);
    assert.deepEqual([nameOf(picked), picked.corrupt, picked.fromBackup], [want, corrupt, other], `${db} | ${web}`);
  }
});

test('a partial copy leaves out saved texts; restoring it takes them from the whole copy, or lists them for reading', () => {
  const saved = Object.assign(makeTab(1, { name: 'big.md', path: '/d/big.md', content: 'BIG' }), {});
  const edited = Object.assign(makeTab(2, { name: 'e.md', path: '/d/e.md', content: 'edited' }), { dirty: true });
  const untitled = makeTab(3, { name: 'U.md', content: 'never saved' });
  const partial = serializeSession({ tabs: [saved, edited, untitled], activeId: 2, ts: 9, partial: true });
  assert.deepEqual(JSON.parse(partial).tabs.map((t) => t.content), [null, 'edited', 'never saved']);
  const whole = serializeSession({ tabs: [saved, { ...edited, content: 'older edit' }], activeId: 1, ts: 5 });
  const contents = (picked) => picked.doc.tabs.map((t) => t.content);

  // The whole copy's newer write was lost: the partial copy wins and is completed by id and path.
  assert.deepEqual(contents(pickSession(whole, partial)), ['BIG', 'edited', 'never saved']);
  // A tab of the same id but another file is not taken for it.
  const moved = serializeSession({ tabs: [{ ...saved, path: '/d/other.md' }], activeId: 1, ts: 5 });
  const alone = pickSession(moved, partial).doc;
  assert.equal(alone.tabs[0].content, null);
  const restored = restoreTabs(alone, { untitled: 'U' });
  assert.deepEqual(restored.unread.map((t) => t.path), ['/d/big.md']);
  assert.deepEqual(restoreTabs(pickSession(null, partial).doc, { untitled: 'U' }).unread.map((t) => t.id), [1]);
  // The whole copy, when at least as new, is taken as it is.
  assert.deepEqual(contents(pickSession(serializeSession({ tabs: [saved], activeId: 1, ts: 9 }), partial)), ['BIG']);
  assert.deepEqual(restoreTabs(JSON.parse(whole), { untitled: 'U' }).unread, []);
});

test('a written session restores every stored field; the baseline is not stored', () => {
  const a = Object.assign(makeTab(3, { name: 'a.md', path: '/d/a.md', dir: '/d', content: '# A' }), {
    dirty: true, scrollTop: 120, selStart: 2, selEnd: 3, bibText: '@book{x}', imgDir: '/d/a_images', imgSub: 'a_images', mtime: 77,
  });
  const b = Object.assign(makeTab(7, { name: 'p.html', content: '<p>x</p>' }), { sample: { kind: 'cite', ver: 2 } });
  const text = serializeSession({ tabs: [a, b], activeId: 7, ts: 1234 });
  assert.equal(JSON.parse(text).ts, 1234);
  assert.equal(JSON.parse(text).tabs[0].mtime, undefined);
  const { tabs, activeId, nextId, unread } = restoreTabs(pickSession(text, null).doc, { untitled: 'U.md' });
  assert.deepEqual(unread, []);
  delete a.mtime;
  assert.deepEqual(tabs, [a, b]);
  assert.equal(activeId, 7);
  assert.equal(nextId, 8);
});

test('missing fields take their defaults; missing and repeated ids take the next free ones', () => {
  const doc = {
    ts: 1,
    activeId: 42,
    tabs: [
      { id: 4, content: 'four', type: 'pdf', selStart: -3, scrollTop: 'x' },
      { name: 'page.HTM', sample: { kind: 'wiki' } },
      { id: 4, name: 'dup.md', path: 5, imgDir: 0 },
      'not a tab',
      { id: 2, name: 'two.md', type: 'html' },
    ],
  };
  const { tabs, activeId, nextId } = restoreTabs(doc, { untitled: '未命名.md' });
  assert.deepEqual(tabs.map((t) => [t.id, t.name, t.type, t.path, t.content]), [
    [4, '未命名.md', 'md', '', 'four'],
    [5, 'page.HTM', 'html', '', ''],
    [6, 'dup.md', 'md', '', ''],
    [2, 'two.md', 'html', '', ''],
  ]);
  assert.deepEqual(tabs[0], { ...makeTab(4, { name: '未命名.md', content: 'four', type: 'md' }) });
  assert.deepEqual(tabs[1].sample, { kind: 'wiki', ver: 0 });
  assert.equal(tabs[2].imgDir, null);
  assert.equal(activeId, 4, 'an active id that matches no tab gives the first tab');
  assert.equal(nextId, 7);
  assert.deepEqual(restoreTabs({ ts: 1, tabs: [] }, { untitled: 'U' }), { tabs: [], activeId: null, nextId: 1, unread: [] });
});

test('a stale, unedited, unsaved example takes the current template; edited, saved or current ones keep their text', () => {
  const template = (kind) => (kind === 'tova' ? 'NEW WELCOME' : '');
  // [stored tab, expected content, expected sample]
  const cases = [
    [{ sample: { kind: 'tova', ver: 1 }, dirty: false }, 'NEW WELCOME', { kind: 'tova', ver: 2 }],
    [{ sample: { kind: 'tova' } }, 'NEW WELCOME', { kind: 'tova', ver: 2 }],
    [{ sample: { kind: 'tova', ver: 1 }, dirty: true }, 'old', { kind: 'tova', ver: 1 }],
    [{ sample: { kind: 'tova', ver: 1 }, path: '/d/w.md' }, 'old', { kind: 'tova', ver: 1 }],
    [{ sample: { kind: 'tova', ver: 2 } }, 'old', { kind: 'tova', ver: 2 }],
    // No current template of that kind: left as written.
    [{ sample: { kind: 'cite', ver: 1 } }, 'old', { kind: 'cite', ver: 1 }],
    [{ sample: null }, 'old', null],
  ];
  for (const [stored, content, sample] of cases) {
    const doc = { ts: 1, tabs: [{ id: 1, name: 'w.md', content: 'old', selStart: 2, selEnd: 3, ...stored }] };
    const [tab] = restoreTabs(doc, { untitled: 'U', template }).tabs;
    assert.deepEqual([tab.content, tab.sample], [content, sample], JSON.stringify(stored));
    if (content !== 'old') assert.deepEqual([tab.selStart, tab.selEnd], [0, 0], 'the old selection belongs to the old text');
  }
});

test('unsaved tabs, the old single draft and the welcome text', () => {
  assert.deepEqual([
    { dirty: true, path: '/a' }, { dirty: false, path: '/a' }, { dirty: false, path: '' },
  ].map(isUnsavedTab), [true, false, true]);
  assert.deepEqual(['text', '  \n ', '', null, 5].map(legacyDraftText), ['text', null, null, null, null]);
  for (const lang of ['zh', 'en']) {
    const text = getSampleDoc('tova', lang);
    assert.match(text, /!\[Tova\]\(tova_icon\.png\)/);
    assert.doesNotMatch(text, /@ICON@/);
    assert.match(text, /```[a-z]+\n/);
    assert.equal(text, text.trim());
  }
  assert.notEqual(getSampleDoc('tova', 'en'), getSampleDoc('tova', 'zh'));
  assert.equal(getSampleDoc('tova', 'xx'), getSampleDoc('tova', 'zh'), 'a language without its own text shows the Chinese one');
  assert.equal(getSampleDoc('nothing', 'en'), '');
});

test('every web-storage key is its own and begins with "md-"', () => {
  const keys = Object.values(STORAGE_KEYS);
  assert.equal(new Set(keys).size, keys.length);
  for (const key of keys) assert.match(key, /^md-[a-z-]+$/);
});
