// Composer attachments: records made from picked files and the memo attached by "discuss".

import type { Attachment } from "./chatSend";

export interface FileInfo {
  name: string;
  type: string;
  size: number;
}

export function attachmentFromFile(file: FileInfo, dataUrl: string, id: string): Attachment {
  return {
    id,
    filename: file.name || "file",
    mimeType: file.type || "application/octet-stream",
    dataUrl,
    size: file.size,
  };
}

/**
 * Reads every file and keeps, in order, those that could be read; unreadable files are skipped.
 */
export async function readAttachments<F extends FileInfo>(
  files: readonly F[],
  read: (file: F) => Promise<string>,
  newId: () => string,
): Promise<Attachment[]> {
  const results = await Promise.all(
    files.map(async (file) => {
      try {
        return attachmentFromFile(file, await read(file), newId());
      } catch {
        return null;
      }
    }),
  );
  return results.filter((a): a is Attachment => a !== null);
}

/** Name of the memo attachment: the trimmed title, else the file name without ".md", made safe, plus ".md". */
export function memoAttachmentName(title: string, filename: string): string {
  const base = title.trim() || filename.replace(/\.md$/, "");
  return `${base.replace(/[\\/:*?"<>|]/g, "")}.md`;
}

/** A base64 data URL of a text encoded as UTF-8, and its byte length. */
export function textDataUrl(content: string, mimeType: string): { dataUrl: string; size: number } {
  const bytes = new TextEncoder().encode(content);
  let binary = "";
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  }
  return { dataUrl: `data:${mimeType};base64,${btoa(binary)}`, size: bytes.length };
}

export function memoAttachment(filename: string, title: string, content: string, id: string): Attachment {
  const { dataUrl, size } = textDataUrl(content, "text/markdown");
  return { id, filename: memoAttachmentName(title, filename), mimeType: "text/markdown", dataUrl, size };
}
