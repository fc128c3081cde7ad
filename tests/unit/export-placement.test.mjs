// Image placement on "save as": folder and file names, the three cases over an
// in-memory file system, and the references rewritten only for files in place.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  docStem, exportImagePath, imageFolderOf, imageTargets, numberedName, placeImages, renameNotice, rewriteImageTargets,
} from '../../src/app/export/placement.js';
import labels from '../../src/app/i18n/labels.json' with { type: 'json' };

test('names: stems, image folders and "_N" file names', () => {
  const stems = [
    ['/d/Report.md', 'Report'],
    ['/d/a.b.md', 'a.b'],
    ['/d/.md', 'doc'],
    ['C:\\docs\\Notes.markdown', 'Notes'],
    ['/d/plain', 'plain'],
  ];
  for (const [path, stem] of stems) assert.equal(docStem(path), stem, path);
  assert.deepEqual(imageFolderOf('/w/out/Report.md'), { dir: '/w/out', sub: 'Report_images', folder: '/w/out/Report_images' });

  const numbered = [
    ['a.png', 2, 'a_2.png'],
    ['fig.v2.png', 2, 'fig.v2_2.png'],
    ['README', 3, 'README_3'],
    ['.png', 2, '_2.png'],
  ];
  for (const [name, n, out] of numbered) assert.equal(numberedName(name, n), out, name);
});

test('image targets: distinct, in order, decoded, angle brackets taken off', () => {
  const text = [
    '![a](img/a.png "title") and ![b](b.png)',
    '![again](img/a.png)',
    '![space](<my pics/c d.png>)',
    '![enc](%E5%9B%BE.png) ![paren](fig(1).png)',
    '[not an image](x.png)',
  ].join('\n');
  assert.deepEqual(imageTargets(text), [
    { written: 'img/a.png', target: 'img/a.png' },
    { written: 'b.png', target: 'b.png' },
    { written: '<my pics/c d.png>', target: 'my pics/c d.png' },
    { written: '%E5%9B%BE.png', target: '图.png' },
    { written: 'fig(1).png', target: 'fig(1).png' },
  ]);
  const map = new Map([['img/a.png', 'R_images/a.png'], ['<my pics/c d.png>', '<R_images/c d.png>']]);
  assert.equal(
    rewriteImageTargets('![a](img/a.png "t") ![s](<my pics/c d.png>) [l](img/a.png)', map),
    '![a](R_images/a.png "t") ![s](<R_images/c d.png>) [l](img/a.png)',
  );
});

test('export image paths: absolute kept, relative joined, remote and inline left alone', () => {
  const cases = [
    ['a.png', '/d', '/d/a.png'],
    ['/abs/a.png', '/d', '/abs/a.png'],
    ['C:\\x\\a.png', '', 'C:\\x\\a.png'],
    ['%E5%9B%BE.png', '/d', '/d/图.png'],
    ['a.png', '', null],
    ['data:image/png;base64,xx', '/d', null],
    ['HTTPS://x/a.png', '/d', null],
    ['', '/d', null],
  ];
  for (const [src, dir, out] of cases) assert.equal(exportImagePath(src, dir), out, src);
});

/** A file system of paths (files and folders) with the host's command semantics. */
function fakeFs(paths, { failCopy = [], failMove = false, failWrite = false } = {}) {
  const entries = new Map(paths.map((p) => [p, 'file']));
  const calls = [];
  const parents = (p) => {
    const out = [];
    for (let i = p.lastIndexOf('/'); i > 0; i = p.lastIndexOf('/', i - 1)) out.push(p.slice(0, i));
    return out;
  };
  const exists = (p) => entries.has(p) || [...entries.keys()].some((k) => k.startsWith(`${p}/`));
  return {
    entries,
    calls,
    io: {
      exists: async (p) => exists(p),
      copy: async (from, to) => {
        calls.push(['copy', from, to]);
        if (failCopy.includes(from)) throw new Error('复制失败: denied');
        if (!entries.has(from)) return;
        entries.set(to, 'file');
        for (const dir of parents(to)) entries.delete(dir);
      },
      move: async (from, to) => {
        calls.push(['move', from, to]);
        if (failMove) throw new Error('复制失败: denied');
        for (const k of [...entries.keys()]) {
          if (k === from || k.startsWith(`${from}/`)) {
            entries.delete(k);
            entries.set(to + k.slice(from.length), 'file');
          }
        }
      },
      write: async (path, text) => {
        calls.push(['write', path, text]);
        if (failWrite) throw new Error('写入失败: disk full');
        entries.set(path, 'file');
      },
    },
  };
}

const tab = (fields = {}) => ({ dir: '', imgDir: null, imgSub: null, ...fields });

test('saving elsewhere copies every image flat into the new folder and rewrites the references', async () => {
  const cases = [
    {
      what: 'Notes.md as Report.md in another folder',
      files: ['/n/img/a.png', '/n/b.png'],
      text: '![a](img/a.png)\n![b](b.png)\n',
      out: '![a](Report_images/a.png)\n![b](Report_images/b.png)\n',
      made: ['/r/Report_images/a.png', '/r/Report_images/b.png'],
      ok: true,
    },
    {
      what: 'two different files named a.png, and one with two dots',
      files: ['/n/x/a.png', '/n/y/a.png', '/n/fig.v2.png', '/r/Report_images/fig.v2.png'],
      text: '![1](x/a.png) ![2](y/a.png) ![3](fig.v2.png) ![1 again](x/a.png)',
      out: '![1](Report_images/a.png) ![2](Report_images/a_2.png) ![3](Report_images/fig.v2_2.png) ![1 again](Report_images/a.png)',
      made: ['/r/Report_images/a.png', '/r/Report_images/a_2.png', '/r/Report_images/fig.v2_2.png'],
      ok: true,
    },
    {
      what: 'a missing image keeps its reference and fails the placement',
      files: ['/n/a.png'],
      text: '![gone](gone.png) ![a](a.png)',
      out: '![gone](gone.png) ![a](Report_images/a.png)',
      made: ['/r/Report_images/a.png'],
      ok: false,
    },
    {
      what: 'remote, inline and fragment targets stay; an absolute one is copied',
      files: ['/abs/p.png'],
      text: '![w](https://x/y.png) ![d](data:image/png;base64,AA==) ![f](#top) ![abs](/abs/p.png)',
      out: '![w](https://x/y.png) ![d](data:image/png;base64,AA==) ![f](#top) ![abs](Report_images/p.png)',
      made: ['/r/Report_images/p.png'],
      ok: true,
    },
    {
      what: 'saved again beside itself: images already in place are neither copied nor renamed',
      oldPath: '/r/Report.md',
      files: ['/r/Report_images/a.png'],
      text: '![a](Report_images/a.png)',
      out: '![a](Report_images/a.png)',
      made: ['/r/Report_images/a.png'],
      ok: true,
      copies: 0,
    },
  ];
  for (const c of cases) {
    const fs = fakeFs(c.files);
    const oldPath = c.oldPath ?? '/n/Notes.md';
    const result = await placeImages({ tab: tab({ dir: '/n' }), oldPath, newPath: '/r/Report.md', text: c.text }, fs.io);
    assert.equal(result.ok, c.ok, c.what);
    assert.equal(result.rewrite ? result.rewrite(c.text) : c.text, c.out, c.what);
    for (const p of c.made) assert.ok(fs.entries.has(p), `${c.what}: ${p}`);
    const writes = fs.calls.filter(([op]) => op === 'write');
    assert.equal(writes.length, c.out === c.text ? 0 : 1, `${c.what}: written again only when changed`);
    if (writes.length) assert.deepEqual(writes[0].slice(1), ['/r/Report.md', c.out]);
    if (c.copies !== undefined) assert.equal(fs.calls.filter(([op]) => op === 'copy').length, c.copies, c.what);
    assert.deepEqual([result.imgDir, result.imgSub], ['/r/Report_images', 'Report_images'], c.what);
  }
});

test('a failed copy keeps its reference; the other images are placed', async () => {
  const fs = fakeFs(['/n/a.png', '/n/b.png'], { failCopy: ['/n/a.png'] });
  const text = '![a](a.png) ![b](b.png)';
  const result = await placeImages({ tab: tab(), oldPath: '/n/Notes.md', newPath: '/r/R.md', text }, fs.io);
  assert.equal(result.ok, false);
  assert.equal(result.rewrite(text), '![a](a.png) ![b](R_images/b.png)');
});

test("a draft's first save moves its folder beside the document, renamed when that name is taken", async () => {
  const draft = '/cache/tova_draft_images/main/3';
  const text = `![p](${draft}/p-1.png)\n`;
  const cases = [
    { what: 'free name', taken: [], sub: 'Report_images', renamed: undefined },
    { what: 'taken twice', taken: ['/r/Report_images/old.png', '/r/Report_images_2/old.png'], sub: 'Report_images_3', renamed: 'Report_images_3' },
  ];
  for (const c of cases) {
    const fs = fakeFs([`${draft}/p-1.png`, ...c.taken]);
    const result = await placeImages({ tab: tab({ imgDir: draft, imgSub: draft }), oldPath: '', newPath: '/r/Report.md', text }, fs.io);
    assert.equal(result.ok, true, c.what);
    assert.ok(fs.entries.has(`/r/${c.sub}/p-1.png`), c.what);
    assert.equal(result.rewrite(text), `![p](${c.sub}/p-1.png)\n`, c.what);
    assert.deepEqual([result.imgDir, result.imgSub, result.renamedTo], [`/r/${c.sub}`, c.sub, c.renamed], c.what);
  }

  // The move failing stops at once: the text keeps pointing at the draft folder, which is still there.
  const failing = fakeFs([`${draft}/p-1.png`], { failMove: true });
  const stopped = await placeImages({ tab: tab({ imgDir: draft, imgSub: draft }), oldPath: '', newPath: '/r/Report.md', text }, failing.io);
  assert.deepEqual([stopped.ok, stopped.rewrite, stopped.imgDir], [false, null, undefined]);
  assert.ok(failing.entries.has(`${draft}/p-1.png`));

  // Writing the rewritten text failing is an essential failure too.
  const unwritable = fakeFs([`${draft}/p-1.png`], { failWrite: true });
  const notWritten = await placeImages({ tab: tab({ imgDir: draft, imgSub: draft }), oldPath: '', newPath: '/r/Report.md', text }, unwritable.io);
  assert.equal(notWritten.ok, false);
});

test('a first save without a draft folder copies what it can find and skips the rest without failing', async () => {
  const fs = fakeFs(['/icons/tova.png']);
  const text = '![logo](tova.png) ![gone](missing.png)';
  const result = await placeImages({ tab: tab({ dir: '/icons' }), oldPath: '', newPath: '/r/Welcome.md', text }, fs.io);
  assert.equal(result.ok, true);
  assert.equal(result.rewrite(text), '![logo](Welcome_images/tova.png) ![gone](missing.png)');

  // No folder to start from: relative targets are left alone.
  const none = await placeImages({ tab: tab(), oldPath: '', newPath: '/r/W.md', text }, fakeFs([]).io);
  assert.deepEqual([none.ok, none.rewrite], [true, null]);
});

test('cancelling stops the copies; the references of copied images are still rewritten', async () => {
  const fs = fakeFs(['/n/a.png', '/n/b.png']);
  let copies = 0;
  const io = { ...fs.io, copy: async (...args) => { copies += 1; return fs.io.copy(...args); }, cancelled: () => copies >= 1 };
  const text = '![a](a.png) ![b](b.png)';
  const result = await placeImages({ tab: tab(), oldPath: '/n/N.md', newPath: '/r/R.md', text }, io);
  assert.equal(result.ok, false);
  assert.equal(result.rewrite(text), '![a](R_images/a.png) ![b](b.png)');
});

test('the rename notice in every interface language, English for a language without one', () => {
  const notices = {
    zh: '目标已有同名文件夹，图片文件夹已改名为 R_images_2',
    en: 'A folder with the same name already exists; image folder renamed to R_images_2',
    fr: "Un dossier de même nom existait déjà ; dossier d'images renommé en R_images_2",
    de: 'Ein Ordner gleichen Namens existierte bereits; Bildordner umbenannt in R_images_2',
    ru: 'Папка с таким именем уже существовала; папка изображений переименована в R_images_2',
    it: 'Esisteva già una cartella con lo stesso nome; cartella immagini rinominata in R_images_2',
    ja: '同名フォルダが既存のため、画像フォルダを R_images_2 に変更しました',
    ko: '같은 이름의 폴더가 있어 이미지 폴더 이름을 R_images_2(으)로 바꿨습니다',
    es: 'Ya existía una carpeta con el mismo nombre; carpeta de imágenes renombrada a R_images_2',
    pt: 'Já existia uma pasta com o mesmo nome; pasta de imagens renomeada para R_images_2',
    ar: 'كانت هناك مجلدات بنفس الاسم؛ تمت إعادة تسمية مجلد الصور إلى R_images_2',
    hi: 'उसी नाम का फ़ोल्डर पहले से था; छवि फ़ोल्डर का नाम बदलकर R_images_2 कर दिया गया',
    pa: 'ਉਹੀ ਨਾਮ ਵਾਲਾ ਫੋਲਡਰ ਪਹਿਲਾਂ ਸੀ; ਚਿੱਤਰ ਫੋਲਡਰ ਦਾ ਨਾਮ R_images_2 ਕਰ ਦਿੱਤਾ ਗਿਆ',
    vi: 'Đã có thư mục cùng tên; thư mục hình ảnh đã đổi thành R_images_2',
    id: 'Folder dengan nama yang sama sudah ada; folder gambar diubah namanya menjadi R_images_2',
    ur: 'اسی نام کا فولڈر پہلے سے تھا؛ تصویر فولڈر کا نام R_images_2 کر دیا گیا',
    mn: 'Ижил нэртэй хавтас байсан тул зургийн хавтасыг R_images_2 болгов',
  };
  for (const [lang, text] of Object.entries(notices)) assert.equal(renameNotice(labels.imgFolderNotice, lang, 'R_images_2'), text, lang);
  assert.equal(renameNotice({ en: 'renamed to {n}' }, 'fr', 'a_$&_2'), 'renamed to a_$&_2', 'English stands in; the name is taken literally');
});
