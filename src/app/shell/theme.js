// The theme rule shared by the head script and the boot, so both always agree.

export const THEME_KEY = 'md-theme';

/** Root background before the style sheet applies; the --bg of each palette. */
export const ROOT_BACKGROUND = Object.freeze({ dark: '#0d1117', light: '#ffffff' });

/** A stored "md-theme" wins; when it is missing or empty the system preference decides. */
export function themeFrom(stored, prefersDark) {
  if (stored) return stored === 'dark' ? 'dark' : 'light';
  return prefersDark ? 'dark' : 'light';
}

/** The theme button offers the other theme. */
export function themeButtonKey(dark) {
  return dark ? 'themeLight' : 'themeDark';
}
