// The viewer's arithmetic (natural sizes, fit, centring, zooming at a point) and the
// list of viewer windows that follow the preview.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  centredPan, fitScale, imageNaturalSize, MAX_SCALE, MIN_SCALE, svgNaturalSize, zoomAt, zoomLabel,
} from '../../src/app/viewer/geometry.js';
import { pushPictures, trackedOffset, withoutStopped } from '../../src/app/viewer/tracking.js';

test('an SVG\'s natural size: plain-number attributes, else the view box, else 800 × 600', () => {
  const cases = [
    [{ width: '320', height: '200', viewBox: '0 0 10 10' }, 320, 200],
    [{ width: '100%', height: null, viewBox: '0 0 400 300' }, 400, 300],
    [{ width: '100%', height: '150', viewBox: '0,0,400,300' }, 400, 150],
    [{ width: '12em', height: '3px', viewBox: '-5 -5   640\t480' }, 640, 480],
    [{ width: '0', height: '0.5', viewBox: '0 0 0 0' }, 800, 600],
    [{ width: null, height: null, viewBox: null }, 800, 600],
    [{ width: null, height: null, viewBox: '0 0 abc 90' }, 800, 90],
    [{ width: '250.5', height: '.5', viewBox: '0 0 1 40' }, 250.5, 600],
  ];
  for (const [attrs, width, height] of cases) {
    assert.deepEqual(svgNaturalSize(attrs), { width, height }, JSON.stringify(attrs));
  }
});

test('an image\'s natural size is its own, or 800 × 600 when it reports none', () => {
  assert.deepEqual(imageNaturalSize(200, 100), { width: 200, height: 100 });
  assert.deepEqual(imageNaturalSize(0, 0), { width: 800, height: 600 });
  assert.deepEqual(imageNaturalSize(200, 0), { width: 800, height: 600 });
});

test('the fit scale: the tighter side, a bitmap never enlarged, at least 0.05, 1 without a size', () => {
  const stage = { width: 1000, height: 600 };
  const cases = [
    [stage, { width: 400, height: 300 }, false, 2],
    [stage, { width: 200, height: 100 }, false, 5],
    [stage, { width: 200, height: 100 }, true, 1],
    [stage, { width: 4000, height: 1000 }, true, 0.25],
    [stage, { width: 100000, height: 10 }, false, 0.05],
    [{ width: 0, height: 600 }, { width: 400, height: 300 }, false, 1],
    [stage, { width: 0, height: 300 }, false, 1],
  ];
  for (const [st, natural, bitmap, want] of cases) {
    assert.equal(fitScale(st, natural, bitmap), want, `${JSON.stringify(natural)} bitmap=${bitmap}`);
  }
});

test('centring: equal margins, and content larger than the stage starts at its edge', () => {
  assert.deepEqual(centredPan({ width: 1000, height: 600 }, { width: 400, height: 300 }, 2), { tx: 100, ty: 0 });
  assert.deepEqual(centredPan({ width: 1000, height: 600 }, { width: 400, height: 300 }, 1), { tx: 300, ty: 150 });
  assert.deepEqual(centredPan({ width: 100, height: 100 }, { width: 400, height: 300 }, 1), { tx: 0, ty: 0 });
});

test('zooming at a point keeps the content point under it in place', () => {
  const view = { scale: 1.5, tx: 40, ty: -20 };
  const point = { x: 300, y: 210 };
  const next = zoomAt(view, 1.2, point);
  const before = { x: (point.x - view.tx) / view.scale, y: (point.y - view.ty) / view.scale };
  const after = { x: (point.x - next.tx) / next.scale, y: (point.y - next.ty) / next.scale };
  assert.ok(Math.abs(next.scale - 1.8) < 1e-9);
  assert.ok(Math.abs(before.x - after.x) < 1e-9 && Math.abs(before.y - after.y) < 1e-9);
});

test('repeated zooming stops at 1600 % and at 10 %, and a step never moves against its direction', () => {
  let view = { scale: 1, tx: 0, ty: 0 };
  for (let i = 0; i < 40; i += 1) view = zoomAt(view, 1.2, { x: 0, y: 0 }) ?? view;
  assert.equal(view.scale, MAX_SCALE);
  assert.equal(zoomLabel(view.scale), '1600%');
  assert.equal(zoomAt(view, 1.2, { x: 0, y: 0 }), null);
  for (let i = 0; i < 40; i += 1) view = zoomAt(view, 1 / 1.2, { x: 0, y: 0 }) ?? view;
  assert.equal(view.scale, MIN_SCALE);
  assert.equal(zoomLabel(view.scale), '10%');
  // A fit below the smallest zoom (a very wide diagram) is not enlarged by zooming out,
  // nor a fit above the largest shrunk by zooming in.
  assert.equal(zoomAt({ scale: 0.05, tx: 0, ty: 0 }, 1 / 1.2, { x: 0, y: 0 }), null);
  assert.equal(zoomAt({ scale: 0.05, tx: 0, ty: 0 }, 1.2, { x: 0, y: 0 }).scale, MIN_SCALE);
  assert.equal(zoomAt({ scale: 40, tx: 0, ty: 0 }, 1.2, { x: 0, y: 0 }), null);
  assert.equal(zoomAt({ scale: 40, tx: 0, ty: 0 }, 1 / 1.2, { x: 0, y: 0 }).scale, MAX_SCALE);
  assert.equal(zoomLabel(0.8333), '83%');
});

test('a tracked offset is a whole non-negative number from the wrapper\'s attribute', () => {
  for (const [value, want] of [['120', 120], ['0', 0], ['', null], [null, null], ['12.5', null], ['-3', null], ['x', null]]) {
    assert.equal(trackedOffset(value), want, String(value));
  }
});

test('pushing pictures: a gone block keeps its viewer, a closed or failing window stops being followed', async () => {
  const tracked = [
    { label: 'mermaid-1', offset: 0 },
    { label: 'mermaid-2', offset: 50 },
    { label: 'mermaid-3', offset: 90 },
    { label: 'mermaid-4', offset: 120 },
    { label: 'mermaid-5', offset: 200 },
  ];
  const pictures = { 0: '<svg id="a"/>', 50: '<svg id="b"/>', 90: '<svg id="c"/>', 200: '<svg id="e"/>' };
  const answers = { 'mermaid-1': true, 'mermaid-2': false, 'mermaid-3': 'fail', 'mermaid-5': null };
  const sent = [];
  const stopped = await pushPictures(tracked, (offset) => pictures[offset] ?? null, async (label, markup) => {
    sent.push([label, markup]);
    if (answers[label] === 'fail') throw new Error('gone');
    return answers[label];
  });
  assert.deepEqual(sent, [['mermaid-1', '<svg id="a"/>'], ['mermaid-2', '<svg id="b"/>'], ['mermaid-3', '<svg id="c"/>'], ['mermaid-5', '<svg id="e"/>']]);
  assert.deepEqual([...stopped].sort(), ['mermaid-2', 'mermaid-3']);
  // A viewer opened while the pushes were under way stays.
  const now = [...tracked, { label: 'mermaid-6', offset: 7 }];
  assert.deepEqual(withoutStopped(now, stopped).map((v) => v.label), ['mermaid-1', 'mermaid-4', 'mermaid-5', 'mermaid-6']);
});
