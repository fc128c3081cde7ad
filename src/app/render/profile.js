// Optional stage timing of a render, for the benchmark's breakdown.

/**
 * Returns lap(name): adds the milliseconds since the previous lap (or since this call)
 * to profile[name]. Without a profile object it does nothing.
 */
export function stageTimer(profile) {
  if (!profile) return () => {};
  let t0 = performance.now();
  return (name) => {
    const now = performance.now();
    profile[name] = (profile[name] || 0) + (now - t0);
    t0 = now;
  };
}
