// Job ids of AI requests. The host keeps one table of running jobs for every window and
// sends each job's events to all of them, so an id must never be made twice in the
// program: the counter runs per window and the window's label (unique in the process)
// sits between the prefix and the number.

export function createJobIds(label) {
  let counter = 0;
  return {
    /** "ai-" (or another prefix, such as "ai-test-") + this window's label + the next number. */
    next(prefix = 'ai-') {
      counter += 1;
      return `${prefix}${label}-${counter}`;
    },
  };
}
