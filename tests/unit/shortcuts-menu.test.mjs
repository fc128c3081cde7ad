// Keyboard shortcuts and the menu table.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { shortcutMenuId, windowKeyAction } from '../../src/app/shell/shortcuts.js';
import { createMenuHandler, resolveMenu } from '../../src/app/shell/menu.js';

const key = (k, mods = {}) => ({ key: k, code: /^[a-z]$/i.test(k) ? `Key${k.toUpperCase()}` : '', ...mods });

test('Ctrl or Cmd + letter with the desktop host', () => {
  const cases = [
    ['n', 'new'], ['o', 'open'], ['w', 'close-file'], ['s', 'save'], ['b', 'bold'], ['i', 'italic'],
    ['e', 'code'], ['k', 'link'], ['f', 'find'], ['h', 'replace'], ['z', null], ['x', null],
  ];
  for (const [k, want] of cases) {
    assert.equal(shortcutMenuId(key(k, { ctrlKey: true }), true), want, `Ctrl+${k}`);
    assert.equal(shortcutMenuId(key(k, { metaKey: true }), true), want, `Cmd+${k}`);
  }
  assert.equal(shortcutMenuId(key('W', { ctrlKey: true, shiftKey: true }), true), 'close');
  assert.equal(shortcutMenuId(key('S', { metaKey: true, shiftKey: true }), true), 'save-as');
  assert.equal(shortcutMenuId(key('B', { ctrlKey: true, shiftKey: true }), true), null, 'the native menu owns Ctrl+Shift+B');
  assert.equal(shortcutMenuId(key('s'), true), null, 'no modifier');
  assert.equal(shortcutMenuId(key('s', { ctrlKey: true, altKey: true }), true), null, 'Ctrl+Alt');
});

test('standalone: the browser keeps Ctrl+W; Ctrl+Shift+B toggles the sidebar', () => {
  assert.equal(shortcutMenuId(key('w', { ctrlKey: true }), false), null);
  assert.equal(shortcutMenuId(key('W', { ctrlKey: true, shiftKey: true }), false), null);
  assert.equal(shortcutMenuId(key('s', { ctrlKey: true }), false), 'save');
  assert.equal(shortcutMenuId(key('B', { ctrlKey: true, shiftKey: true }), false), 'toggle-sidebar');
});

test('a non-Latin layout is read by key position', () => {
  assert.equal(shortcutMenuId({ key: 'ы', code: 'KeyS', ctrlKey: true }, true), 'save');
  assert.equal(shortcutMenuId({ key: 'Control', code: 'ControlLeft', ctrlKey: true }, true), null);
});

test('window keys: Alt+arrows walk the navigation history; Escape closes pop-ups', () => {
  assert.equal(windowKeyAction({ key: 'ArrowLeft', altKey: true }), 'nav-back');
  assert.equal(windowKeyAction({ key: 'ArrowRight', altKey: true }), 'nav-forward');
  assert.equal(windowKeyAction({ key: 'ArrowLeft', altKey: true, shiftKey: true }), null, 'Alt+Shift+arrow extends a column selection');
  assert.equal(windowKeyAction({ key: 'ArrowLeft' }), null);
  assert.equal(windowKeyAction({ key: 'Escape' }), 'close-popups');
});

test('menu ids resolve to their actions', () => {
  const cases = [
    ['new', 'newFile', []], ['open', 'openFile', []], ['open-folder', 'openFolder', []],
    ['close-file', 'closeFile', []], ['save', 'saveFile', []], ['save-as', 'saveAs', []],
    ['convert-md', 'convertToMarkdown', []], ['convert-html', 'convertToHtml', []], ['close', 'closeWindow', []],
    ['help', 'openHelp', []], ['find', 'openSearch', [false]], ['replace', 'openSearch', [true]],
    ['bold', 'format', ['bold']], ['hr', 'format', ['hr']], ['formula', 'format', ['formula']],
    ['toggle-theme', 'toggleTheme', []], ['sync-scroll', 'toggleSync', []],
    ['load-bib', 'loadBib', []], ['clear-bib', 'unloadBib', []],
    ['cite-example', 'openExample', ['cite']], ['tova-example', 'openExample', ['tova']],
    ['view-split', 'setViewMode', ['split']], ['view-preview', 'setViewMode', ['preview']],
    ['toggle-sidebar', 'toggleSidebar', []], ['close-workspace', 'closeWorkspace', []],
    ['lang-ar', 'setLang', ['ar']], ['lang-xx', 'setLang', ['xx']], ['ai-settings', 'ai-settings', []],
  ];
  for (const [id, action, args] of cases) assert.deepEqual(resolveMenu(id), { action, args }, id);
  for (const id of ['strike', 'lang-', '', 'constructor', 'toString', null, 42]) {
    assert.equal(resolveMenu(id), null, String(id));
  }
});

test('handleMenu runs present actions only and keeps failures inside', async () => {
  const ran = [];
  const logged = [];
  const log = { error: (...a) => logged.push(a[0]) };
  const handleMenu = createMenuHandler({
    toggleTheme: () => ran.push('theme'),
    setViewMode: (m) => ran.push(`view ${m}`),
    openHelp: () => { throw new Error('boom'); },
    saveFile: () => Promise.reject(new Error('later')),
  }, log);
  assert.equal(handleMenu('toggle-theme'), true);
  assert.equal(handleMenu('view-editor'), true);
  assert.equal(handleMenu('ai-settings'), false, 'not in the table');
  assert.equal(handleMenu('new'), false, 'feature not present');
  assert.equal(handleMenu('help'), true);
  assert.equal(handleMenu('save'), true);
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(ran, ['theme', 'view editor']);
  assert.deepEqual(logged, ['menu action "help" failed:', 'menu action "save" failed:']);
});
