// Light and dark theme of the page.
import { ROOT_BACKGROUND, THEME_KEY, themeButtonIcon, themeButtonKey, themeButtonText, themeFrom } from './theme.js';

const SVG_NS = 'http://www.w3.org/2000/svg';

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

  const icon = doc.createElementNS(SVG_NS, 'svg');
  icon.setAttribute('class', 'icon');
  icon.setAttribute('aria-hidden', 'true');
  const use = doc.createElementNS(SVG_NS, 'use');
  icon.append(use);
  const text = doc.createElement('span');
  button.replaceChildren(icon, text);

  function relabel() {
    const label = themeButtonText(lang.t(themeButtonKey(isDark())));
    use.setAttribute('href', `#${themeButtonIcon(isDark())}`);
    text.textContent = label;
    button.title = label;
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
