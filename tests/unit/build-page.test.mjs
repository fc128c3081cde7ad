// The real page build: deterministic, self-contained, and every inline piece admitted by hash.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import vm from 'node:vm';
import { buildPage } from '../../tools/build-html/build.mjs';
import { sha256Source } from '../../tools/build-html/csp.mjs';

test('the page build is deterministic and every inline script and style is hashed', async () => {
  const first = await buildPage({ warn: () => {} });
  const second = await buildPage({ warn: () => {} });
  assert.ok(first.html === second.html, 'two builds of the same sources differ');

  const { html, csp } = first;
  const scripts = [...html.matchAll(/<script(?: id="([\w-]+)")?>([\s\S]*?)<\/script>/g)];
  assert.deepEqual(scripts.map((m) => m[1] ?? 'head'), ['head', 'tova-vendor', 'tova-i18n', 'tova-help', 'tova-page']);
  const styles = [...html.matchAll(/<style>([\s\S]*?)<\/style>/g)];
  assert.equal(styles.length, 1);

  const directive = (name) => csp.split('; ').find((d) => d.startsWith(`${name} `)).split(' ').slice(1);
  assert.deepEqual(directive('script-src').slice(1).sort(), scripts.map((m) => sha256Source(m[2])).sort());
  assert.deepEqual(directive('style-src').slice(1), [sha256Source(styles[0][1])]);

  const metaAt = html.indexOf('<meta http-equiv="Content-Security-Policy"');
  assert.ok(metaAt > 0 && metaAt < scripts[0].index && metaAt < styles[0].index, 'the policy precedes every inline piece');
  assert.ok(scripts[0].index < styles[0].index && styles[0].index < html.indexOf('<body>'), 'head script, then style, in the head');
  const markup = html.replace(/<(script|style)\b[^>]*>[\s\S]*?<\/\1>/g, '');
  assert.ok(!/<(?:script|img|link|iframe)\b[^>]*\s(?:src|href)=/i.test(markup), 'the page loads nothing by address');

  const sandbox = { window: {} };
  vm.runInNewContext(scripts[2][2] + scripts[3][2], sandbox);
  assert.equal(typeof sandbox.window.__TOVA_I18N__, 'object');
  assert.equal(typeof sandbox.window.__TOVA_LABELS__, 'object');
  assert.equal(typeof sandbox.window.__TOVA_HELP__, 'object');
});
