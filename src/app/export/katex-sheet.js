// The formula style sheet an exported HTML page links to, so that the formula fonts load
// when the reader is online. It is the style sheet of the exact formula library version
// bundled with the page, pinned by its Subresource Integrity hash: a reader's browser
// applies the file only if it is byte for byte that one. Raising the bundled version
// means changing both (a unit test compares them with the installed package).
export const KATEX_VERSION = '0.19.1';

export const KATEX_STYLESHEET = Object.freeze({
  href: `https://cdn.jsdelivr.net/npm/katex@${KATEX_VERSION}/dist/katex.min.css`,
  integrity: 'sha384-WwGtaC6ywCHxA5cstpj/3+xIZvTez8dq2IcBQaXRkenHZ7FVVq1ZROtURwfbtTlG',
});
