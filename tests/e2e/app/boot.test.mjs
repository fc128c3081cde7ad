// The real application under Xvfb: boot, the bridge's answers and errors, the page's
// isolation from the network, start-up files, second launches and exit.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { useXvfb, withApp as launchIn, invoke, runToExit, appEnv, sleep, waitBooted } from './harness.mjs';

const xvfb = useXvfb();

const withApp = (opts, fn) => launchIn(xvfb.display, opts, fn);

/** Waits for the window's page to boot and checks that its document is the file at `path`. */
async function shows(page, path) {
  await waitBooted(page);
  assert.equal(await page.evaluate(() => window.tova.tabs.activeTab()?.path), path);
}

test('the main window boots and the bridge answers, rejects unknown names and bad arguments', async () => {
  await withApp(() => ({}), async (app) => {
    const page = await app.pageFor('main');
    await waitBooted(page);
    assert.equal(await page.evaluate(() => !!document.querySelector('#editor .cm-editor')), true);
    assert.equal(await page.evaluate(() => !!document.getElementById('startup-fatal')), false);

    assert.deepEqual(await invoke(page, 'app_version', {}), { ok: true, value: '2.4.0' });

    const cases = [
      // [command, args, words the error must contain]
      ['no_such_command', {}, ['no_such_command', 'not found']],
      ['App_Version', {}, ['App_Version', 'not found']],
      ['claim_file', {}, ['claim_file', 'path', 'missing']],
      ['write_file_at', { path: 42, content: 'x' }, ['write_file_at', 'path']],
      ['write_file_at', { path: '/tmp/x' }, ['write_file_at', 'content', 'missing']],
      ['set_ai_panel_main', { label: 'ai-panel-1', isMain: 'yes' }, ['set_ai_panel_main', 'isMain']],
    ];
    for (const [cmd, args, words] of cases) {
      const r = await invoke(page, cmd, args);
      assert.equal(r.ok, false, `${cmd} must reject`);
      for (const w of words) assert.ok(r.error.includes(w), `${cmd}: "${r.error}" lacks "${w}"`);
    }
  });
});

test('the page cannot reach a loopback server on another port', async () => {
  let hits = 0;
  const server = createServer((req, res) => {
    hits++;
    res.setHeader('Access-Control-Allow-Origin', '*');
    res.end('reached');
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const url = `http://127.0.0.1:${server.address().port}/probe`;
  try {
    await withApp(() => ({}), async (app) => {
      const page = await app.pageFor('main');
      const result = await page.evaluate(async (u) => {
        const violations = [];
        document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
        let fetched;
        try {
          fetched = await (await fetch(u)).text();
        } catch (e) {
          fetched = `blocked: ${e.name}`;
        }
        const img = await new Promise((res) => {
          const i = new Image();
          i.onload = () => res('loaded');
          i.onerror = () => res('blocked');
          i.src = `${u}.png`;
        });
        await new Promise((r) => setTimeout(r, 100));
        return { fetched, img, violations };
      }, url);
      assert.match(result.fetched, /^blocked/);
      assert.equal(result.img, 'blocked');
      assert.ok(result.violations.includes('connect-src'), `violations: ${result.violations}`);
      assert.equal(hits, 0, 'the server must never be reached');
    });
  } finally {
    server.close();
  }
});

test('a start-up file goes to the main window; a second launch with it focuses main and creates nothing', async () => {
  await withApp(
    (sb) => {
      const file = join(sb.dir, 'doc.md');
      // Markup that would end the page's data element, were the text sent with the page as it is.
      writeFileSync(file, '# hello\n\nEnds </script> or opens <!-- nothing.\n');
      mkdirSync(join(sb.dir, 'folder'));
      return { args: [join(sb.dir, 'folder'), join(sb.dir, 'missing.md'), file] };
    },
    async (app, sb) => {
      const file = join(sb.dir, 'doc.md');
      const main = await app.pageFor('main');
      await waitBooted(main);
      assert.equal(await main.evaluate(() => window.tova.state.fileWindow), true, 'main took a start-up file');
      // Its first screen was drawn before the page's own script had begun.
      const marks = await main.evaluate(() => ['tova:first-preview', 'tova:page-script'].map((n) => performance.getEntriesByName(n).length === 1 && performance.getEntriesByName(n)[0].startTime));
      assert.ok(marks[0] > 0 && marks[0] < marks[1], `first preview at ${marks[0]} ms, page script at ${marks[1]} ms`);
      assert.equal(await main.evaluate(() => location.search), '?window=main', 'the page was asked for with its window');
      assert.equal(await main.$eval('#preview h1', (h) => h.textContent), 'hello');
      // The page has taken its start-up file during boot: a second take yields nothing.
      assert.deepEqual(await invoke(main, 'take_window_file', {}), { ok: true, value: null });

      const focusFile = main.evaluate(
        () => new Promise((res) => window.__TOVA__.listen('focus-file', (p) => res(p))),
      );
      const env = appEnv(sb, app.env.DISPLAY);
      const second = await runToExit([file], { env, cwd: sb.dir });
      assert.equal(second.code, 0, second.out);
      assert.equal(await focusFile, file, 'main is told to show the file, path as given');

      // No window came of it: window labels are numbered in the order windows are made,
      // so a later launch's new file must get the first one, "file-1".
      const later = join(sb.dir, 'later.md');
      writeFileSync(later, 'later\n');
      const third = await runToExit([later], { env, cwd: sb.dir });
      assert.equal(third.code, 0, third.out);
      await shows(await app.pageFor('file-1'), later);
      assert.deepEqual(await app.labels(), ['file-1', 'main'], 'no other window');
    },
  );
});

test('a second launch hands over and exits; its relative paths resolve against its own folder', async () => {
  await withApp(
    () => ({}),
    async (app, sb) => {
      const main = await app.pageFor('main');
      await waitBooted(main);
      assert.equal(await main.evaluate(() => window.tova.state.fileWindow), false, 'no start-up file');
      const other = join(sb.dir, 'elsewhere');
      mkdirSync(other);
      writeFileSync(join(other, 'rel.md'), 'relative\n');
      const env = appEnv(sb, app.env.DISPLAY);

      // It hands over and exits: runToExit fails for a launch that stays up.
      const empty = await runToExit([], { env, cwd: other });
      assert.equal(empty.code, 0, empty.out);

      const rel = await runToExit(['rel.md'], { env, cwd: other });
      assert.equal(rel.code, 0, rel.out);
      // Window labels are numbered in the order windows are made: the relative file gets
      // the first one, "file-1", so the launch without files made no window.
      await shows(await app.pageFor('file-1'), join(other, 'rel.md'));
      assert.deepEqual(await app.labels(), ['file-1', 'main'], 'a second launch without files opens nothing');
    },
  );
});

test('a termination signal to the whole process group, as the end of a session sends it, ends the application', async () => {
  await withApp(
    (sb) => {
      const a = join(sb.dir, 'a.md');
      writeFileSync(a, '# a\n');
      return { args: [a], ownGroup: true };
    },
    async (app) => {
      await waitBooted(await app.pageFor('main'));
      // The pages' renderer gets the signal too, so no page is left to answer the close.
      process.kill(-app.proc.pid, 'SIGTERM');
      const code = await Promise.race([app.exited, sleep(15000).then(() => 'still running')]);
      assert.equal(code, 0, 'the process ends, and cleanly');
    },
  );
});

test('closing the main window asks the others to close and the process ends', async () => {
  await withApp(
    (sb) => {
      const a = join(sb.dir, 'a.md');
      const b = join(sb.dir, 'b.md');
      writeFileSync(a, 'a\n');
      writeFileSync(b, 'b\n');
      return { args: [a, b] };
    },
    async (app) => {
      const main = await app.pageFor('main');
      await app.pageFor('file-1');
      // Closing from a timer lets the evaluation answer before the page goes away.
      await main.evaluate(() => void setTimeout(() => window.__TOVA__.window.close(), 0));
      const code = await Promise.race([app.exited, sleep(10000).then(() => 'still running')]);
      assert.notEqual(code, 'still running', 'the process must end when main closes');
    },
  );
});
