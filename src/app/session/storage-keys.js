// Every key this page keeps in web storage, in one table. The modules that own a setting
// define its key beside the code that reads it; this table gathers them so that a new key
// cannot quietly reuse an old one, and names the keys of parts still to come.
import { LANG_KEY } from '../shell/i18n.js';
import { THEME_KEY } from '../shell/theme.js';
import { ZOOM_KEYS } from '../shell/zoom.js';

/** The session document of the main window (the same text as the database record "session"). */
export const SESSION_KEY = 'md-session';
/** The single-document draft of older versions: read once at start when there is no session, never written. */
export const LEGACY_DRAFT_KEY = 'md-draft';
/** The workspace: JSON {root: absolute folder path or "", show: boolean}. */
export const WORKSPACE_KEY = 'md-ws';
/** The AI service settings. */
export const AI_KEYS = Object.freeze({
  provider: 'md-ai-provider',
  endpoint: 'md-ai-endpoint',
  model: 'md-ai-model',
  temp: 'md-ai-temp',
  presets: 'md-ai-presets',
  active: 'md-ai-active',
});
/**
 * The AI service key's name. Keys live in the platform's secret store, never in web
 * storage; a value found here under this name was left by an older version.
 */
export const AI_SECRET_KEY = 'md-ai-key';

export const STORAGE_KEYS = Object.freeze({
  theme: THEME_KEY,
  lang: LANG_KEY,
  editorZoom: ZOOM_KEYS.editor,
  previewZoom: ZOOM_KEYS.preview,
  session: SESSION_KEY,
  workspace: WORKSPACE_KEY,
  legacyDraft: LEGACY_DRAFT_KEY,
  ...Object.fromEntries(Object.entries(AI_KEYS).map(([name, key]) => [`ai${name[0].toUpperCase()}${name.slice(1)}`, key])),
  aiSecret: AI_SECRET_KEY,
});
