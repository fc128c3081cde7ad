// Language lookup with its fallbacks, placeholders and text direction.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  LANGUAGES, fillPlaceholders, labelsFor, normalizeLang, textDirection, translate,
} from '../../src/app/shell/i18n.js';

const TABLES = {
  zh: { save: '保存', reload: '从磁盘重载', empty: '', zhOnly: '仅中文' },
  en: { save: 'Save', reload: 'Reload from disk', enOnly: 'English only' },
  fr: { save: 'Enregistrer' },
};

test('t: current language, then English, then Chinese, then the key', () => {
  const cases = [
    ['fr', 'save', 'Enregistrer'],
    ['fr', 'reload', 'Reload from disk'],
    ['en', 'reload', 'Reload from disk'],
    ['de', 'save', 'Save'],
    ['zh', 'enOnly', 'English only'],
    ['fr', 'zhOnly', '仅中文'],
    ['en', 'missingEverywhere', 'missingEverywhere'],
    ['en', 'toString', 'toString'],
    ['zh', 'empty', ''],
  ];
  for (const [lang, key, want] of cases) assert.equal(translate(TABLES, lang, key), want, `${lang}/${key}`);
  assert.equal(translate({}, 'zh', 'save'), 'save', 'no tables at all');
});

test('unknown language codes become Chinese; only ar and ur are right-to-left', () => {
  assert.equal(LANGUAGES.length, 17);
  for (const code of LANGUAGES) {
    assert.equal(normalizeLang(code), code);
    assert.equal(textDirection(code), code === 'ar' || code === 'ur' ? 'rtl' : 'ltr', code);
  }
  for (const bad of [null, undefined, '', 'EN', 'xx', '__proto__']) assert.equal(normalizeLang(bad), 'zh', String(bad));
});

test('placeholders: first occurrence each, replaced literally', () => {
  assert.equal(fillPlaceholders('行 {l}, 列 {c}', { l: 3, c: 14 }), '行 3, 列 14');
  assert.equal(fillPlaceholders('{n} and {n}', { n: 1 }), '1 and {n}');
  assert.equal(fillPlaceholders('cost {p}', { p: '$& $1' }), 'cost $& $1');
});

test('small label tables fall back to English, member by member', () => {
  const labels = {
    zoom: {
      en: { in: 'Zoom in', out: 'Zoom out', reset: 'Reset font size' },
      zh: { in: '放大', out: '缩小', reset: '重置字号' },
      fr: { in: 'Agrandir' },
    },
  };
  assert.deepEqual(labelsFor(labels, 'zoom', 'zh'), { in: '放大', out: '缩小', reset: '重置字号' });
  assert.deepEqual(labelsFor(labels, 'zoom', 'ja'), labels.zoom.en);
  assert.deepEqual(labelsFor(labels, 'zoom', 'fr'), { in: 'Agrandir', out: 'Zoom out', reset: 'Reset font size' });
  assert.deepEqual(labelsFor(labels, 'viewer', 'zh'), {});
  assert.deepEqual(labelsFor(undefined, 'zoom', 'zh'), {});
});
