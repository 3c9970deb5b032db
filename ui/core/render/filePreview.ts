import { fetchFileDataUrl, fetchFileText } from "../api";
import { hasBridge } from "../bridge";
import { stripMetadata } from "./text";

const PREVIEWABLE = new Set([
  "md", "markdown", "txt", "log", "csv", "json", "yaml", "yml", "ts", "tsx", "js", "jsx", "py",
  "sh", "html", "htm", "xml",
]);

function lastSegment(path: string): string {
  return path.split(/[\\/]/).pop() ?? "";
}

function extensionOf(path: string): string {
  const name = lastSegment(path);
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
}

// Pictures the app shows itself where no system viewer is at hand (a phone).
const IMAGES = new Set(["png", "jpg", "jpeg", "gif", "webp"]);

/** True when the file can be shown as a rendered preview inside the app. */
export function canPreviewFile(path: string): boolean {
  return PREVIEWABLE.has(extensionOf(path)) || (!hasBridge() && IMAGES.has(extensionOf(path)));
}

export interface FilePreview {
  name: string;
  content: string;
}

/** Loads a local file through the gateway as Markdown ready to render. */
export async function loadFilePreview(path: string): Promise<FilePreview> {
  const name = lastSegment(path);
  if (IMAGES.has(extensionOf(path)) && !PREVIEWABLE.has(extensionOf(path))) {
    const alt = name.replace(/[[\]()\\]/g, "") || "image";
    return { name, content: `![${alt}](<${await fetchFileDataUrl(path)}>)` };
  }
  const text = await fetchFileText(path);
  const ext = extensionOf(path);
  const content = ext === "md" || ext === "markdown" ? stripMetadata(text) : "```\n" + text + "\n```";
  return { name: lastSegment(path), content };
}
