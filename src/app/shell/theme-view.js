// Light and dark theme of the page.
import { ROOT_BACKGROUND, THEME_KEY, themeButtonKey, themeFrom } from './theme.js';

/** Emits "theme-changed"; diagrams and the renderer follow it. */
export function createTheme({ win, doc, storage, events, lang }) {
  const root = doc.documentElement;
  const button = doc.getElementById('theme-btn');

  const isDark = () => root.classList.contains('dark');

  function prefersDark() {
    try {
      return win.matchMedia('(prefers-color-scheme: dark)').matches;
    } catch (err) {
      console.warn('reading the system colour scheme failed', err);
      return false;
    }
  }

  function paintRoot() {
    root.style.backgroundColor = ROOT_BACKGROUND[isDark() ? 'dark' : 'light'];
  }

  function relabel() {
    button.textContent = lang.t(themeButtonKey(isDark()));
  }

  /** The boot applies the same rule as the head script; it only ever adds the class. */
  function applyStoredTheme() {
    if (themeFrom(storage.get(THEME_KEY), prefersDark()) === 'dark') root.classList.add('dark');
    paintRoot();
  }

  function toggleTheme() {
    const dark = root.classList.toggle('dark');
    storage.set(THEME_KEY, dark ? 'dark' : 'light');
    paintRoot();
    relabel();
    events.emit('theme-changed', { dark });
  }

  button.addEventListener('click', toggleTheme);
  lang.addDynamicLabels(relabel);
  return { isDark, applyStoredTheme, toggleTheme, actions: { toggleTheme } };
}
