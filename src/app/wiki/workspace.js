// The workspace (vault) sidebar. Until vaults are supported there is nothing to show or
// restore; opening a folder as the workspace is the seam that dropped folders and the
// wiki example already call.

export function createWorkspace() {
  function initSidebar() {}

  /** Reopens the workspace remembered from the last run. */
  async function restoreWorkspace() {}

  /** Opens a folder as the workspace; resolves whether it is open. */
  async function openWorkspace(folder) {
    console.info('workspace: a folder to open as the workspace:', folder);
    return false;
  }

  return { initSidebar, restoreWorkspace, openWorkspace };
}
