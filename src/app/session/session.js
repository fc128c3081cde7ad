// Session persistence of the main window: the open tabs with their unsaved text are
// written to IndexedDB (room for large documents) and to web storage (written
// synchronously, so it lands even while the window is being torn down), both stamped
// with one time; at start the newer copy is restored.
import { MAIN_LABEL } from '../bridge/label.js';
import { SAMPLE_VERSION, splitPath } from '../tabs/model.js';
import { createKvStore } from './kv-store.js';
import {
  hasStaleSamples, legacyDraftText, pickSession, restoreTabs, serializeSession,
} from './session-doc.js';
import { LEGACY_DRAFT_KEY, SESSION_KEY } from './storage-keys.js';

/** The example kind of the welcome document. */
const WELCOME_KIND = 'tova';

export const DB_SESSION_KEY = 'session';
export const DRAFT_DELAY_MS = 500;

/**
 * Writes the session 500 ms after edits ("text-edited"), tab switches ("tab-switched"),
 * closes ("tab-closed"), saves and reloads ("document-saved", "document-renamed",
 * "preview-outdated"), and at once when
 * the page is hidden or torn down. Only the window labelled "main", once it has restored
 * the session at start, ever writes it: file, viewer and AI panel windows never call
 * restoreSession, so their (empty or partial) tab lists never replace the main window's.
 * Another label that boots into the main role (a file window reloaded after its file was
 * taken) shows the session but leaves writing it to the main window.
 */
export function createSession({
  win, doc, state, events, storage, bridge, t, toast, tabs, exampleTexts, kv = createKvStore(win), now = () => Date.now(),
}) {
  let writer = false;
  let timer = null;
  let quotaWarned = false;

  const canWrite = () => writer && !state.booting;

  function writeDraftNow() {
    if (timer !== null) {
      win.clearTimeout(timer);
      timer = null;
    }
    if (!canWrite()) return;
    tabs.storeEditorIntoActive();
    const ts = now();
    const text = serializeSession({ tabs: state.tabs, activeId: state.activeId, ts });
    kv.idbSet(DB_SESSION_KEY, text).catch((err) => console.warn('session: database write failed', err));
    if (storage.trySet(SESSION_KEY, text)) {
      quotaWarned = false;
      return;
    }
    // Over web storage's quota: the database copy carries the whole session; web storage
    // keeps the texts that exist nowhere else, with the same stamp, so the database copy
    // wins a tie and completes the partial copy when its own write was lost.
    if (!storage.trySet(SESSION_KEY, serializeSession({ tabs: state.tabs, activeId: state.activeId, ts, partial: true }))) {
      console.warn('session: web storage refused even the unsaved tabs; it keeps an older copy');
    }
    if (!quotaWarned) {
      quotaWarned = true;
      toast(t('quotaWarn'));
    }
  }

  function saveDraft() {
    if (!canWrite()) return;
    if (timer !== null) win.clearTimeout(timer);
    timer = win.setTimeout(() => {
      timer = null;
      writeDraftNow();
    }, DRAFT_DELAY_MS);
  }

  const template = (kind) => exampleTexts.text(kind, state.lang);

  /** With the host: the files of restored tabs are this window's again, with fresh baselines. */
  async function reclaimFiles(restored) {
    if (!state.bridge) return;
    const withPath = restored.filter((tab) => tab.path);
    for (const tab of withPath) {
      bridge.invoke('register_file', { path: tab.path })
        .catch((err) => console.warn('register_file failed:', tab.path, err));
    }
    await Promise.all(withPath.map((tab) => tabs.recordMtime(tab)));
  }

  /**
   * Saved, unedited tabs whose text a partial session left out are read from their files;
   * one that cannot be read is left closed (nothing unsaved was in it).
   */
  async function readLeftOut({ tabs: restored, unread }) {
    if (unread.length === 0) return restored;
    const gone = new Set();
    await Promise.all(unread.map(async (tab) => {
      try {
        const text = state.bridge ? await bridge.invoke('read_file_at', { path: tab.path }) : null;
        if (typeof text === 'string') tab.content = text;
        else gone.add(tab);
      } catch (err) {
        console.warn('session: reading a restored file failed:', tab.path, err);
        gone.add(tab);
      }
    }));
    return restored.filter((tab) => !gone.has(tab));
  }

  /**
   * The start-up restore of the main window. Resolves true when tabs (or the empty state
   * of a session whose tabs were all closed) were restored; false on the first start.
   */
  async function restoreSession() {
    writer = state.label === MAIN_LABEL;
    const dbValue = await kv.idbGet(DB_SESSION_KEY);
    const picked = pickSession(typeof dbValue === 'string' ? dbValue : null, storage.get(SESSION_KEY));
    if (picked.corrupt) {
      if (picked.fromBackup) toast(t('sessionLost'));
      else console.error('session: the stored session is corrupt and no other copy parses; starting without it');
    }
    if (picked.doc) {
      // Stale examples are written anew in the current language: its words first.
      if (hasStaleSamples(picked.doc)) await exampleTexts.load(state.lang);
      const restoredTabs = restoreTabs(picked.doc, { untitled: t('untitled'), template });
      const restored = await readLeftOut(restoredTabs);
      const active = restored.find((tab) => tab.id === restoredTabs.activeId) ?? restored[0] ?? null;
      tabs.adoptTabs(restored, active ? active.id : null, restoredTabs.nextId);
      await reclaimFiles(restored);
      return true;
    }
    const draft = legacyDraftText(storage.get(LEGACY_DRAFT_KEY));
    if (draft === null) return false;
    // The user's own text from an older version: an untitled tab that is not saved anywhere.
    const tab = tabs.createTab({ name: t('untitled'), content: draft });
    tab.dirty = true;
    tabs.switchTab(tab.id);
    return true;
  }

  /** The first start: the welcome document, whose picture lies beside the application icon. */
  async function openWelcome() {
    writer = state.label === MAIN_LABEL;
    await exampleTexts.load(state.lang);
    const tab = tabs.createTab({
      name: t('untitled'),
      dir: state.appIconPath ? splitPath(state.appIconPath).dir : '',
      content: exampleTexts.text(WELCOME_KIND, state.lang),
      type: 'md',
      sample: { kind: WELCOME_KIND, ver: SAMPLE_VERSION },
    });
    tabs.switchTab(tab.id);
    return tab;
  }

  // After the tab is marked dirty and the render scheduled: the draft records both.
  events.on('text-edited', ({ load }) => {
    if (!load) saveDraft();
  }, { order: 10, name: 'session' });
  events.on('tab-switched', ({ reason }) => {
    if (reason === 'switch') saveDraft();
  }, { name: 'session' });
  events.on('tab-closed', () => saveDraft(), { name: 'session' });
  // A save clears the dirty flag and may give the tab a path: the draft follows.
  events.on('document-saved', () => saveDraft(), { name: 'session' });
  events.on('document-renamed', () => saveDraft(), { name: 'session' });
  // A tab's loaded bibliography is part of its record.
  events.on('bibliography-changed', () => saveDraft(), { name: 'session' });
  // A reload from disk replaces the text and clears the dirty flag without an edit.
  events.on('preview-outdated', () => saveDraft(), { name: 'session' });

  // The synchronous web-storage write completes even while the window goes away, so at
  // most the last 500 ms of edits depend on the timer.
  win.addEventListener('pagehide', () => writeDraftNow());
  doc.addEventListener('visibilitychange', () => {
    if (doc.visibilityState === 'hidden') writeDraftNow();
  });

  return { restoreSession, openWelcome, saveDraft, writeDraftNow };
}
