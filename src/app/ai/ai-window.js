// An AI panel window shows only the AI panel; the root class "ai-panel-win" (set before
// the first paint) hides everything else.

export function createAiWindow() {
  /** Sets the panel window up once the page has booted in the AI panel role. */
  async function initAiPanelWindow() {}

  return { initAiPanelWindow };
}
