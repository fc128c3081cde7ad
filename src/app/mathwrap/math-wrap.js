// Line breaking of display formulas, on their TeX source: where a formula may be cut
// (top-level operators, rows of an environment) and how the pieces are put together
// again. Widths come from a `measure(tex)` function the caller passes in (the DOM side
// renders the candidate off-screen), so everything here is plain text arithmetic.

/** Environments whose rows are broken; any other environment is only ever scaled. */
const BREAKABLE_ENVS = new Set(['align', 'align*', 'gather', 'gather*']);

const COMMAND = /\\([A-Za-z]+)/y;
const ENV_NAME = /\s*\{[^{}]*\}/y;
const FIRST_ENV = /\\begin\s*\{([A-Za-z]+\*?)\}([\s\S]*?)\\end\s*\{\1\}/;
const TAG = /\\tag\*?\s*\{[^{}]*\}/g;

/**
 * Walks `text` and calls visit(index, token) for every character at nesting depth 0,
 * where token is the character itself, or "\\\\" for a double backslash (the row
 * separator). Depth counts braces, environments (\begin … \end) and \left … \right
 * pairs: cutting inside any of them would leave TeX that does not parse. Escaped
 * characters (\{, \}, \&, \,, …) and command names are never tokens.
 */
export function scanTopLevel(text, visit) {
  let depth = 0;
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (c === '\\') {
      COMMAND.lastIndex = i;
      const cmd = COMMAND.exec(text);
      if (cmd) {
        const name = cmd[1];
        i = COMMAND.lastIndex;
        if (name === 'begin' || name === 'end') {
          ENV_NAME.lastIndex = i;
          if (ENV_NAME.exec(text)) i = ENV_NAME.lastIndex;
          depth += name === 'begin' ? 1 : -1;
        } else if (name === 'left') {
          depth += 1;
        } else if (name === 'right') {
          depth -= 1;
        }
        continue;
      }
      if (text[i + 1] === '\\' && depth === 0) visit(i, '\\\\');
      i += 2;
      continue;
    }
    if (c === '{') depth += 1;
    else if (c === '}') depth -= 1;
    else if (depth === 0) visit(i, c);
    i += 1;
  }
}

/**
 * Whether the "+" or "-" at `index` is a sign rather than an operator between two
 * terms: nothing before it, or another operator, a relation or an opening before it.
 * Cutting before a sign would leave a row ending in "=" or "(".
 */
function isSign(text, index) {
  let j = index - 1;
  while (j >= 0 && /\s/.test(text[j])) j--;
  return j < 0 || '=+-([{&,<>^_'.includes(text[j]);
}

/** The top-level break points of text: indices of the operators in `ops` that join two terms. */
function breakPoints(text, ops) {
  const points = [];
  scanTopLevel(text, (i, tok) => {
    if (!ops.includes(tok)) return;
    if ((tok === '+' || tok === '-') && isSign(text, i)) return;
    points.push(i);
  });
  return points;
}

/** text cut before every break point; every piece after the first starts with its operator. */
function cutBefore(text, points) {
  const pieces = [];
  let start = 0;
  for (const p of points) {
    pieces.push(text.slice(start, p));
    start = p;
  }
  pieces.push(text.slice(start));
  return pieces;
}

/** A measured width; anything but a finite number (a failed measurement) counts as too wide. */
const widthOr = (w, maxWidth) => (typeof w === 'number' && Number.isFinite(w) ? w : maxWidth + 1);

/**
 * Runs a breaking generator (the *Steps functions below) with a width function: every
 * TeX it yields is measured and the width handed back; a yielded list is measured item
 * by item. The DOM side drives many generators side by side instead, measuring what
 * all of them ask for in one batch.
 */
export function runSteps(steps, measure) {
  let step = steps.next();
  while (!step.done) {
    const ask = step.value;
    step = steps.next(Array.isArray(ask) ? ask.map((tex) => measure(tex)) : measure(ask));
  }
  return step.value;
}

/**
 * How far (px) a row's width summed from its pieces may be off its rendered width: the
 * pieces are measured each behind an empty group, so an operator gets its spacing as
 * in the row, but joins can kern, and a row's leading operator has none.
 */
const estimateSlack = (pieces) => 12 + 2 * pieces;

/**
 * Fills rows greedily: `start` opens the first row, each piece joins the current row
 * when the row with it is no wider than maxWidth, else it opens the next row as
 * `opener(piece)`. Widths come from rendering (asTex gives the TeX to measure of a
 * row). Each piece is measured once, behind an empty group so that its operator is
 * spaced as in the row; a row whose summed width is clearly below or above maxWidth
 * is decided on that sum, and only a close call renders the row itself. The cost is
 * then linear in the pieces rather than quadratic. Returns the rows.
 */
function* fillRows(start, pieces, maxWidth, asTex, opener) {
  const own = yield [asTex(start.trim()), ...pieces.map((p) => asTex(`{}${p.trim()}`))];
  const est = own.map((w) => widthOr(w, maxWidth));
  const rows = [];
  let row = start;
  let rowWidth = est[0];
  let count = 1;
  for (let i = 0; i < pieces.length; i++) {
    const joined = row + pieces[i];
    let width = rowWidth + est[i + 1];
    const slack = estimateSlack(count + 1);
    if (width > maxWidth - slack && width <= maxWidth + slack) width = widthOr(yield asTex(joined.trim()), maxWidth);
    if (width <= maxWidth) {
      row = joined;
      rowWidth = width;
      count += 1;
    } else {
      rows.push(row);
      row = opener(pieces[i]);
      rowWidth = est[i + 1];
      count = 1;
    }
  }
  rows.push(row);
  return rows;
}

/**
 * Splits the body of a multi-line environment into its rows: at every "\\" at brace
 * depth 0 outside inner environments. A "\\" followed by "[" or "]" (a spacing
 * argument such as "\\[2pt]") stays inside its row. A blank last row is dropped.
 */
export function splitTexLines(body) {
  const rows = [];
  let start = 0;
  scanTopLevel(body, (i, tok) => {
    if (tok !== '\\\\') return;
    const next = body[i + 2];
    if (next === '[' || next === ']') return;
    rows.push(body.slice(start, i));
    start = i + 2;
  });
  const last = body.slice(start);
  if (last.trim() !== '') rows.push(last);
  return rows;
}

/**
 * Breaks one row of an align or gather environment before its top-level "+" and "-"
 * ("=" stays: in an aligned row it is the alignment column's operator). With useAmp,
 * continuation rows start with "& " so that they line up at the alignment column.
 * Every row but the first gets "\notag", so the broken row keeps one equation number.
 * Returns the rows joined by " \\ ", or null when the row cannot be broken.
 */
export function breakOneLine(line, maxWidth, widthOf, useAmp) {
  return runSteps(breakOneLineSteps(line, maxWidth, useAmp), widthOf);
}

/** breakOneLine as a generator: yields candidate rows (through asTex) and takes their widths. */
export function* breakOneLineSteps(line, maxWidth, useAmp, asTex = (row) => row) {
  let amp = -1;
  scanTopLevel(line, (i, tok) => {
    if (amp < 0 && tok === '&') amp = i;
  });
  const prefix = amp < 0 ? '' : line.slice(0, amp + 1);
  const rest = amp < 0 ? line : line.slice(amp + 1);
  const points = breakPoints(rest, ['+', '-']);
  if (points.length === 0) return null;
  const [first, ...pieces] = cutBefore(rest, points);
  const rows = yield* fillRows(prefix + first, pieces, maxWidth, asTex, (piece) => (useAmp ? '& ' : '') + piece.trimStart());
  if (rows.length < 2) return null;
  return rows.map((r, i) => (i === 0 ? r.trim() : `\\notag ${r.trim()}`)).join(' \\\\ ');
}

/**
 * Breaks a single-line formula before its top-level "=", "+" and "-" into a gathered
 * block whose rows are as full as maxWidth allows (greedy). measure(tex) gives the width
 * of a candidate row (a number; anything else counts as too wide). An equation number
 * (\tag) is kept outside the block. Returns the new TeX, or null when the formula has no
 * break point or fits on one row.
 */
export function wrapTexToFit(tex, maxWidth, measure) {
  return runSteps(wrapTexToFitSteps(tex, maxWidth), measure);
}

/** wrapTexToFit as a generator: yields candidate rows and takes their widths. */
export function* wrapTexToFitSteps(tex, maxWidth) {
  const tags = tex.match(TAG) || [];
  const body = tags.length === 1 ? tex.replace(TAG, ' ') : tex;
  const points = breakPoints(body, ['=', '+', '-']);
  if (points.length === 0) return null;
  const [first, ...pieces] = cutBefore(body, points);
  const lines = yield* fillRows(first, pieces, maxWidth, (t) => t, (piece) => piece);
  const rows = lines.map((l) => l.trim()).filter(Boolean);
  if (rows.length < 2) return null;
  const tail = tags.length === 1 ? ` ${tags[0]}` : '';
  return `\\begin{gathered} ${rows.join(' \\\\ ')} \\end{gathered}${tail}`;
}

/** Whether the formula holds an environment (and is then broken by wrapMultiLineToFit). */
export function isMultiLine(tex) {
  return /\\begin\s*\{/.test(tex);
}

/**
 * Breaks the too-wide rows of the first environment of tex when it is align, align*,
 * gather or gather* (rows of other environments, cases and matrices, cannot be cut).
 * What stands before \begin and after \end (a \tag, for instance) is kept as it is.
 * Returns the new TeX, or null when no row was broken.
 */
export function wrapMultiLineToFit(tex, maxWidth, measure) {
  return runSteps(wrapMultiLineToFitSteps(tex, maxWidth), measure);
}

/** wrapMultiLineToFit as a generator: yields candidate rows and takes their widths. */
export function* wrapMultiLineToFitSteps(tex, maxWidth) {
  const env = FIRST_ENV.exec(tex);
  if (!env) return null;
  const [whole, name, body] = env;
  if (!BREAKABLE_ENVS.has(name)) return null;
  const before = tex.slice(0, env.index);
  const after = tex.slice(env.index + whole.length);
  const aligned = (row) => `\\begin{aligned} ${row} \\end{aligned}`;
  const useAmp = name.startsWith('align');
  let broken = false;
  const rows = [];
  for (const row of splitTexLines(body)) {
    if (row.trim() === '' || widthOr(yield aligned(row.trim()), maxWidth) <= maxWidth) {
      rows.push(row);
      continue;
    }
    const out = yield* breakOneLineSteps(row, maxWidth, useAmp, aligned);
    if (out !== null) broken = true;
    rows.push(out === null ? row : out);
  }
  if (!broken) return null;
  const inner = rows.map((r) => r.trim()).filter(Boolean).join(' \\\\ ');
  return `${before}\\begin{${name}} ${inner} \\end{${name}}${after}`;
}
