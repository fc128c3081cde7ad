// The name the AI panel shows for the service in use: the active preset's name, else the
// configuration's model, else its endpoint.

export const PRESETS_KEY = 'md-ai-presets';
export const ACTIVE_KEY = 'md-ai-active';

/** presetsText: the stored preset list (JSON text); activeId: the active preset's id; cfg: the configuration in use. */
export function activeName(presetsText, activeId, cfg) {
  let presets = [];
  try {
    const parsed = JSON.parse(presetsText || '[]');
    if (Array.isArray(parsed)) presets = parsed;
  } catch {
    presets = [];
  }
  const active = activeId ? presets.find((p) => p && p.id === activeId) : null;
  if (active && typeof active.name === 'string' && active.name.trim()) return active.name;
  return (cfg && (cfg.model || cfg.endpoint)) || '';
}
