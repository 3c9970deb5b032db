import DOMPurify from "dompurify";
import { Marked } from "marked";
import { fileUrl } from "../gateway";
import { t } from "../i18n";
import { escapeHtml } from "./escapeHtml";

const marked = new Marked({ gfm: true, breaks: true, async: false });

const SANITIZE_CONFIG = {
  ALLOWED_TAGS: [
    "h1", "h2", "h3", "h4", "h5", "h6", "p", "br", "hr", "ul", "ol", "li", "blockquote",
    "strong", "em", "del", "code", "pre", "a", "img", "table", "thead", "tbody", "tr", "th",
    "td", "span", "div",
  ],
  ALLOWED_ATTR: [
    "href", "title", "alt", "src", "target", "rel", "class", "data-file", "data-thread",
    "data-agent-task",
  ],
  ALLOW_DATA_ATTR: false,
  ALLOW_ARIA_ATTR: false,
  // Paths and ids, not addresses: a drive-letter path would otherwise read as a URL scheme.
  ADD_URI_SAFE_ATTR: ["data-file", "data-thread", "data-agent-task"],
};

const IN_APP_LINK_ATTRS = ["data-file", "data-thread", "data-agent-task"];

const ATTACHMENT_LINE = /^[ \t]*attachment:[ \t]*(\/.*?)[ \t]*$/gim;
const IMAGE_PATH = /\.(png|jpe?g|gif|webp|svg)$/i;

/** Lines "attachment: /abs/path.png" become an inline image served by the gateway. */
export function expandAttachmentLines(text: string): string {
  return text.replace(ATTACHMENT_LINE, (line, path: string) => {
    if (!IMAGE_PATH.test(path)) return line;
    const name = path.split("/").pop() ?? "";
    const alt = (name.replace(/[[\]()]/g, "") || "image").replace(/\\/g, "\\\\");
    return `\n![${alt}](<${fileUrl(path)}>)`;
  });
}

function decodeBasicEntities(text: string): string {
  return text
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&quot;/g, '"')
    .replace(/&#39;/g, "'")
    .replace(/&amp;/g, "&");
}

/** True for text that names a local file or a deep folder. */
export function looksLikeLocalPath(path: string): boolean {
  if (!/^(\/|~\/|[A-Za-z]:[\\/])/.test(path)) return false;
  if (/[\s"'`<>|?*]/.test(path)) return false;
  if (/\.[A-Za-z0-9]{1,8}$/.test(path)) return true;
  return (path.match(/[\\/]/g)?.length ?? 0) >= 3;
}

// Opening and closing link tags, and inline code elements, in document order.
const LINK_OR_CODE = /<a(?:\s[^>]*)?>|<\/a\s*>|<code>([^<\r\n]*)<\/code>/gi;

function linkInlineCodePaths(html: string): string {
  // Code inside a link stays code: a file link nested in another link would end the
  // outer one early and leave it empty.
  let linkDepth = 0;
  return html.replace(LINK_OR_CODE, (whole, content: string | undefined) => {
    if (content === undefined) {
      if (whole[1] === "/") linkDepth = Math.max(0, linkDepth - 1);
      else linkDepth += 1;
      return whole;
    }
    if (linkDepth > 0) return whole;
    const path = decodeBasicEntities(content).trim();
    if (!looksLikeLocalPath(path)) return whole;
    const title = escapeHtml(t("common.click_to_open"));
    return `<a data-file="${escapeHtml(path)}" class="file-link" title="${title}">${content}</a>`;
  });
}

const PRODUCT_LINK =
  /<a\s[^>]*?\bhref="korvel:\/\/(thread|agent-task)\/([A-Za-z0-9_.:-]{1,80})"[^>]*>/g;

function linkProductAddresses(html: string): string {
  return html.replace(PRODUCT_LINK, (_tag, kind: string, id: string) => {
    if (kind === "thread") {
      const title = escapeHtml(t("thread.open_link"));
      return `<a data-thread="${id}" class="file-link thread-link" title="${title}">`;
    }
    const title = escapeHtml(t("common.click_to_open"));
    return `<a data-agent-task="${id}" class="file-link agent-task-link" title="${title}">`;
  });
}

function openOutsideLinksInNewTab(html: string): string {
  return html.replace(/<a(\s[^>]*)>/g, (tag, attrs: string) => {
    if (!/\shref="https?:\/\//i.test(attrs) || /\starget\s*=/i.test(attrs)) return tag;
    const rest = attrs.replace(/\srel="[^"]*"/i, "");
    return `<a${rest} target="_blank" rel="noreferrer noopener">`;
  });
}

type Sanitizer = ReturnType<typeof DOMPurify>;
let sanitizer: Sanitizer | null = null;

/** A private DOMPurify instance with the allow-list fixed once (parsing the config per call is costly). */
function sanitize(html: string): string {
  if (!sanitizer) {
    sanitizer = DOMPurify(window);
    sanitizer.setConfig(SANITIZE_CONFIG);
    // In-app links (files, threads, tasks) have no address; they still take
    // keyboard focus and read as links.
    sanitizer.addHook("afterSanitizeAttributes", (node) => {
      if (node.nodeName !== "A" || node.hasAttribute("href")) return;
      if (!IN_APP_LINK_ATTRS.some((name) => node.hasAttribute(name))) return;
      node.setAttribute("tabindex", "0");
      node.setAttribute("role", "link");
    });
  }
  return sanitizer.sanitize(html) as string;
}

export function renderMarkdown(text: string): string {
  let html = marked.parse(expandAttachmentLines(text)) as string;
  html = linkInlineCodePaths(html);
  html = linkProductAddresses(html);
  html = openOutsideLinksInNewTab(html);
  return sanitize(html);
}

