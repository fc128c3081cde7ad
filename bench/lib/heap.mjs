// A V8 heap snapshot of a page over the debugging port, and the large objects in it with
// what holds them.

/** The parsed heap snapshot of `page` (a Playwright page), after a garbage collection. */
export async function heapSnapshot(page) {
  const cdp = await page.context().newCDPSession(page);
  try {
    await cdp.send('HeapProfiler.enable');
    await cdp.send('HeapProfiler.collectGarbage');
    const chunks = [];
    cdp.on('HeapProfiler.addHeapSnapshotChunk', ({ chunk }) => chunks.push(chunk));
    await cdp.send('HeapProfiler.takeHeapSnapshot', { reportProgress: false, captureNumericValue: false });
    return JSON.parse(chunks.join(''));
  } finally {
    await cdp.detach().catch(() => {});
  }
}

const WEAK = new Set(['weak', 'shortcut']);

/**
 * The objects of at least `minBytes` own size, largest first: { kind, name, size,
 * retainers }, where each retainer is a chain of up to `depth` holders written
 * "edge of Holder ← edge of Holder …".
 */
export function largeObjects(snapshot, minBytes, { depth = 6, perObject = 3 } = {}) {
  const { meta } = snapshot.snapshot;
  const nf = meta.node_fields.length;
  const ef = meta.edge_fields.length;
  const nodeTypes = meta.node_types[0];
  const edgeTypes = meta.edge_types[0];
  const N = { type: meta.node_fields.indexOf('type'), name: meta.node_fields.indexOf('name'),
    size: meta.node_fields.indexOf('self_size'), edges: meta.node_fields.indexOf('edge_count') };
  const E = { type: meta.edge_fields.indexOf('type'), name: meta.edge_fields.indexOf('name_or_index'),
    to: meta.edge_fields.indexOf('to_node') };
  const { nodes, edges, strings } = snapshot;
  const count = nodes.length / nf;

  const describe = (ordinal) => {
    const at = ordinal * nf;
    const type = nodeTypes[nodes[at + N.type]];
    const name = strings[nodes[at + N.name]] || '';
    return { kind: type, name, size: nodes[at + N.size] };
  };
  const edgeName = (e) => {
    const type = edgeTypes[edges[e + E.type]];
    const raw = edges[e + E.name];
    return type === 'element' || type === 'hidden' ? `[${raw}]` : String(strings[raw]);
  };

  // One scan over every edge finds the holders of the nodes asked for.
  function holdersOf(targets) {
    const found = new Map([...targets].map((t) => [t, []]));
    let e = 0;
    for (let from = 0; from < count; from++) {
      const n = nodes[from * nf + N.edges];
      for (let i = 0; i < n; i++, e += ef) {
        const to = edges[e + E.to] / nf;
        const list = found.get(to);
        if (list && !WEAK.has(edgeTypes[edges[e + E.type]]) && list.length < 8) list.push({ from, edge: edgeName(e) });
      }
    }
    return found;
  }

  const big = [];
  for (let o = 0; o < count; o++) {
    if (nodes[o * nf + N.size] >= minBytes) big.push(o);
  }
  big.sort((a, b) => nodes[b * nf + N.size] - nodes[a * nf + N.size]);

  // Chains grow one level per scan, each following the first holder not already on it.
  const chains = new Map(big.map((o) => [o, []]));
  const first = holdersOf(new Set(big));
  for (const o of big) {
    for (const h of first.get(o).slice(0, perObject)) chains.get(o).push({ seen: new Set([o, h.from]), steps: [h] });
  }
  for (let level = 1; level < depth; level++) {
    const open = [...chains.values()].flat();
    const next = holdersOf(new Set(open.map((c) => c.steps.at(-1).from)));
    for (const c of open) {
      const h = (next.get(c.steps.at(-1).from) || []).find((x) => !c.seen.has(x.from));
      if (!h) continue;
      c.seen.add(h.from);
      c.steps.push(h);
    }
  }
  return big.map((o) => ({
    ...describe(o),
    retainers: chains.get(o).map((c) => c.steps.map((s) => {
      const d = describe(s.from);
      return `${s.edge} of ${d.kind === 'object' || d.kind === 'closure' ? d.name || d.kind : `${d.kind} ${d.name.slice(0, 24)}`}`;
    }).join(' ← ')),
  }));
}
