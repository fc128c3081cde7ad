// The page frame: the element ids, hooks and translated labels that every other part relies on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';

const html = readFileSync(new URL('../../src/index.html', import.meta.url), 'utf8');
const tokens = [...html.matchAll(/\s(id|data-act|data-md|data-fmt|class)="([^"]*)"/g)]
  .map(([, attr, value]) => (attr === 'id' ? value : attr === 'class' ? `.${value}` : `${attr}=${value}`));

/** The frame from top to bottom; classes are matched by the class list that begins with them. */
const FRAME = [
  '.toolbar',
  ...['new', 'open', 'close-file', 'save', 'save-as'].map((a) => `data-act=${a}`), 'undo-btn', 'redo-btn',
  '.tb-group group-fmt',
  ...['bold', 'italic', 'strike', 'code', 'h1', 'h2', 'h3', 'quote', 'ul', 'ol', 'task', 'link', 'image', 'table', 'formula', 'hr']
    .map((m) => `data-md=${m}`),
  'color-btn', 'color-pop', 'data-act=ai-rewrite', 'view-mode', 'bib-btn', 'bib-count', 'bib-pop', 'bib-replace', 'bib-unload', 'theme-btn',
  'workspace', 'sidebar', 'sb-title', 'sb-tab-tree', 'sb-tab-links', 'sb-close', 'sb-tree', 'sb-links',
  '.main view-split', 'main',
  'pane-editor', 'tabs', 'editor-zoom', 'ez-out', 'ez-lvl', 'ez-in', 'wc',
  'search-bar', 'search-input', 'search-count', 'search-prev', 'search-next', 'search-close',
  'replace-row', 'replace-input', 'replace-btn', 'replace-all-btn', 'editor', 'ai-pop',
  'ai-edit-zone', 'ai-active-name', 'ai-edit-undo', 'ai-edit-redo', 'ai-edit-view', 'ai-apply', 'ai-insert', 'ai-pop-close',
  'ai-edit-body', 'ai-chat', 'ai-status', 'ai-input', 'ai-send',
  'gutter', 'pane-preview', 'preview-zoom', 'pz-out', 'pz-lvl', 'pz-in', 'preview', 'empty-state',
  '.statusbar', 's-path', 's-winpos', 's-cursor',
  '.dropmask', 'toast', 'file-input', 'confirm-mask', 'confirm-msg', 'confirm-cancel', 'confirm-discard', 'confirm-save',
  'format-mask', 'format-close', 'data-fmt=md', 'data-fmt=html', 'data-fmt=pdf-vector', 'data-fmt=tex',
  'cite-jump-mask', 'cite-jump-title', 'cite-jump-list', 'cite-jump-cancel', 'help-mask', 'help-close',
  'ai-settings-mask', 'ai-preset-list', 'ai-preset-new', 'ai-set-name', 'ai-set-provider', 'ai-set-endpoint',
  'ai-set-model', 'ai-set-temp', 'ai-set-key', 'ai-test-btn', 'ai-preset-delete', 'ai-settings-cancel', 'ai-settings-save',
  'ai-ctx', 'ai-ctx-item',
  'mermaid-viewer', 'mv-title', 'mv-out', 'mv-zoom', 'mv-in', 'mv-reset', 'mv-center', 'mv-fullscreen', 'mv-close',
  'mv-stage', 'mv-content', 'mv-hint',
];

test('the frame holds every element of the contract, in order', () => {
  let at = -1;
  for (const want of FRAME) {
    const next = tokens.findIndex((tok, i) => i > at && (tok === want || (want.startsWith('.') && tok.startsWith(`${want} `))));
    assert.ok(next > at, `"${want}" is missing or out of order (after "${tokens[at]}")`);
    at = next;
  }
});

test('element ids are unique', () => {
  const ids = [...html.matchAll(/\sid="([^"]+)"/g)].map((m) => m[1]);
  assert.deepEqual(ids.filter((id, i) => ids.indexOf(id) !== i), []);
});

test('every translated label names a key of the string tables', (t) => {
  const file = new URL('../../src/app/i18n/zh.json', import.meta.url);
  if (!existsSync(file)) {
    t.skip('the Chinese string table is not present');
    return;
  }
  const zh = JSON.parse(readFileSync(file, 'utf8'));
  const keys = [...html.matchAll(/\sdata-i18n(?:-title|-ph)?="([^"]+)"/g)].map((m) => m[1]);
  assert.ok(keys.length > 40);
  assert.deepEqual(keys.filter((k) => !(k in zh)), []);
  // Static Chinese texts in the markup (shown before the boot applies the language) match the table.
  for (const [, key, shown] of html.matchAll(/\sdata-i18n="([^"]+)">([^<]+)</g)) assert.equal(shown, zh[key], key);
});
