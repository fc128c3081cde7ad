// Light and dark theme of the page.
import { ROOT_BACKGROUND, THEME_KEY, themeButtonKey, themeFrom } from './theme.js';

/** ctx: { win, doc, storage, events, lang, diagrams, render }. Emits "theme-changed". */
export function createTheme(ctx) {
  const root = ctx.doc.documentElement;
  const button = ctx.doc.getElementById('theme-btn');

  const isDark = () => root.classList.contains('dark');

  function prefersDark() {
    try {
      return ctx.win.matchMedia('(prefers-color-scheme: dark)').matches;
    } catch (err) {
      console.warn('reading the system colour scheme failed', err);
      return false;
    }
  }

  function paintRoot() {
    root.style.backgroundColor = ROOT_BACKGROUND[isDark() ? 'dark' : 'light'];
  }

  function relabel() {
    button.textContent = ctx.lang.t(themeButtonKey(isDark()));
  }

  /** The boot applies the same rule as the head script; it only ever adds the class. */
  function applyStoredTheme() {
    if (themeFrom(ctx.storage.get(THEME_KEY), prefersDark()) === 'dark') root.classList.add('dark');
    paintRoot();
  }

  function toggleTheme() {
    const dark = root.classList.toggle('dark');
    ctx.storage.set(THEME_KEY, dark ? 'dark' : 'light');
    paintRoot();
    relabel();
    // Diagram colours are fixed when a diagram is drawn.
    ctx.diagrams.initMermaid();
    ctx.render.scheduleRender();
    ctx.events.emit('theme-changed', { dark });
  }

  button.addEventListener('click', toggleTheme);
  ctx.lang.addDynamicLabels(relabel);
  return { isDark, applyStoredTheme, toggleTheme, actions: { toggleTheme } };
}
