// The LaTeX converter: inline text, blocks, the preamble, tables, colours, images and
// the bibliography, as pure functions.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as bibtex from '@retorquere/bibtex-parser';
import { htmlToMd, unescapeMath } from '../../src/app/export/html-to-md.js';
import { buildTexBibliography, texBibSource } from '../../src/app/export/latex/tex-bib.js';
import { FIGURE_LINE, markdownLineOf, mdTableToLatex, mdToLatex, mdToLatexMapped } from '../../src/app/export/latex/tex-blocks.js';
import { compileRows, lastLogLine, lineStart } from '../../src/app/export/latex/tex-compile.js';
import { texColor, texEsc, texEscText } from '../../src/app/export/latex/tex-escape.js';
import { planImageCopies, rewriteImageRefs } from '../../src/app/export/latex/tex-images.js';
import { graphicsPath, texInline } from '../../src/app/export/latex/tex-inline.js';
import { detectTexLangs, texPreamble } from '../../src/app/export/latex/tex-preamble.js';
import { captureScale, diagramFailureMessage, mermaidBodies, svgPixelSize } from '../../src/app/export/latex/latex-export-view.js';

/** The body of an exported document: what stands between \begin{document} and \end{document}. */
const body = (tex) => tex.slice(tex.indexOf('\\begin{document}') + 16, tex.indexOf('\\end{document}')).trim();
const preambleOf = (tex) => tex.slice(0, tex.indexOf('\\begin{document}'));

test('inline text: escapes, formulas, emphasis, citations, wikilinks, code', () => {
  const cases = [
    ['Cost is 5% of $x_1$', 'Cost is 5\\% of $x_1$'],
    ['a_b & c ^ ~ \\ {} #', 'a\\_b \\& c \\textasciicircum{} \\textasciitilde{} \\textbackslash{} \\{\\} \\#'],
    ['~~old~~', '\\sout{old}'],
    ['~~5% $a_1$~~', '\\sout{5\\% $a_1$}'],
    ['**a** and *b*', '\\textbf{a} and \\textit{b}'],
    ['__not__ emphasis', '\\_\\_not\\_\\_ emphasis'],
    ['[@a; @b, p. 3]', '\\cite{a,b}'],
    ['[-@smith_2020]', '\\cite{smith_2020}'],
    ['see \\citep{a, b} and \\citeauthor{c}', 'see \\citep{a, b} and \\citeauthor{c}'],
    ['[@] stays', '[@] stays'],
    ['[[#Intro|see]]', 'see'],
    ['x [[Page]] y', 'x Page y'],
    ['[[a_b|x%y]]', 'x\\%y'],
    ['![[embed.png]]', '![[embed.png]]'],
    ['`a_$b$` code', '\\texttt{a\\_\\$b\\$} code'],
    ['$a `c` b$ and \\(x_1\\) and \\[y^2\\] and $$z$$', '$a `c` b$ and \\(x_1\\) and \\[y^2\\] and $$z$$'],
    ['$5 and $6', '\\$5 and \\$6'],
    ['$a $$b$$ c$', '$a $$b$$ c$'],
    ['**$x$** *y_1*', '\\textbf{$x$} \\textit{y\\_1}'],
    // Markdown backslash escapes stand for the character alone.
    ['Report\\_1 \\*not italic\\* \\[[x]] \\\\ \\#', 'Report\\_1 *not italic* [[x]] \\textbackslash{} \\#'],
  ];
  for (const [md, tex] of cases) assert.equal(texInline(md), tex, md);
});

test('inline text: coloured spans', () => {
  const cases = [
    ['<span style="color:#f08c00">hot</span>', '\\textcolor[HTML]{F08C00}{hot}'],
    ['<SPAN STYLE="font-weight:bold; color: rgb(10.4, 20, 30.6)">**a**_b</SPAN>', '\\textcolor[RGB]{10,20,31}{\\textbf{a}\\_b}'],
    ['<span style="background-color:yellow;color:red">r</span>', '\\textcolor{red}{r}'],
    ["<span style='color:#abc'>$x_1$ 5%</span>", '\\textcolor[HTML]{AABBCC}{$x_1$ 5\\%}'],
    ['<span class="x">plain</span>', '<span class="x">plain</span>'],
  ];
  for (const [md, tex] of cases) assert.equal(texInline(md), tex, md);
  // At the depth limit the content is only escaped.
  assert.equal(texInline('<span style="color:red">*a*_b</span>', 31), '\\textcolor{red}{*a*\\_b}');
});

test('link and image targets are not escaped as text', () => {
  assert.equal(texInline('[a_b](http://x.org/a_b?q=1&r=2#frag)'), '\\href{http://x.org/a_b?q=1&r=2\\#frag}{a\\_b}');
  assert.equal(texInline('[**bold** link](<http://x.org/100%>)'), '\\href{http://x.org/100\\%}{\\textbf{bold} link}');
  assert.equal(
    texInline('![alt_text](doc_figs/fig_1.png "A title") after'),
    '\n\\includegraphics[width=0.8\\linewidth]{doc_figs/fig_1.png}\n after',
  );
  assert.equal(texInline('![x](<doc_figs/my fig.png>)'), '\n\\includegraphics[width=0.8\\linewidth]{doc_figs/my fig.png}\n');
  assert.equal(
    graphicsPath('d_figs/a#b%c~d.png'),
    'd_figs/a\\csname hyper@hash\\endcsname b\\csname @percentchar\\endcsname c\\string~d.png',
  );
});

test('escaping helpers and colours', () => {
  assert.equal(texEsc('\\%&$#_{}~^'), '\\textbackslash{}\\%\\&\\$\\#\\_\\{\\}\\textasciitilde{}\\textasciicircum{}');
  assert.equal(texEscText('5% of $x_1$ and \\(a_b\\) & $$c^2$$'), '5\\% of $x_1$ and \\(a_b\\) \\& $$c^2$$');
  const colours = [
    ['#f08c00', '[HTML]{F08C00}'],
    ['#abc', '[HTML]{AABBCC}'],
    ['#11223344', '[HTML]{112233}'],
    [' #ABCDEF; ', '[HTML]{ABCDEF}'],
    ['rgb(1, 2.5, 3)', '[RGB]{1,3,3}'],
    ['rgba(255,0,0,0.5)', '[RGB]{255,0,0}'],
    ['Forest Green', '{ForestGreen}'],
  ];
  for (const [css, tex] of colours) assert.equal(texColor(css), tex, css);
});

test('blocks: headings, rules, quotes, lists and code', () => {
  const tex = body(mdToLatex([
    '# Title', '## Sub_1', '### Three', '#### Four', '##### Five', '###### x',
    '---', '> q_1', '> q2', '- a', '* b', '- [ ] todo', '+ [x] done', '1. one', '2. two', 'para',
    '```js', 'let a_b = "$x$";', '```', '```bibtex', '@misc{k, title={T}}', '```', '~~~', 'tilde',
  ].join('\n')));
  assert.equal(tex, [
    '\\section{Title}', '\\subsection{Sub\\_1}', '\\subsubsection{Three}', '\\paragraph{Four}', '\\subparagraph{Five}', '\\textbf{x}',
    '\\noindent\\rule{\\linewidth}{0.4pt}', '\\begin{quote}\nq\\_1\nq2\n\\end{quote}',
    '\\begin{itemize}', '\\item a', '\\item b', '\\item $\\square$ todo', '\\item $\\boxtimes$ done', '\\end{itemize}',
    '\\begin{enumerate}', '\\item one', '\\item two', '\\end{enumerate}', 'para',
    '\\begin{verbatim}\nlet a_b = "$x$";\n\\end{verbatim}',
    '\\textasciitilde{}\\textasciitilde{}\\textasciitilde{}', 'tilde',
  ].join('\n\n'));
});

test('display formulas are copied verbatim; an unclosed "$$" is text', () => {
  const formula = ['$$', '\\begin{aligned} a_1 &= b^2 \\\\', '  c_{ij} &= \\frac{1}{2} % not a comment', '\\end{aligned}', '$$'];
  assert.equal(body(mdToLatex(formula.join('\n'))), formula.join('\n'));
  assert.equal(body(mdToLatex('  \\[  \nx_1^2\n\\]')), '\\[\nx_1^2\n\\]');
  assert.equal(body(mdToLatex('$$\n$$')), '$$\n$$');
  assert.equal(body(mdToLatex('$$\na_1')), '\\$\\$\n\na\\_1');
});

test('diagram blocks become figures by their names, or verbatim without one', () => {
  const md = '```mermaid\ngraph TD\nA-->B\n```\n\n```mermaid\ngraph LR\n```';
  const tex = body(mdToLatex(md, [undefined, 'r_figs/mermaid_2.png']));
  assert.equal(tex, [
    '\\begin{verbatim}\ngraph TD\nA-->B\n\\end{verbatim}',
    '\\begin{figure}[h]\\centering\\includegraphics[width=0.8\\linewidth,height=\\textheight,keepaspectratio]{r_figs/mermaid_2.png}\\end{figure}',
  ].join('\n\n'));
  assert.deepEqual(mermaidBodies(`${md}\n\n\`\`\`mermaid  \nsequenceDiagram\n  \n\`\`\``), ['graph TD\nA-->B', 'graph LR', 'sequenceDiagram']);
  assert.equal(diagramFailureMessage(['#1 graph TD [render]:bad'], 2), 'mermaid→图 失败 1/2: #1 graph TD [render]:bad');
  const svg = (attrs, maxWidth = '') => ({ getAttribute: (n) => attrs[n] ?? null, style: { maxWidth } });
  const sizes = [
    [svg({ width: '420', height: '210', viewBox: '0 0 10 10' }), { width: 420, height: 210 }],
    [svg({ width: '100%', viewBox: '0 0 640.5 320' }, '640.5px'), { width: 640.5, height: 320 }],
    [svg({ width: '100%', viewBox: '0,0,500,250' }), { width: 500, height: 250 }],
    [svg({}), { width: 300, height: 150 }],
  ];
  for (const [el, size] of sizes) assert.deepEqual(svgPixelSize(el), size);
  assert.equal(captureScale(2, 200, 100), 8);
  assert.equal(captureScale(2, 2000, 100), 3);
});

test('tables: alignments from the second row, cells converted inline', () => {
  const rows = ['| Name | Cost % | $x$ |', '| :-- | :-: | --: |', '| a_b | 5% | $x_1$ |', '|  **c** | [@k] | d |'];
  assert.equal(mdTableToLatex(rows), [
    '\\begin{tabular}{|l|c|r|}', '\\hline', 'Name & Cost \\% & $x$ \\\\', '\\hline',
    'a\\_b & 5\\% & $x_1$ \\\\', '\\hline', '\\textbf{c} & \\cite{k} & d \\\\', '\\hline', '\\end{tabular}',
  ].join('\n'));
  // Rows take the table's width as the preview shows them; "\|" is a pipe inside a cell.
  assert.equal(mdTableToLatex(['| a | b |', '|---|:-:|', '| x \\| y |', '| 1 | 2 | 3 |']), [
    '\\begin{tabular}{|l|c|}', '\\hline', 'a & b \\\\', '\\hline',
    'x | y &  \\\\', '\\hline', '1 & 2 \\\\', '\\hline', '\\end{tabular}',
  ].join('\n'));
  // A table inside text is found by its alignment row; a lone pipe line is text.
  assert.match(mdToLatex(`intro\n${rows.join('\n')}\nafter`), /intro\n\n\\begin\{tabular\}[\s\S]*\\end\{tabular\}\n\nafter/);
  assert.equal(body(mdToLatex('| not a table |')), '| not a table |');
});

test('preamble: the engine and packages follow the scripts, colours and citation commands', () => {
  const zh = mdToLatex('# 标题\n\n中文与 English');
  assert.ok(zh.startsWith('% !TEX program = xelatex\n\\documentclass{article}\n\\usepackage{fontspec}\n\\usepackage[UTF8]{ctex}\n'));
  assert.doesNotMatch(zh, /inputenc|fontenc|babel|xcolor/);
  const ru = mdToLatex('Привет, мир');
  assert.ok(ru.startsWith('% !TEX program = pdflatex\n\\documentclass{article}\n\\usepackage[utf8]{inputenc}\n\\usepackage[T2A]{fontenc}\n\\usepackage[russian,english]{babel}\n'));
  const en = mdToLatex('plain');
  assert.equal(preambleOf(en), [
    '% !TEX program = pdflatex', '\\documentclass{article}', '\\usepackage[utf8]{inputenc}', '\\usepackage[T1]{fontenc}',
    '\\usepackage{hyperref}', '\\usepackage{graphicx}', '\\usepackage[normalem]{ulem}', '\\usepackage{amsmath,amssymb}', '',
  ].join('\n'));
  assert.match(mdToLatex('<span style="color:#f08c00">hot</span>'), /\\usepackage\[dvipsnames\]\{xcolor\}\n\\begin\{document\}/);
  assert.match(mdToLatex('\\citep{a}'), /\\usepackage\[numbers\]\{natbib\}\n\\usepackage\{hyperref\}/);
  assert.doesNotMatch(mdToLatex('\\cite{a} [@b]'), /natbib/);
  const greek = texPreamble(detectTexLangs('αβγ'), false);
  assert.match(greek, /pdflatex[\s\S]*\[T1\]\{fontenc\}\n\\usepackage\[greek,english\]\{babel\}/);
  const arabic = texPreamble(detectTexLangs('مرحبا'), false);
  assert.match(arabic, /^% !TEX program = xelatex\n[\s\S]*% 注意：阿拉伯\/希伯来\/印地\/泰等复杂脚本需 polyglossia 并设相应字体\n\\usepackage\{polyglossia\}/);
  assert.deepEqual(detectTexLangs('한국어 ไทย नमस्ते שלום'), {
    cjk: true, arabic: false, hebrew: true, cyrillic: false, greek: false, devanagari: true, thai: true,
  });
});

test('document assembly: preamble, pieces, bibliography, end', () => {
  const bib = '\\begin{thebibliography}{99}\n\\bibitem{k} A.\n\\end{thebibliography}';
  assert.ok(mdToLatex('a\nb', [], bib).endsWith('\\begin{document}\n\na\n\nb\n\n' + bib + '\n\n\n\\end{document}\n'));
  assert.ok(mdToLatex('a').endsWith('\\begin{document}\n\na\n\n\\end{document}\n'));
});

test('bibliography: every entry in text order, fields escaped, embedded after loaded', () => {
  const loaded = '@book{b1, author={Org & Co}, title={Loaded}, publisher={P_ub}, year={2001}}';
  const src = [
    'Text [@a2].', '```bibtex',
    '@article{a2, author={Chen, Li-Wei and van Dam, Jo and Okafor, Ngozi}, title={Sensing \\& 50\\% of sound},',
    '  journal={J. Acoust.}, volume={360}, number={6389}, pages={439--444}, year={2017}}',
    '@inproceedings{c3, author={Solo, Han}, title={Talk}, booktitle={Proc. Conf.}, pages={7-9}, year=2020}',
    '```',
  ].join('\n');
  assert.equal(texBibSource(src, { bibText: loaded }), `${loaded}\n${src.split('\n').slice(2, 5).join('\n')}`);
  assert.equal(buildTexBibliography(src, { bibText: loaded }, bibtex), [
    '\\begin{thebibliography}{99}',
    '\\bibitem{b1} Org \\& Co, \\textit{Loaded}, P\\_ub, 2001.',
    '\\bibitem{a2} Li-Wei Chen, Jo van Dam, Ngozi Okafor, \\textit{Sensing \\& 50\\% of sound}, \\textit{J. Acoust.}, 360, pp. 439-444, 2017.',
    '\\bibitem{c3} Han Solo, \\textit{Talk}, In Proc. Conf., pp. 7-9, 2020.',
    '\\end{thebibliography}',
  ].join('\n'));
  assert.equal(buildTexBibliography('no bib', { bibText: '' }, bibtex), '');
  assert.equal(buildTexBibliography(src, { bibText: '' }, null), '');
  assert.equal(buildTexBibliography('```bibtex\n@article{\n```', { bibText: '' }, bibtex), '');
});

test('images: copies into the figures folder, references rewritten with "_" intact', () => {
  const src = [
    '![a](img/fig_1.png) ![b](img/fig_1.png "again") ![c](other/fig_1.png)',
    '![d](/abs/p%25q.png) ![e](C:\\pics\\w.png) ![f](<my pic.png>) ![g](my%20pic.png)',
    '![h](https://x.org/a.png) ![i](data:image/png;base64,AA) ![j](#x) ![k]() ![l](mermaid_1.png)',
  ].join('\n');
  const plan = planImageCopies(src, { dir: '/docs', figsDir: '/out/r_figs', figsSub: 'r_figs', reserved: ['mermaid_1.png'] });
  assert.deepEqual(plan.map(({ written, from, to, ref }) => [written, from, to, ref]), [
    ['img/fig_1.png', '/docs/img/fig_1.png', '/out/r_figs/fig_1.png', 'r_figs/fig_1.png'],
    ['other/fig_1.png', '/docs/other/fig_1.png', '/out/r_figs/fig_1_2.png', 'r_figs/fig_1_2.png'],
    ['/abs/p%25q.png', '/abs/p%q.png', '/out/r_figs/p%q.png', 'r_figs/p%q.png'],
    ['C:\\pics\\w.png', 'C:\\pics\\w.png', '/out/r_figs/w.png', 'r_figs/w.png'],
    ['<my pic.png>', '/docs/my pic.png', '/out/r_figs/my pic.png', '<r_figs/my pic.png>'],
    ['my%20pic.png', '/docs/my pic.png', '/out/r_figs/my pic.png', '<r_figs/my pic.png>'],
    ['mermaid_1.png', '/docs/mermaid_1.png', '/out/r_figs/mermaid_1_2.png', 'r_figs/mermaid_1_2.png'],
  ]);
  const out = rewriteImageRefs(src, plan);
  assert.match(out, /^!\[a\]\(r_figs\/fig_1\.png\) !\[b\]\(r_figs\/fig_1\.png "again"\) !\[c\]\(r_figs\/fig_1_2\.png\)/);
  assert.match(out, /!\[f\]\(<r_figs\/my pic\.png>\) !\[g\]\(<r_figs\/my pic\.png>\)/);
  assert.match(out, /!\[h\]\(https:\/\/x\.org\/a\.png\)/);
  const tex = body(mdToLatex(out));
  assert.match(tex, /\\includegraphics\[width=0\.8\\linewidth\]\{r_figs\/fig_1_2\.png\}/);
  assert.match(tex, /\\includegraphics\[width=0\.8\\linewidth\]\{r_figs\/p\\csname @percentchar\\endcsname q\.png\}/);
  assert.match(tex, /\\includegraphics\[width=0\.8\\linewidth\]\{r_figs\/my pic\.png\}/);
  // Without the document's folder, relative targets are left alone.
  assert.deepEqual(planImageCopies('![a](x.png)', { dir: '', figsDir: 'f', figsSub: 'f' }), []);
});

test('HTML to Markdown: formulas lose the escapes Markdown put in them', () => {
  assert.equal(unescapeMath('a\\_b $a\\_1 \\* b$ and $$x\\[1\\]\\\\$$'), 'a\\_b $a_1 * b$ and $$x[1]\\$$');
  assert.equal(htmlToMd('<p>x</p>', null), '<p>x</p>');
});

test('the line map leads every TeX line back to the Markdown line its piece came from', () => {
  const md = [
    '# Title', // 1
    '', // 2
    'Text with $a \\coloneqq b$.', // 3
    '- one', // 4
    '- two', // 5
    '', // 6
    '> quoted', // 7
    '> more', // 8
    '| a | b |', // 9
    '| - | - |', // 10
    '| 1 | 2 |', // 11
    '$$', // 12
    'x^2', // 13
    '$$', // 14
    '```mermaid', // 15
    'graph TD', // 16
    '```', // 17
    'last', // 18
  ].join('\n');
  const bib = '\\begin{thebibliography}{9}\n\\bibitem{k} K.\n\\end{thebibliography}';
  const { text, lineMap } = mdToLatexMapped(md, ['r_figs/mermaid_1.png'], bib);
  assert.equal(text, mdToLatex(md, ['r_figs/mermaid_1.png'], bib));
  const tex = text.split('\n');
  const startOf = (mdLine) => lineMap.filter(([, m]) => m === mdLine).map(([t]) => tex[t - 1]);
  const cases = [
    [1, ['\\section{Title}']],
    [3, ['Text with $a \\coloneqq b$.']],
    [4, ['\\begin{itemize}', '\\item one']],
    [5, ['\\item two']],
    [6, ['\\end{itemize}']],
    [7, ['\\begin{quote}']],
    [9, ['\\begin{tabular}{|l|l|}']],
    [12, ['$$']],
    [15, [FIGURE_LINE('r_figs/mermaid_1.png')]],
    [18, ['last']],
  ];
  for (const [mdLine, want] of cases) assert.deepEqual(startOf(mdLine), want, `Markdown line ${mdLine}`);
  // Ascending by TeX line; a line inside a piece belongs to the piece's start.
  assert.deepEqual(lineMap.map(([t]) => t), lineMap.map(([t]) => t).sort((a, b) => a - b));
  const inside = (needle) => markdownLineOf(lineMap, tex.indexOf(needle) + 1);
  assert.equal(inside('x^2'), 12);
  assert.equal(inside('more'), 7);
  assert.equal(inside('1 & 2 \\\\'), 9);
  // The preamble, the bibliography and the end have no Markdown line.
  assert.equal(markdownLineOf(lineMap, 1), null);
  assert.equal(inside('\\documentclass{article}'), null);
  assert.equal(inside('\\bibitem{k} K.'), null);
  assert.equal(inside('\\end{document}'), null);
  for (const bad of [0, -1, 2.5, null]) assert.equal(markdownLineOf(lineMap, bad), null);
  assert.equal(markdownLineOf(null, 12), null);
});

test('compile errors become rows on their Markdown lines', () => {
  const md = '# Title\n\nText with $a \\coloneqq b$.\n';
  const { text, lineMap } = mdToLatexMapped(md);
  const texLine = text.split('\n').indexOf('Text with $a \\coloneqq b$.') + 1;
  const errors = [
    { line: texLine, message: 'Undefined control sequence.', context: 'Text with $a \\coloneqq' },
    { line: 2, message: "LaTeX Error: File `ctex.sty' not found.", context: '' },
    { line: null, message: 'Missing $ inserted.', context: '\\foo@bar' },
  ];
  assert.deepEqual(compileRows(errors, lineMap, md), [
    { kind: 'tex', line: 3, offset: md.indexOf('Text'), texLine, detail: `Undefined control sequence. Text with $a \\coloneqq (l.${texLine})` },
    { kind: 'tex', line: null, offset: null, texLine: 2, detail: "LaTeX Error: File `ctex.sty' not found. (l.2)" },
    { kind: 'tex', line: null, offset: null, texLine: null, detail: 'Missing $ inserted. \\foo@bar' },
  ]);
  // Without a map (a converted HTML tab) no row leads anywhere.
  assert.deepEqual(compileRows(errors.slice(0, 1), null, md).map((r) => [r.line, r.offset]), [[null, null]]);
  const long = compileRows([{ line: null, message: 'x'.repeat(300), context: '' }], lineMap, md)[0].detail;
  assert.equal(long.length, 120);
  assert.equal(lineStart('a\nb\nc', 3), 4);
  assert.equal(lineStart('a', 5), null);
  assert.equal(lastLogLine('first\nstopped here\n\n'), 'stopped here');
});
