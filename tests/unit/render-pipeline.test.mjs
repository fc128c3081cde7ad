// The Markdown pipeline as a list of stages: their names and order, the profile laps the
// benchmark reads, and features joining through the citation and wikilink stages.
import assert from 'node:assert/strict';
import test from 'node:test';

import { markdownStages, prepareSource, runStages } from '../../src/app/render/pipeline.js';
import { citationStage, wikilinkStage } from '../../src/app/render/stages.js';

test('the preview runs protect code, mathematics, citations, wikilinks, parse, sanitise, restore', () => {
  assert.deepEqual(markdownStages().map((s) => s.name),
    ['protect code', 'mathematics', 'citations', 'wikilinks', 'parse', 'sanitise', 'restore']);
});

test('stages run in list order, restores after every run, and each lap ends where it is named', () => {
  const seen = [];
  const stage = (name, extra = {}) => ({ name, run: (job) => { seen.push(`run ${name}`); job.n += 1; }, ...extra });
  const stages = [
    stage('a', { restore: () => seen.push('restore a'), restoreLap: 'ra' }),
    stage('b', { lap: 'b' }),
    stage('c', { restore: () => seen.push('restore c') }),
    { name: 'restore', run: (job, lap, list) => list.forEach((s) => { if (s.restore) { s.restore(job); if (s.restoreLap) lap(s.restoreLap); } }) },
  ];
  const profile = {};
  const job = runStages(stages, { n: 0 }, profile);
  assert.equal(job.n, 3);
  assert.deepEqual(seen, ['run a', 'run b', 'run c', 'restore a', 'restore c']);
  assert.deepEqual(Object.keys(profile), ['b', 'ra']);
  assert.doesNotThrow(() => runStages(stages, { n: 0 }), 'without a profile nothing is timed');
});

test('a feature joins through its stage; functions it lacks pass the text through', () => {
  const calls = [];
  const cites = citationStage({
    scanCitations: (src) => ({ src: src.replace('[@k]', 'CITE0'), list: ['k'] }),
    renderCitations: (root, list, db) => calls.push(['cite', root, list, db]),
  });
  const wiki = wikilinkStage({ renderWikilinks: (root, list) => calls.push(['wiki', root, list]) });
  const job = { src: 'see [@k] and [[Note]]', fragment: 'tree', bibDB: 'db' };
  cites.run(job);
  wiki.run(job);
  assert.equal(job.src, 'see CITE0 and [[Note]]', 'the wikilink scan passed the text through');
  cites.restore(job);
  wiki.restore(job);
  assert.deepEqual(calls, [['cite', 'tree', ['k'], 'db']], 'without wikilinks there is nothing to restore');
  wiki.restore({ ...job, wiki: { src: job.src, list: ['Note'] } });
  assert.deepEqual(calls[1], ['wiki', 'tree', ['Note']]);
  assert.equal(cites.buildBibDB(null, ''), null);

  const stages = markdownStages({ citations: { buildBibDB: (tab, embedded) => ({ tab, embedded }) } });
  const text = 'a\n```bib\n@x{k}\n```\n';
  const { raw, bibDB } = prepareSource(text, { stages, tab: 't' });
  assert.equal(raw.length, text.length, 'the blanked text keeps its offsets');
  assert.equal(bibDB.tab, 't');
});
