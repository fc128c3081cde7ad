// The example documents of the help menu: each opens in a new tab marked as a sample,
// except the wiki example, which the host writes as a small vault to open as the
// workspace.
import { errorText } from '../shell/errors.js';
import { SAMPLE_VERSION, splitPath } from '../tabs/model.js';
import { EXAMPLE_NAMES } from './templates/sample.js';

/** Offers openExample(kind) for "cite", "mermaid", "wiki" and "tova". */
export function createExamples({ state, bridge, t, toast, tabs, workspace, exampleTexts }) {
  /** A new tab holding the example's template in the current language, once its words are in. */
  async function openSampleTab(kind) {
    await exampleTexts.load(state.lang);
    const name = EXAMPLE_NAMES[kind];
    // The welcome document's picture lies beside the application icon.
    const dir = kind === 'tova' && state.appIconPath ? splitPath(state.appIconPath).dir : '';
    const tab = tabs.createTab({
      name, dir, type: 'md', content: exampleTexts.text(kind, state.lang), sample: { kind, ver: SAMPLE_VERSION },
    });
    tabs.switchTab(tab.id);
    toast(t('opened') + name);
    return tab;
  }

  async function openWikiExample() {
    let root;
    try {
      root = await bridge.invoke('create_wiki_example');
    } catch (err) {
      toast(t('openFail') + errorText(err));
      return null;
    }
    if (typeof root !== 'string' || root === '') {
      toast(t('openFail') + 'create_wiki_example');
      return null;
    }
    await workspace.openWorkspace(root);
    return tabs.openPath(`${root.replace(/[\\/]+$/, '')}/${EXAMPLE_NAMES.wiki}`);
  }

  function openExample(kind) {
    if (!Object.prototype.hasOwnProperty.call(EXAMPLE_NAMES, kind)) return null;
    if (kind === 'wiki' && state.bridge) return openWikiExample();
    return openSampleTab(kind);
  }

  return { openExample, actions: { openExample } };
}
