import { escapeHtml } from "./escapeHtml";

const WEB_ADDRESS = /https?:\/\/[^\s<>"']+/g;
const TRAILING_PUNCTUATION = /[.,!?;:、。！？）)\]]+$/;

/**
 * Renders a plain-text line (user, error, system): escaped, web addresses
 * turned into links that open in a new tab, line breaks kept.
 *
 * Addresses are found in the raw text and every piece is escaped on its own,
 * so an entity produced by escaping can never be cut in half by a link edge.
 */
export function renderPlainText(text: string): string {
  let out = "";
  let last = 0;
  for (const match of text.matchAll(WEB_ADDRESS)) {
    const start = match.index ?? 0;
    const raw = match[0];
    const trailing = TRAILING_PUNCTUATION.exec(raw)?.[0] ?? "";
    const address = raw.slice(0, raw.length - trailing.length);
    out += escapeHtml(text.slice(last, start));
    if (/^https?:\/\/./.test(address)) {
      const safe = escapeHtml(address);
      out += `<a href="${safe}" target="_blank" rel="noreferrer noopener">${safe}</a>`;
    } else {
      out += escapeHtml(address);
    }
    out += escapeHtml(trailing);
    last = start + raw.length;
  }
  out += escapeHtml(text.slice(last));
  return out.replace(/\r\n|\r|\n/g, "<br/>");
}
