// The window close request of a document window.

export function createCloseGuard(ctx) {
  /**
   * Called by the host when the user asks to close the window. Leaving the event
   * alone lets the window close; ev.preventDefault() would keep it open.
   */
  async function onCloseRequested(ev) {
    return ev;
  }

  /** The "close" menu item: the same close request, then close for good. */
  async function closeWindow() {
    let kept = false;
    await onCloseRequested({ preventDefault() { kept = true; } });
    if (!kept) ctx.bridge.window.close();
  }

  return { onCloseRequested, closeWindow };
}
