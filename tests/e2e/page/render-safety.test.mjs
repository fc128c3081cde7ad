// Documents that try to smuggle live markup through the sanitiser, take over the window
// with styles or fixed content, or shift block offsets by blocks the sanitiser removes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from '../../helpers/page.mjs';
import {
  ATTACK_CASES, OFFSETS_TEXT, TAKEOVER_TEXT, checkAttack, checkOffsets, checkTakeover, inspectRender,
} from '../../helpers/render-safety.mjs';

let browser;
let page;
let context;
before(async () => {
  browser = await launchBrowser();
  ({ context, page } = await openPage(browser));
});
after(async () => {
  await context.close();
  await browser.close();
});

test('attribute text never comes back as markup, and formulas there stay their source', async () => {
  for (const c of ATTACK_CASES) checkAttack(assert, c, await inspectRender(page, c.text));
});

test('a document\'s styles and fixed content stay inside the preview; diagrams keep their labels', async () => {
  checkTakeover(assert, await inspectRender(page, TAKEOVER_TEXT));
});

test('blocks the sanitiser removes leave every other block its own offsets', async () => {
  checkOffsets(assert, await inspectRender(page, OFFSETS_TEXT), OFFSETS_TEXT);
});
