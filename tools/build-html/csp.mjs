// Content security policy of the page and the hashes that admit its inline scripts and styles.
import { createHash } from 'node:crypto';

/** CSP source expression for one inline element's exact text (UTF-8, as the browser hashes it). */
export function sha256Source(text) {
  return `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
}

/**
 * The policy as one header value. Hashes go into script-src and style-src only:
 * a hash in a directive makes browsers ignore 'unsafe-inline' there, and the
 * diagram and formula libraries insert <style> elements at run time, so
 * style-src-elem must keep 'unsafe-inline' and never carry a hash.
 */
export function buildCsp({ scriptHashes = [], styleHashes = [] } = {}) {
  const directives = [
    ['default-src', ["'self'"]],
    ['script-src', ["'self'", ...scriptHashes]],
    ['worker-src', ["'self'", 'blob:']],
    ['style-src', ["'self'", ...styleHashes]],
    ['style-src-attr', ["'unsafe-inline'"]],
    ['style-src-elem', ["'self'", "'unsafe-inline'"]],
    ['img-src', ["'self'", 'data:', 'blob:']],
    ['font-src', ["'self'", 'data:']],
    ['connect-src', ["'self'", 'ipc:']],
    ['media-src', ["'self'", 'data:']],
    ['object-src', ["'none'"]],
    ['base-uri', ["'self'"]],
    ['form-action', ["'none'"]],
  ];
  return directives.map(([name, values]) => `${name} ${unique(values).join(' ')}`).join('; ');
}

function unique(values) {
  return [...new Set(values)];
}
