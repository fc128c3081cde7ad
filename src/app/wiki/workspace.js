// The workspace (vault) sidebar. Until vaults are supported there is nothing to show or restore.

export function createWorkspace() {
  function initSidebar() {}

  /** Reopens the workspace remembered from the last run. */
  async function restoreWorkspace() {}

  return { initSidebar, restoreWorkspace };
}
