// Shared by the page and application tests of text direction: a document mixing
// right-to-left and left-to-right blocks, and where each of them reads in the preview
// and in the editor.

export const MIXED_DOC = [
  '# عنوان المستند',
  '',
  'An English paragraph with `code` inside.',
  '',
  '`npm run build` ثم فقرة عربية تبدأ بشيفرة.',
  '',
  '- English item',
  '- عنصر عربي',
  '',
  '```js',
  'const x = 1; // تعليق',
  '```',
  '',
  '$$a^2 + b^2 = c^2$$',
  '',
  '1234 5678',
  '',
  'فقرة أخيرة.',
].join('\n');

/** [what, expected direction] in the order `directionsIn` reports them. */
export const MIXED_EXPECTED = [
  ['heading', 'rtl'],
  ['English paragraph', 'ltr'],
  ['Arabic paragraph opening with code', 'rtl'],
  ['code inside a paragraph', 'ltr'],
  ['English list item', 'ltr'],
  ['Arabic list item', 'rtl'],
  ['code block', 'ltr'],
  ['display formula', 'ltr'],
  ['digits only', 'ltr'],
  ['last Arabic paragraph', 'rtl'],
  ['editor: Arabic line', 'rtl'],
  ['editor: English line', 'ltr'],
  ['editor: empty line', 'ltr'],
  ['editor', 'ltr'],
  ['status bar path', 'ltr'],
];

/** Runs in the page: the computed direction of each part of MIXED_DOC, as MIXED_EXPECTED names them. */
export function directionsIn() {
  const dir = (el) => (el ? getComputedStyle(el).direction : 'missing');
  const p = document.getElementById('preview');
  const para = (start) => [...p.querySelectorAll('p')].find((el) => el.textContent.startsWith(start));
  const item = (start) => [...p.querySelectorAll('li')].find((el) => el.textContent.startsWith(start));
  const line = (start) => [...document.querySelectorAll('#editor .cm-line')].find((el) => el.textContent === start);
  const empty = [...document.querySelectorAll('#editor .cm-line')].find((el) => el.textContent === '');
  return [
    dir(p.querySelector('h1')),
    dir(para('An English')),
    dir(para('npm run build')),
    dir(para('An English')?.querySelector('code')),
    dir(item('English item')),
    dir(item('عنصر')),
    dir(p.querySelector('pre')),
    dir(p.querySelector('.mdmath, .math-pending')),
    dir(para('1234')),
    dir(para('فقرة أخيرة')),
    dir(line('# عنوان المستند')),
    dir(line('An English paragraph with `code` inside.')),
    dir(empty),
    dir(document.querySelector('#editor .cm-editor')),
    dir(document.getElementById('s-path')),
  ];
}
