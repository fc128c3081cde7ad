// Window labels: their role prefixes and the cleaning applied before they reach file paths.

export const VIEWER_PREFIX = 'mermaid-';
export const AI_PANEL_PREFIX = 'ai-panel-';
export const MAIN_LABEL = 'main';
/** The page of a conversion without windows (`tova --export`). */
export const EXPORT_PREFIX = 'export-';

/** Characters outside A-Za-z0-9_- become "_"; an empty or non-string label is "main". */
export function cleanLabel(raw) {
  if (typeof raw !== 'string') return MAIN_LABEL;
  return raw.replace(/[^A-Za-z0-9_-]/g, '_') || MAIN_LABEL;
}

export function isViewerLabel(label) {
  return label.startsWith(VIEWER_PREFIX);
}

export function isAiPanelLabel(label) {
  return label.startsWith(AI_PANEL_PREFIX);
}

export function isExportLabel(label) {
  return label.startsWith(EXPORT_PREFIX);
}
