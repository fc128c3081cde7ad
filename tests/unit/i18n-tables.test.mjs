// The page's string tables (zh, en) and the small per-language label tables.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';

const dir = new URL('../../src/app/i18n/', import.meta.url);
const load = (name) => JSON.parse(fs.readFileSync(new URL(name, dir), 'utf8'));

const KEYS = [
  'new', 'open', 'closeFile', 'save', 'saveAs', 'exportPdf', 'editor', 'preview', 'rendered',
  'rendering', 'ready', 'wUnit', 'lines', 'words', 'chars', 'meta', 'lnCol', 'bold', 'italic',
  'strike', 'code', 'h1', 'h2', 'h3', 'quote', 'ul', 'ol', 'task', 'link', 'image', 'table',
  'formula', 'hr', 'split', 'editorOnly', 'previewOnly', 'sync', 'on', 'off', 'themeDark',
  'themeLight', 'opened', 'saved', 'downloaded', 'closedFile', 'cancel', 'dontSave', 'exported',
  'pickFormat', 'help', 'helpIntro', 'pdfVector', 'convertedMd', 'convertedHtml', 'searchPh',
  'replacePh', 'replace', 'replaceAll', 'references', 'loadBib', 'bibBtn', 'bibLoaded',
  'bibLoadFail', 'bibEmpty', 'bibUnloaded', 'bibReplace', 'bibUnloadBtn', 'citeJumpTip',
  'citeJumpTitle', 'citeJumpNone', 'insImgPre', 'insImgSuf', 'openFail', 'saveFail', 'confirmNew',
  'confirmClose', 'fileChangedOnDisk', 'reload', 'overwrite', 'reloaded', 'quotaWarn',
  'sessionLost', 'untitled', 'ph', 'dropHint', 'emptyHint', 'aiRewrite', 'aiSettings',
  'aiSettingsTitle', 'aiSettingsHint', 'aiProvider', 'aiEndpoint', 'aiModel', 'aiTemp', 'aiKey',
  'aiTest', 'aiTesting', 'aiSave', 'aiTestOk', 'aiTestFail', 'aiTestEmpty', 'aiTestFillFirst',
  'aiPresetName', 'aiPresetNamePh', 'aiPresetNew', 'aiPresetDelete', 'aiPresetDefault',
  'aiPresetConfirmDelete', 'aiKeyStoreFail', 'aiPh', 'aiSend', 'aiApply', 'aiDiscard', 'aiInsert', 'aiEditedNote',
  'aiChatZone', 'aiEditZone', 'aiToEdit', 'aiMovedToEdit', 'aiEditUndo', 'aiEditRedo',
  'aiViewRender', 'aiViewSrc', 'aiModeRewrite', 'aiModeAsk', 'aiAskPh', 'aiCopy', 'aiCopied',
  'aiCopyFail', 'aiThinking', 'aiApplied', 'aiApplyNoTarget', 'aiCancelled', 'aiEmptyResult', 'aiErrPrefix',
  'aiEmptySel', 'aiNotConfigured', 'aiPreviewOnly', 'wikiNotFound', 'wikiPending', 'sbTabTree',
  'sbTabLinks', 'sbHide', 'sbLoading', 'sbEmpty', 'sbLinksHint', 'sbNoBacklinks',
  'wikiNoWorkspace', 'wikiPageNotFound', 'exporting', 'exportCancelled', 'texUnavailable',
  'helpLoadFail',
  'citeCheck', 'citeCheckTitle', 'citeCheckSummary', 'citeCheckUnknown', 'citeCheckDuplicate',
  'citeCheckIncomplete', 'citeCheckUncited', 'citeCheckLoaded', 'citeCheckEmbedded', 'citeCheckInUse',
  'citeCheckClean', 'citeCheckExport', 'citeCheckExported', 'citeCheckNoneCited', 'citeCheckParseFail',
  'preflightTitle', 'preflightCount', 'preflightLine', 'preflightCite', 'preflightWiki', 'preflightImage',
  'preflightMath', 'preflightDiagram', 'preflightFix', 'preflightExport', 'preflightIncomplete',
  'aiHunk', 'aiHunkAccept', 'aiHunkReject', 'aiHunkCount', 'aiHunkWarnMath', 'aiHunkWarnCode', 'aiHunkWarnLink',
  'aiHunkWarnCite', 'aiReviewStale',
  'texCompiling', 'texCompileTitle', 'texCompileCount', 'texCompileError', 'texCompileOk', 'texCompileFailed',
  'texCompileTimeout',
];

const LANGS = ['zh', 'en', 'fr', 'de', 'ru', 'it', 'ja', 'ko', 'es', 'pt', 'ar', 'hi', 'pa', 'vi',
  'id', 'ur', 'mn'];

// Substitution replaces only the first occurrence, so a placeholder may appear at most once,
// and only the five known letters are ever filled in.
const placeholders = (s) => (s.match(/\{[^{}]*\}/g) ?? []).sort();
const KNOWN_PH = new Set(['{n}', '{l}', '{c}', '{h}', '{p}']);

function assertPlaceholdersValid(where, text) {
  const ph = placeholders(text);
  for (const p of ph) assert.ok(KNOWN_PH.has(p), `${where}: unknown placeholder ${p}`);
  assert.equal(new Set(ph).size, ph.length, `${where}: placeholder repeated in ${JSON.stringify(text)}`);
}

const zh = load('zh.json');
const en = load('en.json');
const labels = load('labels.json');

test('zh and en hold exactly the string keys, in order, each a non-empty string', () => {
  assert.equal(new Set(KEYS).size, KEYS.length);
  for (const [name, table] of [['zh', zh], ['en', en]]) {
    assert.deepEqual(Object.keys(table), KEYS, `${name}.json keys`);
    for (const k of KEYS) {
      assert.equal(typeof table[k], 'string', `${name}.${k}`);
      assert.notEqual(table[k].trim(), '', `${name}.${k} is blank`);
    }
  }
});

test('each English text carries the same placeholders as its Chinese text', () => {
  for (const k of KEYS) {
    assertPlaceholdersValid(`zh.${k}`, zh[k]);
    assertPlaceholdersValid(`en.${k}`, en[k]);
    assert.deepEqual(placeholders(en[k]), placeholders(zh[k]), `placeholders of ${k}`);
  }
});

test('fixed texts are exact, including emoji, trailing blanks and placeholders', () => {
  const cases = [
    // key, zh, en
    ['untitled', '未命名.md', 'Untitled.md'],
    ['themeDark', '🌙 深色', '🌙 Dark'],
    ['themeLight', '☀️ 浅色', '☀️ Light'],
    ['split', '分屏', 'Split'],
    ['editorOnly', '仅编辑', 'Editor'],
    ['previewOnly', '仅预览', 'Preview'],
    ['emptyHint', '请打开或创建一个 Markdown 文件', 'Open or create a Markdown file'],
    ['lnCol', '行 {l}, 列 {c}', 'Ln {l}, Col {c}'],
    ['bibLoaded', '已加载 {n} 条文献', 'Loaded {n} references'],
    ['citeJumpTitle', '该文献有 {n} 处引用，选择跳转：', 'Cited in {n} places — choose:'],
    ['wikiNotFound', '未找到标题：{h}', 'Heading not found: {h}'],
    ['wikiPageNotFound', '未找到页面：{p}', 'Page not found: {p}'],
    ['saveFail', '保存失败: ', 'Save failed: '],
    ['openFail', '打开失败: ', 'Open failed: '],
    ['aiErrPrefix', '⚠ ', '⚠ '],
    ['aiTestFail', '✗ 连接失败: ', '✗ Failed: '],
    ['quotaWarn', '会话过大，自动保存已降级（仅保留未保存标签）',
      'Session too large — autosave degraded (kept unsaved tabs only)'],
    ['sessionLost', '上次会话损坏，已恢复备份', 'Previous session was corrupt; restored from backup'],
  ];
  for (const [k, z, e] of cases) {
    assert.equal(zh[k], z, `zh.${k}`);
    assert.equal(en[k], e, `en.${k}`);
  }
  assert.equal(zh.dropHint, '松开以打开文件 / 插入图片');
  assert.equal(zh.opened, '已打开 ');
  assert.equal(zh.insImgSuf, ' 张图片');
  assert.ok(zh.aiSettingsHint.startsWith('配置 OpenAI 兼容接口（OpenAI / DeepSeek / 智谱 / 本地 Ollama 等）。'));
  assert.ok(en.aiSettingsHint.startsWith(
    'Configure an OpenAI-compatible endpoint (OpenAI / DeepSeek / Zhipu / local Ollama, etc.).'));
});

test('texts followed by a name, a count or an error keep their separating blank', () => {
  // Shown as prefix + value (or value + suffix): without the blank the words run together.
  for (const k of ['opened', 'downloaded', 'exported', 'closedFile', 'insImgPre']) {
    assert.ok(en[k].endsWith(' '), `en.${k} must end with a blank`);
  }
  for (const k of ['openFail', 'saveFail', 'bibLoadFail', 'aiTestFail', 'citeCheckParseFail', 'texCompileFailed']) {
    assert.ok(zh[k].endsWith(': ') && en[k].endsWith(': '), `${k} must end with ": "`);
  }
  assert.ok(en.insImgSuf.startsWith(' '), 'en.insImgSuf must start with a blank');
});

// The fifteen other languages carry every key of the English table except six texts about
// disk conflicts and session recovery, which show in English there.
const ABSENT_OUTSIDE_ZH_EN = ['fileChangedOnDisk', 'overwrite', 'quotaWarn', 'reload', 'reloaded', 'sessionLost'];
const OTHER_LANGS = LANGS.filter((l) => l !== 'zh' && l !== 'en');

test('the other fifteen tables: every English key but the six, same placeholders, no blanks', () => {
  const want = Object.keys(en).filter((k) => !ABSENT_OUTSIDE_ZH_EN.includes(k));
  for (const k of ABSENT_OUTSIDE_ZH_EN) assert.ok(k in en, `${k} is an English key`);
  for (const lang of OTHER_LANGS) {
    const table = load(`${lang}.json`);
    // A misspelt key shows up as the right one missing. Keys the English table does not
    // have (yet) are left alone: they are harmless, and tables may be filled before it.
    assert.deepEqual(want.filter((k) => !(k in table)), [], `${lang}.json lacks keys`);
    assert.deepEqual(ABSENT_OUTSIDE_ZH_EN.filter((k) => k in table), [], `${lang}.json has keys it must leave to English`);
    for (const k of want) {
      const where = `${lang}.${k}`;
      assert.equal(typeof table[k], 'string', where);
      assertPlaceholdersValid(where, table[k]);
      assert.deepEqual(placeholders(table[k]), placeholders(en[k]), `${where} placeholders`);
      // Only the two halves around the inserted-image count may be empty (word order puts
      // the count first or last), and never both.
      if (k !== 'insImgPre' && k !== 'insImgSuf') assert.notEqual(table[k].trim(), '', `${where} is blank`);
    }
    assert.ok(table.insImgPre + table.insImgSuf !== '', `${lang}: inserted-image message has no words`);
  }
});

test('the other fifteen tables keep the shapes the code builds messages from', () => {
  for (const lang of OTHER_LANGS) {
    const table = load(`${lang}.json`);
    // prefix + file name: the name must not stick to the last word
    for (const k of ['opened', 'downloaded', 'exported', 'closedFile']) {
      assert.match(table[k], /\s$/, `${lang}.${k} must end with a blank`);
    }
    // prefix + error text from the host
    for (const k of ['openFail', 'saveFail', 'bibLoadFail', 'aiTestFail', 'citeCheckParseFail', 'texCompileFailed']) {
      assert.ok(table[k].endsWith(': '), `${lang}.${k} must end with ": "`);
    }
    // a count between two texts: separated from whatever words stand beside it
    if (table.insImgPre !== '' && /\p{L}$/u.test(table.insImgPre)) assert.fail(`${lang}.insImgPre runs into the count`);
    if (table.insImgSuf !== '' && /^\p{L}/u.test(table.insImgSuf) && !['ko'].includes(lang)) {
      assert.fail(`${lang}.insImgSuf runs into the count`);
    }
    assert.ok(table.untitled.endsWith('.md'), `${lang}.untitled is a Markdown file name`);
    assert.ok(!/[\\/:*?"<>|]/.test(table.untitled), `${lang}.untitled is a valid file name`);
    assert.ok(table.themeDark.startsWith('🌙 ') && table.themeLight.startsWith('☀️ '), `${lang} theme icons`);
    assert.equal(table.aiErrPrefix, '⚠ ', `${lang}.aiErrPrefix`);
    assert.ok(table.aiSettingsHint.includes('OpenAI'), `${lang}.aiSettingsHint names the protocol`);
  }
});

test('label tables: shape, all 17 languages, same members as English', () => {
  const tables = {
    colorBtn: ['title', 'ph'],
    zoom: ['in', 'out', 'reset'],
    imgFolderNotice: null, // one string per language
    viewer: ['title', 'imageTitle', 'center', 'zoomIn', 'zoomOut', 'reset', 'fullscreen',
      'exitFullscreen', 'close', 'hint'],
    helpLinks: ['source', 'download'],
    toolbar: ['undo', 'redo', 'more'],
  };
  assert.deepEqual(Object.keys(labels).sort(), Object.keys(tables).sort());
  for (const [name, members] of Object.entries(tables)) {
    const table = labels[name];
    assert.deepEqual(Object.keys(table).sort(), [...LANGS].sort(), `${name} languages`);
    for (const lang of LANGS) {
      const where = `${name}.${lang}`;
      const entry = table[lang];
      if (members === null) {
        assert.equal(typeof entry, 'string', where);
        assert.notEqual(entry.trim(), '', where);
        assertPlaceholdersValid(where, entry);
        assert.deepEqual(placeholders(entry), placeholders(table.en), `${where} placeholders`);
        continue;
      }
      assert.deepEqual(Object.keys(entry).sort(), Object.keys(table.en).sort(), `${where} members`);
      assert.deepEqual(Object.keys(entry).sort(), [...members].sort(), `${where} members`);
      for (const m of members) {
        assert.equal(typeof entry[m], 'string', `${where}.${m}`);
        assert.notEqual(entry[m].trim(), '', `${where}.${m} is blank`);
        assert.deepEqual(placeholders(entry[m]), [], `${where}.${m} has no placeholder`);
      }
    }
  }
});

test('label tables carry the fixed Chinese and English texts', () => {
  assert.deepEqual(labels.colorBtn.zh, { title: '文字颜色', ph: '彩色文字' });
  assert.deepEqual(labels.colorBtn.en, { title: 'Text color', ph: 'colored text' });
  assert.deepEqual(labels.zoom.zh, { in: '放大', out: '缩小', reset: '重置字号' });
  assert.deepEqual(labels.zoom.en, { in: 'Zoom in', out: 'Zoom out', reset: 'Reset font size' });
  assert.equal(labels.imgFolderNotice.zh, '目标已有同名文件夹，图片文件夹已改名为 {n}');
  assert.equal(labels.imgFolderNotice.en,
    'A folder with the same name already exists; image folder renamed to {n}');
  assert.deepEqual(placeholders(labels.imgFolderNotice.en), ['{n}']);
  assert.equal(labels.viewer.zh.hint, '滚轮缩放 · 拖拽平移');
  assert.equal(labels.viewer.en.center, 'Center (keep zoom)');
  assert.equal(labels.viewer.ja.exitFullscreen, '全画面を終了');
});
