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

/** The theme labels begin with an emoji (a moon, a sun) that a desktop without an emoji font
 *  shows as an empty box; the button draws its own icon and shows the words after it. */
export function themeButtonText(label) {
  return label.replace(/^[\p{Extended_Pictographic}\uFE0F\s]+/u, '');
}

/** The icon beside the label: the theme the button switches to. */
export function themeButtonIcon(dark) {
  return dark ? 'i-sun' : 'i-moon';
}
