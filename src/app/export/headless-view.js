// A conversion without windows (`tova --export IN --to FORMAT`): the page of an "export-N"
// view opens the file the host names and writes it with the functions "save as" uses, then
// tells the host how it went. The host prints the outcome; nobody sees this page.
import { errorText } from '../shell/errors.js';

/** The command line's formats and what each one runs. */
export const HEADLESS_FORMATS = Object.freeze(['pdf', 'html', 'tex', 'md']);

/**
 * tabs: the tab controller; exporter: createExporter's API; latex: the LaTeX export;
 * convertToMarkdown: the action that turns an HTML tab into Markdown.
 */
export function createHeadless({ win, doc, bridge, tabs, exporter, latex, convertToMarkdown }) {
  // The export functions report what went wrong in the message line, as they do to a user;
  // the last message is the reason a failed conversion gives.
  const messages = [];
  const toastEl = doc.getElementById('toast');
  if (toastEl) {
    new win.MutationObserver(() => {
      const text = toastEl.textContent.trim();
      if (text) messages.push(text);
    }).observe(toastEl, { childList: true, characterData: true, subtree: true });
  }
  const lastMessage = () => messages[messages.length - 1] || '';

  /** The job the host gives this page: { input, output, format }. */
  async function takeJob() {
    const job = await bridge.invoke('shell:export-job');
    if (!job || typeof job.input !== 'string' || typeof job.output !== 'string' || !HEADLESS_FORMATS.includes(job.format)) {
      throw new Error('the host gave no conversion to run');
    }
    return job;
  }

  /** Writes the active tab as the job asks; resolves whether the file was written. */
  async function convert(job, tab) {
    switch (job.format) {
      case 'html':
        await exporter.exportHtmlTo(tab, job.output);
        return true;
      case 'tex':
        return latex.exportLatex({ tab, path: job.output });
      case 'pdf':
        // The page prints; the host writes what the engine printed to the output.
        return exporter.exportPdfVector(await exporter.quietCheck(tab));
      default:
        // An HTML document becomes Markdown first, as the menu's conversion does.
        if (tab.type === 'html') await convertToMarkdown();
        return (await tabs.saveMarkdownAt(tab, job.output)) === true;
    }
  }

  /**
   * Runs the conversion of job (from takeJob) on tab (the opened input, or null when it
   * could not be opened) and reports the outcome to the host.
   */
  async function run(job, tab) {
    let outcome;
    try {
      if (!tab) throw new Error(lastMessage() || `${job.input} could not be opened`);
      const written = await convert(job, tab);
      outcome = written ? { ok: true } : { ok: false, error: lastMessage() || 'the file was not written' };
    } catch (err) {
      console.error('conversion failed:', err);
      outcome = { ok: false, error: errorText(err) };
    }
    await bridge.invoke('shell:export-done', outcome);
    return outcome;
  }

  return { takeJob, run };
}
