// The events of one page: what several subsystems react to. The subsystem that owns
// the change emits; the others subscribe in their create…() with events.on(...). The
// `order` notes say where a subscriber must run relative to others; everything else
// runs at order 0 in the order the modules were composed.
import { createEventHub } from './hub.js';

export const PAGE_EVENTS = Object.freeze({
  /**
   * The editor text changed. Emitted by the editor's change listener (composition).
   * load: the text was replaced by a tab load, not typed.
   * Order: tabs -10 (marks the active tab dirty before anyone reads it), render 0
   * (schedules the debounced render), session 10 (schedules the draft save).
   */
  'text-edited': { fields: ['load'] },
  /**
   * Another tab's text is in the editor: after a switch, or after the active tab closed
   * (tab null when none is left). Emitted by the tab controller once text, selection and
   * scroll position are in place. The boot's own load of the active tab emits nothing:
   * the boot applies the language ("language-changed") and renders ("preview-mounted").
   * Future subscribers: workspace (active file), citations (the tab's bibliography
   * count), scroll sync (the scroll position just set was not the user's).
   */
  'tab-switched': { fields: ['tab'] },
  /**
   * The active document's name or path changed (save as, conversion). Emitted by the
   * tab controller's documents. tab: the tab record.
   */
  'document-renamed': { fields: ['tab'] },
  /**
   * New content is in the preview. Emitted by the renderer after its own finishing steps
   * (code highlighting, mathematics of HTML documents, local images).
   * element: where the content went; mode: 'full' (the whole preview), 'window' (the
   * large-document window's container) or 'virtual' (mounted by the large-document
   * renderer); generation: the render generation that mounted it.
   * Order: display-math breaking -10 (changes block heights), scroll sync 10 (measures
   * the blocks after every layout change), search and viewer at 0.
   */
  'preview-mounted': { fields: ['element', 'mode', 'generation'] },
  /**
   * A render was skipped because the preview is hidden (editor-only view); the preview
   * is stale until it is shown. Emitted by the renderer. generation: the render generation.
   */
  'preview-stale': { fields: ['generation'] },
  /** The interface language changed; labels are already applied. Emitted by the language module. */
  'language-changed': { fields: ['lang'] },
  /** Light or dark theme was switched. Emitted by the theme module. dark: the new theme is dark. */
  'theme-changed': { fields: ['dark'] },
  /** The view mode changed ('split', 'editor' or 'preview'). Emitted by the view-mode module. */
  'view-mode-changed': { fields: ['mode'] },
  /** A bibliography was loaded or unloaded. Emitted by citations. tab: the tab it belongs to, or null for the window's. */
  'bibliography-changed': { fields: ['tab'] },
  /** The workspace's note index was rebuilt or changed. Emitted by the workspace. */
  'workspace-index-changed': { fields: [] },
});

/** The hub of one page. */
export function createPageEvents(options) {
  return createEventHub(PAGE_EVENTS, options);
}
