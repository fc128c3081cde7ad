// The session in the real application: killed without warning shortly after the last
// keystroke, the next start (same profile) brings every tab back with its unsaved text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { useXvfb, launchApp, makeSandbox, waitBooted, waitFor, sleep } from './harness.mjs';
import { typeAtEnd } from '../../helpers/editor.mjs';

const xvfb = useXvfb();

const tabsOf = (page) => page.evaluate(() => window.tova.state.tabs.map((tab) => ({
  name: tab.name, path: tab.path, content: tab.content, dirty: tab.dirty,
})));

test('killed 700 ms after the last keystroke, the next start brings back every tab with its unsaved text', async () => {
  const sandbox = makeSandbox();
  const file = join(sandbox.dir, 'notes.md');
  writeFileSync(file, '# Notes\n');
  let app;
  try {
    app = await launchApp({ sandbox, display: xvfb.display });
    let main = await app.pageFor('main');
    await waitBooted(main);
    const welcome = await main.evaluate(() => window.tova.editor.value);
    assert.match(welcome, /^# 欢迎使用 Tova/, 'the first start shows the welcome document');

    await main.evaluate((p) => window.tova.tabs.openPath(p), file);
    await typeAtEnd(main, 'edited, not saved');
    await main.keyboard.press('Control+KeyN');
    await typeAtEnd(main, 'a new draft');
    await typeAtEnd(main, ', last words');
    // Between the draft timer (500 ms) and anything the engine does on its own schedule.
    await sleep(700);
    app.proc.kill('SIGKILL');
    await app.exited;
    await app.stop();

    app = await launchApp({ sandbox, display: xvfb.display });
    main = await app.pageFor('main');
    await waitBooted(main);
    assert.deepEqual(await tabsOf(main), [
      { name: '未命名.md', path: '', content: welcome, dirty: false },
      { name: 'notes.md', path: file, content: '# Notes\nedited, not saved', dirty: true },
      { name: '未命名.md', path: '', content: 'a new draft, last words', dirty: true },
    ]);
    assert.equal(await main.evaluate(() => window.tova.editor.value), 'a new draft, last words');
    assert.equal(await main.evaluate(() => document.getElementById('toast').textContent), '', 'no notice: nothing was lost');
    // The engine's database holds the session too (the copy that carries large sessions).
    const dbCopy = await main.evaluate(() => new Promise((resolve, reject) => {
      const open = indexedDB.open('tova', 1);
      open.onerror = () => reject(open.error);
      open.onsuccess = () => {
        const get = open.result.transaction('kv', 'readonly').objectStore('kv').get('session');
        get.onsuccess = () => resolve(get.result ?? null);
        get.onerror = () => reject(get.error);
      };
    }));
    assert.match(String(dbCopy), /a new draft, last words/);
    // The restored file tab is this window's again, with its modification time as the baseline.
    await waitFor(() => main.evaluate(() => typeof window.tova.state.tabs[1].mtime === 'number'), { what: 'the baseline' });
  } finally {
    await app?.stop();
    sandbox.cleanup();
  }
});
