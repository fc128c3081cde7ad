// The file service in the real application: reading and writing through the bridge, the
// restricted-path guard, dialogs answered through the test seam, and printing to a PDF.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  appendFileSync,
  existsSync,
  lstatSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
import { join } from 'node:path';
import { useSharedApp, waitFor, invoke } from './harness.mjs';

// Words no other text on the page contains, to find in the printed PDF.
const WORDS = 'Quokka zephyr marmalade';

let answers;
let docs;

const shared = useSharedApp((sandbox) => {
  docs = join(sandbox.dir, 'docs');
  mkdirSync(docs);
  const startFile = join(docs, 'start.md');
  writeFileSync(startFile, `# Printing\n\n${WORDS}\n`);
  answers = join(sandbox.dir, 'dialog-answers.txt');
  writeFileSync(answers, '');
  return {
    args: [startFile],
    env: { TOVA_TEST_DIALOG_ANSWERS: answers, XDG_DATA_HOME: join(sandbox.dir, 'data') },
  };
});

// The next dialog (or print) takes this answer: a path, or null to cancel.
function answerNext(value) {
  appendFileSync(answers, `${JSON.stringify(value)}\n`);
}

test('text is written atomically and read back through the bridge, whatever its encoding', async () => {
  const note = join(docs, '笔记.md');
  const text = '# 标题\n\nSome text, 一些文字.\n';
  assert.deepEqual(await invoke(shared.main, 'write_file_at', { path: note, content: text }), { ok: true, value: null });
  assert.equal(readFileSync(note, 'utf8'), text);
  assert.deepEqual(await invoke(shared.main, 'read_file_at', { path: note }), { ok: true, value: text });

  // Overwriting replaces the whole file and leaves no temporary sibling behind.
  assert.deepEqual(await invoke(shared.main, 'write_file_at', { path: note, content: 'short' }), { ok: true, value: null });
  assert.equal(readFileSync(note, 'utf8'), 'short');
  assert.deepEqual(readdirSync(docs).filter((n) => n.includes('.tova-tmp-')), []);

  const gbk = join(docs, 'gbk.txt');
  writeFileSync(gbk, Buffer.from([0xd6, 0xd0, 0xce, 0xc4, 0x0a])); // 中文 in GBK
  assert.deepEqual(await invoke(shared.main, 'read_file_at', { path: gbk }), { ok: true, value: '中文\n' });

  const missing = join(docs, 'no', 'such.md');
  const failed = await invoke(shared.main, 'write_file_at', { path: missing, content: 'x' });
  assert.equal(failed.ok, false);
  assert.match(failed.error, /^写入失败: /);
  assert.equal(existsSync(join(docs, 'no')), false);
});

test('paths inside a restricted folder of HOME are refused and left untouched', async () => {
  const ssh = join(shared.sandbox.home, '.ssh');
  mkdirSync(ssh);
  const key = join(ssh, 'id_ed25519');
  writeFileSync(key, 'secret');
  const cases = [
    ['read_file_at', { path: key }, key],
    ['write_file_at', { path: join(ssh, 'new_key'), content: 'x' }, join(ssh, 'new_key')],
    ['write_file_at', { path: `${docs}/../home/.ssh/id_ed25519`, content: 'x' }, `${docs}/../home/.ssh/id_ed25519`],
    ['remove_dir', { path: ssh }, ssh],
    ['copy_file', { from: join(docs, 'gbk.txt'), to: join(ssh, 'copied') }, join(ssh, 'copied')],
  ];
  for (const [cmd, args, named] of cases) {
    assert.deepEqual(await invoke(shared.main, cmd, args), { ok: false, error: `拒绝访问受限路径: ${named}` }, cmd);
  }
  assert.deepEqual(readdirSync(ssh), ['id_ed25519']);
  assert.equal(readFileSync(key, 'utf8'), 'secret');

  // A component-wise near miss is no restricted folder.
  const near = join(shared.sandbox.home, '.sshx', 'notes.md');
  mkdirSync(join(shared.sandbox.home, '.sshx'));
  assert.deepEqual(await invoke(shared.main, 'write_file_at', { path: near, content: 'ok' }), { ok: true, value: null });
});

// Every file and folder below `dir` (links not followed) with its bytes or link target.
function snapshot(dir) {
  const out = {};
  for (const name of readdirSync(dir, { recursive: true })) {
    const path = join(dir, name);
    const st = lstatSync(path);
    out[name] = st.isSymbolicLink() ? `-> ${readlinkSync(path)}` : st.isDirectory() ? 'dir' : readFileSync(path, 'base64');
  }
  return out;
}

test('tree commands and writes that would reach the key store are refused and touch nothing', async () => {
  const home = shared.sandbox.home;
  const ssh = join(home, '.ssh');
  mkdirSync(ssh, { recursive: true });
  writeFileSync(join(ssh, 'authorized_keys'), 'ssh-ed25519 AAAA owner\n');
  writeFileSync(join(ssh, 'id_ed25519'), 'secret');
  symlinkSync(ssh, join(home, 'link'));
  const vault = join(shared.sandbox.dir, 'vault');
  mkdirSync(vault);
  writeFileSync(join(vault, 'note.md'), '# note\n');
  symlinkSync(ssh, join(vault, 'keys'));
  // "/" is named through a link where a build that let it pass would delete or move
  // everything: then only the link would go. Where "/" is named itself, the destination
  // lies below a file, so such a build could create nothing.
  const rootLink = join(shared.sandbox.dir, 'root-link');
  symlinkSync('/', rootLink);
  const blocker = join(shared.sandbox.dir, 'blocker');
  writeFileSync(blocker, 'a file');
  const out = join(shared.sandbox.dir, 'out');
  const viaMissing = `${home}/missing/../link/authorized_keys`;

  const before = { ssh: snapshot(ssh), vault: snapshot(vault) };
  const attacks = [
    ['copy_dir', { from: home, to: out }, home],
    ['move_dir', { from: home, to: out }, home],
    ['remove_dir', { path: home }, home],
    ['copy_dir', { from: vault, to: home }, home],
    ['copy_dir', { from: '/', to: join(blocker, 'x') }, '/'],
    ['move_dir', { from: '/', to: join(blocker, 'x') }, '/'],
    ['remove_dir', { path: rootLink }, rootLink],
    ['copy_dir', { from: vault, to: out }, join(vault, 'keys')],
    ['write_bytes_at', { path: viaMissing, data: 'a2V5' }, viaMissing],
    ['write_file_at', { path: viaMissing, content: 'key' }, viaMissing],
  ];
  for (const [cmd, args, named] of attacks) {
    assert.deepEqual(await invoke(shared.main, cmd, args), { ok: false, error: `拒绝访问受限路径: ${named}` }, `${cmd} ${JSON.stringify(args)}`);
  }
  assert.deepEqual({ ssh: snapshot(ssh), vault: snapshot(vault) }, before);
  assert.equal(readFileSync(join(ssh, 'authorized_keys'), 'utf8'), 'ssh-ed25519 AAAA owner\n');
  assert.equal(existsSync(out), false);
  assert.equal(existsSync(join(home, 'missing')), false);
  assert.equal(readlinkSync(rootLink), '/');

  // A link planted at the predictable temporary name of a write never redirects it.
  const note = join(docs, 'planted.md');
  writeFileSync(note, 'old');
  const temp = `${note}.tova-tmp-${shared.app.proc.pid}`;
  symlinkSync(join(ssh, 'authorized_keys'), temp);
  assert.deepEqual(await invoke(shared.main, 'write_file_at', { path: note, content: 'new' }), { ok: true, value: null });
  assert.equal(readFileSync(note, 'utf8'), 'new');
  assert.equal(existsSync(temp), false);
  assert.deepEqual(snapshot(ssh), before.ssh);

  // Ordinary work on folders still passes.
  mkdirSync(join(docs, 'img'), { recursive: true });
  writeFileSync(join(docs, 'img', 'p.png'), 'png');
  assert.deepEqual(await invoke(shared.main, 'copy_dir', { from: join(docs, 'img'), to: join(docs, 'img-copy') }), { ok: true, value: null });
  assert.equal(readFileSync(join(docs, 'img-copy', 'p.png'), 'utf8'), 'png');
  assert.deepEqual(await invoke(shared.main, 'remove_dir', { path: join(docs, 'img-copy') }), { ok: true, value: null });
  assert.equal(existsSync(join(docs, 'img-copy')), false);
});

test('dialogs answer from the seam: open and read, save and write, cancel', async () => {
  const opened = join(docs, 'opened.md');
  writeFileSync(opened, '\ufeff# Opened\n');
  answerNext(opened);
  assert.deepEqual(await invoke(shared.main, 'pick_and_read', {}), {
    ok: true,
    value: { name: 'opened.md', path: opened, content: '# Opened\n' },
  });

  const saved = join(docs, 'saved.md');
  answerNext(saved);
  assert.deepEqual(await invoke(shared.main, 'save_as', { content: '# Saved 保存\n', defaultName: 'x.md' }), {
    ok: true,
    value: saved,
  });
  assert.equal(readFileSync(saved, 'utf8'), '# Saved 保存\n');

  answerNext(null);
  assert.deepEqual(await invoke(shared.main, 'save_as', { content: 'lost' }), { ok: true, value: null });
  answerNext(docs);
  assert.deepEqual(await invoke(shared.main, 'pick_folder', {}), { ok: true, value: docs });
  // No line left: the dialog cancels.
  assert.deepEqual(await invoke(shared.main, 'pick_and_read_bib', {}), { ok: true, value: null });
  assert.deepEqual(readdirSync(docs).filter((n) => n === 'lost' || n.startsWith('未命名')), []);
});

test('app_icon_path writes the icon once into the application data folder', async () => {
  const icon = join(shared.sandbox.dir, 'data', 'com.tova.app', 'tova_icon.png');
  assert.deepEqual(await invoke(shared.main, 'app_icon_path', {}), { ok: true, value: icon });
  const png = readFileSync(icon);
  assert.ok(png.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])));
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20), png[24], png[25]], [32, 32, 8, 6]);
});

test('print_webview writes a PDF of the calling window with the words of its page', async () => {
  await waitFor(() => shared.main.evaluate((w) => document.body.innerText.includes(w), WORDS), {
    what: 'the start-up document on the page',
  });
  const pdf = join(shared.sandbox.dir, 'printed.pdf');
  answerNext(pdf);
  assert.deepEqual(await invoke(shared.main, 'print_webview', {}), { ok: true, value: null });
  const text = await waitFor(
    () => {
      if (!existsSync(pdf)) return null;
      try {
        return execFileSync('pdftotext', [pdf, '-'], { encoding: 'utf8' });
      } catch {
        return null; // still being written
      }
    },
    { what: 'the printed PDF' },
  );
  assert.ok(text.includes(WORDS), `the PDF text lacks "${WORDS}":\n${text.slice(0, 500)}`);
  assert.ok(readFileSync(pdf).subarray(0, 5).equals(Buffer.from('%PDF-')));
});
