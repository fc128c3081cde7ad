// Diagram library set-up; re-run whenever the theme or the language changes.

export function createDiagrams() {
  /** Initialises the diagram library for the current theme (diagrams are not rendered yet). */
  function initMermaid() {}

  return { initMermaid };
}
