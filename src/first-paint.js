// Runs in the page head before any style applies: theme class, root background and the
// AI panel class are in place for the very first frame, and the string table of a stored
// language the page does not carry starts loading. Failures leave the defaults.
import { AI_PANEL_PREFIX } from './app/bridge/label.js';
import { LANG_KEY, LANGUAGES, PAGE_LANGS, stringsFile } from './app/shell/i18n.js';
import { ROOT_BACKGROUND, THEME_KEY, themeFrom } from './app/shell/theme.js';

const root = document.documentElement;
let stored = null;
try {
  stored = localStorage.getItem(THEME_KEY);
} catch {
  // Storage may be blocked; the system preference decides then.
}
try {
  const theme = themeFrom(stored, matchMedia('(prefers-color-scheme: dark)').matches);
  if (theme === 'dark') root.classList.add('dark');
  root.style.backgroundColor = ROOT_BACKGROUND[theme];
} catch {
  // Without media queries the page keeps its light default.
}
try {
  const label = window.__TOVA__ && window.__TOVA__.label;
  if (typeof label === 'string' && label.startsWith(AI_PANEL_PREFIX)) root.classList.add('ai-panel-win');
} catch {
  // A missing or broken bridge means an ordinary document window.
}
try {
  // A language whose string table the page does not carry: its table loads while the page
  // does (the page waits for this element instead of asking again).
  const code = localStorage.getItem(LANG_KEY);
  if (LANGUAGES.includes(code) && !PAGE_LANGS.includes(code)) {
    const script = document.createElement('script');
    script.src = stringsFile(code);
    script.async = true;
    script.onload = () => { script.dataset.loadState = 'loaded'; };
    script.onerror = () => { script.dataset.loadState = 'failed'; };
    document.head.append(script);
  }
} catch {
  // Without storage the page starts in its default language.
}
