// Image file names, image folders, relative references, dropped paths and the example templates.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  dataUrlPayload, dropKind, imageExtension, imageFileName, imageFolderFor, imageMarkdown, imageStem, insertedCount, relPath,
} from '../../src/app/images/paths.js';
import { EXAMPLE_NAMES, getSampleDoc, TEMPLATES } from '../../src/app/examples/templates.js';

test('relPath: climbs out of the folder and joins with "/"', () => {
  const cases = [
    ['C:\\docs\\a', 'C:\\docs\\img\\p.png', '../img/p.png'],
    ['/home/u/notes', '/home/u/notes/a_images/x.png', 'a_images/x.png'],
    ['/home/u/notes', '/tmp/x.png', '../../../tmp/x.png'],
    ['/home/u/notes/', '/home/u/notes', '.'],
    ['', '/abs/p.png', '/abs/p.png'],
    [null, 'C:\\p.png', 'C:\\p.png'],
    ['C:\\docs', 'D:\\img\\p.png', 'D:\\img\\p.png'],
  ];
  for (const [dir, target, want] of cases) assert.equal(relPath(dir, target), want, `${dir} -> ${target}`);
});

test('image file names: unsafe characters, extension sources, time and random tag', () => {
  assert.equal(imageStem('my photo: "a"|b?.PNG'), 'my_photo___a__b_');
  assert.equal(imageStem('a\\b/c*d<e>.jpg'), 'a_b_c_d_e_');
  assert.equal(imageStem('.png'), '.png');
  assert.equal(imageStem(''), 'image');
  const ext = [
    ['shot.PNG', 'image/png', 'png'],
    ['photo', 'image/jpeg', 'jpg'],
    ['drawing', 'image/svg+xml', 'svg'],
    ['blob', '', 'png'],
    ['x./../../evil', 'image/gif', 'gif'],
  ];
  for (const [name, mime, want] of ext) assert.equal(imageExtension(name, mime), want, `${name} ${mime}`);
  const seq = [0, 0.5, 0.99, 0.1];
  let i = 0;
  assert.equal(imageFileName('shot', 'png', 1700000000000, () => seq[i++]), 'shot-1700000000000-0iz3.png');
  assert.match(imageFileName('a', 'jpg', 5), /^a-5-[0-9a-z]{4}\.jpg$/);
});

test('image folders: beside a saved document, by window and tab under the draft base', () => {
  const saved = { id: 3, path: '/home/u/notes/Plan v2.md' };
  assert.deepEqual(imageFolderFor(saved, { draftBase: '/data/drafts', label: 'main' }),
    { imgDir: '/home/u/notes/Plan v2_images', imgSub: 'Plan v2_images' });
  assert.deepEqual(imageFolderFor({ id: 1, path: 'C:\\d\\.md' }, {}), { imgDir: 'C:\\d/doc_images', imgSub: 'doc_images' });
  assert.deepEqual(imageFolderFor({ id: 7, path: '' }, { draftBase: '/data/drafts/', label: 'file-4' }),
    { imgDir: '/data/drafts/file-4/7', imgSub: '/data/drafts/file-4/7' });
  assert.equal(imageFolderFor({ id: 7, path: '' }, { draftBase: null, label: 'main' }), null);
});

test('references: destinations with spaces or parentheses stay whole; counts and payloads', () => {
  assert.equal(imageMarkdown('a', 'a_images/a-1-abcd.png'), '![a](a_images/a-1-abcd.png)\n\n');
  assert.equal(imageMarkdown('p', 'Plan v2_images/p (1).png'), '![p](<Plan v2_images/p (1).png>)\n\n');
  assert.equal(insertedCount(0, 2), '2');
  assert.equal(insertedCount(1, 2), '1/2');
  assert.equal(dataUrlPayload('data:image/png;base64,iVBO'), 'iVBO');
  assert.equal(dataUrlPayload(''), '');
});

test('dropped paths: no extension is a folder to check; documents, images, the rest', () => {
  const cases = [
    ['/home/u/vault', 'folder?'],
    ['/home/u/vault/', 'folder?'],
    ['C:\\notes\\v1.0\\', null], // "0" reads as an extension
    ['/home/u/a.MD', 'document'],
    ['/x/page.xhtml', 'document'],
    ['/x/p.JPEG', 'image'],
    ['/x/p.tif', 'image'],
    ['/x/archive.zip', null],
  ];
  for (const [path, want] of cases) assert.equal(dropKind(path), want, path);
});

test('example templates: the language, else Chinese; the welcome picture names the icon file', () => {
  for (const kind of Object.keys(EXAMPLE_NAMES)) {
    for (const lang of ['zh', 'en']) {
      const text = getSampleDoc(kind, lang);
      assert.ok(text.length > 200, `${kind} ${lang} has a text`);
      assert.equal(text, text.trim());
    }
  }
  assert.equal(getSampleDoc('wiki', 'ja'), getSampleDoc('wiki', 'zh'), 'the wiki example in ja falls back to zh');
  assert.notEqual(getSampleDoc('cite', 'ja'), getSampleDoc('cite', 'zh'), 'the citation example has its own ja text');
  const welcome = getSampleDoc('tova', 'en');
  assert.ok(welcome.includes('![Tova](tova_icon.png)') && !welcome.includes('@ICON@'));
  assert.match(getSampleDoc('tova', 'zh'), /```python\n/);
  assert.equal(getSampleDoc('nope', 'en'), '');
  assert.ok(getSampleDoc('cite', 'en').length > 1800, 'the citation example is a full walk-through');
  assert.equal((getSampleDoc('mermaid', 'zh').match(/```mermaid\n/g) || []).length, 7);
  assert.deepEqual(getSampleDoc('cite', 'fr', { 'cite-example-tpl-fr': ' fr ', 'cite-example-tpl-zh': 'zh' }), 'fr');
  assert.ok(Object.keys(TEMPLATES).every((id) => /^(cite|mermaid|wiki|tova)-example-tpl-[a-z]{2}$/.test(id)));
});
