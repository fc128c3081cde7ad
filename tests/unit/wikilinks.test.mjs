// Wikilinks: what is recognised, their markup, resolving pages in a vault, finding
// headings, and backlinks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  backlinksOf, findHeadingOffset, folderName, inVault, pageResolver, readStoredWorkspace, resolveWikiPage, scanWikilinks, trimFolder, vaultRelative, wikilinkHtml,
} from '../../src/app/wiki/wikilinks.js';
import { tokenPattern } from '../../src/app/render/tokens.js';

test('what is a wikilink and what stays as written', () => {
  const cases = [
    // [text, records, text with tokens as #i]
    ['see [[Page]].', [{ heading: null, page: 'Page', alias: null }], 'see #0.'],
    ['[[#Intro|see here]]', [{ heading: 'Intro', page: null, alias: 'see here' }], '#0'],
    ['[[ # Intro ]] [[Page|]]', [{ heading: 'Intro', page: null, alias: null }, { heading: null, page: 'Page', alias: null }], '#0 #1'],
    ['![[image.png]] \\[[x]] [[[x]]] [[x]](url) [[]] [[#]] [[ ]]', [], '![[image.png]] \\[[x]] [[[x]]] [[x]](url) [[]] [[#]] [[ ]]'],
    ['[[a]][[b]]', [{ heading: null, page: 'a', alias: null }], '#0[[b]]'],
    // The character before a link is never one of the previous match, even one that was no link.
    ['[[#]][[a]] [[ ]]x[[b]]', [{ heading: null, page: 'b', alias: null }], '[[#]][[a]] [[ ]]x#0'],
    ['\u200BCITE0\u200B[[a]]!x[[b]]', [{ heading: null, page: 'a', alias: null }, { heading: null, page: 'b', alias: null }], '\u200BCITE0\u200B#0!x#1'],
    ['[[a\nb]] [[c|d\ne]]', [], '[[a\nb]] [[c|d\ne]]'],
  ];
  for (const [text, list, left] of cases) {
    const r = scanWikilinks(text);
    assert.deepEqual(r.list, list, text);
    assert.equal(r.src.replace(tokenPattern('WIKI'), '#$1'), left, text);
  }
});

test('markup: heading links, page links the index resolves, pending ones; all escaped, no href', () => {
  const resolve = (p) => p === 'Ok & <b>';
  assert.equal(wikilinkHtml({ heading: 'A <b>', page: null, alias: null }), '<a class="wiki-link" data-wiki-h="A%20%3Cb%3E">A &lt;b&gt;</a>');
  assert.equal(wikilinkHtml({ heading: null, page: 'Ok & <b>', alias: 'x"y' }, { resolve }), '<a class="wiki-link wiki-page" data-wiki-p="Ok%20%26%20%3Cb%3E">x&quot;y</a>');
  assert.equal(wikilinkHtml({ heading: null, page: 'Gone', alias: null }, { resolve, pendingTitle: 'Later "soon"' }), '<span class="wiki-pending" title="Later &quot;soon&quot;">Gone</span>');
  assert.equal(wikilinkHtml({ heading: null, page: 'Ok & <b>', alias: null }), '<span class="wiki-pending" title="">Ok &amp; &lt;b&gt;</span>', 'no index: pending');
});

test('resolving a page: same folder first, then a lone candidate, then the shortest path', () => {
  const files = ['b/page.md', 'a/page.md', 'deep/er/Page.markdown', 'top.md', 'x/Notes.MD', 'c/page.md'];
  const cases = [
    // [target, current document, expected]
    ['page', 'a/x.md', 'a/page.md'],
    ['page', 'root.md', 'b/page.md'],
    ['Page.md', 'c/y.md', 'c/page.md'],
    ['TOP', '', 'top.md'],
    ['notes', 'q.md', 'x/Notes.MD'],
    ['notes/page', 'a/x.md', null],
    ['page#Part', 'a/x.md', null],
    ['missing', 'a/x.md', null],
    ['', 'a/x.md', null],
  ];
  for (const [target, cur, want] of cases) assert.equal(resolveWikiPage(files, target, cur), want, `${target} from ${cur}`);
  assert.equal(resolveWikiPage([], 'page', ''), null);
  assert.equal(resolveWikiPage(['zz/page.md', 'yy/page.md'], 'page', ''), 'zz/page.md', 'equal lengths: the earlier');
});

test('finding a heading: exact, then case-insensitive, then trimmed, then substring', () => {
  const text = '# Title\n\n```\n## Code Heading\n```\n\n## Introduction\n\n### intro  \n\n## Intro\n#NoSpace\n';
  const at = (s) => text.indexOf(s);
  const cases = [
    ['Intro', at('## Intro\n')],
    ['intro', at('### intro')],
    ['INTRO', at('### intro')],
    ['Int', at('## Introduction')],
    ['Code Heading', at('## Code Heading')],
    ['NoSpace', -1],
    ['', -1],
    ['  ', -1],
    ['a.b', -1],
  ];
  for (const [heading, want] of cases) assert.equal(findHeadingOffset(text, heading), want, heading);
});

test('vault paths and backlinks', () => {
  assert.equal(vaultRelative('/v/概念/注意力机制.md', '/v'), '概念/注意力机制.md');
  assert.equal(vaultRelative('C:\\v\\a\\b.md', 'C:\\v'), 'a/b.md');
  assert.equal(vaultRelative('/elsewhere/b.md', '/v'), '');
  assert.equal(vaultRelative('/v2/b.md', '/v'), '', 'a sibling folder is not inside the vault');
  assert.equal(vaultRelative('/v/b.md', '/v/'), 'b.md');
  const links = [
    { src: 'wiki-example.md', target: '概念/注意力机制', alias: null },
    { src: '术语表.md', target: '注意力机制', alias: null },
    { src: 'x.md', target: '注意力机制.MD', alias: 'a' },
    { src: 'y.md', target: '概念/注意力机制.md', alias: null },
    { src: 'z.md', target: '其他', alias: null },
  ];
  assert.deepEqual(backlinksOf(links, '概念/注意力机制.md').map((l) => l.src), ['wiki-example.md', '术语表.md', 'x.md', 'y.md']);
  assert.deepEqual(backlinksOf(links, ''), []);
});

test('the index as a resolver: none without an index; resolution from the active document\'s folder', () => {
  assert.equal(pageResolver(null, '/v', '/v/a/x.md'), null, 'no index: every page link is pending');
  const index = { files: [{ path: 'a/page.md' }, { path: 'b/page.md' }, { path: 'top.md' }], links: [] };
  const fromA = pageResolver(index, '/v', '/v/a/x.md');
  assert.deepEqual(['page', 'Top.md', 'notes/page', 'other'].map(fromA), [true, true, false, false]);
  assert.equal(pageResolver(index, '/v', '')('page'), true, 'a document outside the vault still resolves');
  const next = { files: [{ path: 'b/other.markdown' }, null, { path: 7 }], links: [] };
  assert.deepEqual(['page', 'Other', 'other.md'].map(pageResolver(next, '/v', '/v/a/x.md')), [false, true, true], 'a new index answers for itself');
  assert.equal(pageResolver({ files: [] }, '/v', '')('page'), false);
});

test('the stored workspace and folder names', () => {
  const cases = [
    // [stored text, expected]
    ['{"root":"/v","show":false}', { root: '/v', show: false }],
    ['{"root":"/v"}', { root: '/v', show: true }],
    ['{"root":"","show":true}', { root: '', show: true }],
    ['{"root":5}', null],
    ['not json', null],
    ['null', null],
    [null, null],
  ];
  for (const [text, want] of cases) assert.deepEqual(readStoredWorkspace(text), want, String(text));
  assert.deepEqual(['/home/u/vault/', '/home/u/vault', 'C:\\notes\\', '/'].map(trimFolder), ['/home/u/vault', '/home/u/vault', 'C:\\notes', '/']);
  assert.deepEqual(['/home/u/vault/', 'C:\\notes', '/'].map(folderName), ['vault', 'notes', '/']);
  assert.deepEqual([['/v', 'a/b.md'], ['/', 'a.md'], ['C:\\', 'a.md']].map(([root, rel]) => inVault(root, rel)), ['/v/a/b.md', '/a.md', 'C:\\a.md']);
});
