// Debounce of preview renders after edits.

export const LARGE_TEXT_CHARS = 60000;
export const RENDER_DELAY_MS = 120;
export const LARGE_RENDER_DELAY_MS = 450;

export function renderDelay(textLength) {
  return textLength > LARGE_TEXT_CHARS ? LARGE_RENDER_DELAY_MS : RENDER_DELAY_MS;
}
