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
   * The active tab is about to change: a switch to another tab, or the active tab's close
   * (closing: true). Emitted by the tab controller before anything moves.
   * Subscribers: render (a pending render belongs to the tab being left), viewer (its
   * tracked viewers, on switches).
   */
  'tab-leaving': { fields: ['tab', 'closing'] },
  /**
   * Another tab's text is in the editor: after a switch (reason 'switch'), or after the
   * active tab closed (reason 'close'; tab null when none is left). Emitted by the tab
   * controller once text, selection, scroll position and the strip are in place. The
   * boot's own load of the active tab emits nothing: the boot applies the language
   * ("language-changed") and renders ("preview-mounted").
   * Order: render and session at 0 (render on the next frame; the draft records the
   * switch), navigation 10 (records the place reached by a switch).
   * Future subscribers: workspace (active file), citations (the tab's bibliography
   * count), scroll sync (the scroll position just set was not the user's).
   */
  'tab-switched': { fields: ['tab', 'reason'] },
  /**
   * A tab was closed (after "tab-switched" when it was the active one). Emitted by the
   * tab controller. Subscribers: session (the draft forgets it), navigation (prunes it).
   */
  'tab-closed': { fields: ['tab'] },
  /**
   * The active document's name or path changed (save as, conversion). Emitted by the
   * tab controller's documents. tab: the tab record.
   */
  'document-renamed': { fields: ['tab'] },
  /** A document was written to its file. Emitted by the documents. Future subscriber: the workspace index. */
  'document-saved': { fields: ['tab'] },
  /**
   * What the preview shows of a document no longer matches it: reloaded from disk, or
   * saved into another folder or format. Emitted by the documents; the renderer renders
   * at once when the tab is the active one.
   */
  'preview-outdated': { fields: ['tab'] },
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
   * Formulas mounted as pending were typeset in place, under element. Emitted by the
   * renderer. Subscriber: display-math breaking.
   */
  'math-typeset': { fields: ['element'] },
  /**
   * Display formulas under element were fitted to the width after the mount that brought
   * them (they changed height since it was measured). Emitted by display-math breaking.
   * Subscriber: the large-document renderer (measures its mounted blocks again).
   */
  'math-fitted': { fields: ['element'] },
  /**
   * A render was skipped because the preview is hidden (editor-only view); the preview
   * is stale until it is shown. Emitted by the renderer. generation: the render generation.
   */
  'preview-stale': { fields: ['generation'] },
  /**
   * The interface language was applied (labels already relabelled). Emitted by the
   * language module. by: 'boot' (the boot's first application), 'user' (chosen in this
   * window) or 'host' (chosen in another window).
   * Order: tabs -10 (untitled tabs renamed before anyone reads the title), diagrams -10
   * (set up again, 'host' only), status 0, render 0 (re-renders unless 'boot').
   */
  'language-changed': { fields: ['lang', 'by'] },
  /**
   * Light or dark theme was switched. Emitted by the theme module. dark: the new theme is dark.
   * Order: diagrams -10 (colours are fixed when the library is set up), render 0.
   */
  'theme-changed': { fields: ['dark'] },
  /**
   * A pane's font zoom was applied. Emitted by the zoom module. pane: 'editor' or
   * 'preview'. Subscriber: scroll sync (measures the pane again).
   */
  'zoom-changed': { fields: ['pane'] },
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
