// Opening addresses and local files: the desktop shell's opener first, the
// gateway as the fallback.
import { hasBridge, openPathNative, openUrlNative } from "../bridge";
import { ensureOk, fileUrl, gatewayRequest } from "./request";
import { gatewayBaseUrl } from "./state";

async function postFallback(path: string, body: Record<string, string>): Promise<void> {
  ensureOk(
    await gatewayRequest(`${gatewayBaseUrl}${path}`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify(body),
    }),
  );
}

export async function openExternalUrl(url: string): Promise<void> {
  try {
    await openUrlNative(url);
  } catch {
    await postFallback("/api/open-url", { url });
  }
}

export async function openLocalPath(path: string): Promise<void> {
  try {
    await openPathNative(path);
  } catch {
    await postFallback("/api/open-path", { path });
  }
}

/** On the desktop opens the file with its application; elsewhere in a new tab. */
export async function openFile(path: string): Promise<void> {
  if (hasBridge()) {
    await openLocalPath(path).catch(() => {});
    return;
  }
  window.open(fileUrl(path), "_blank", "noopener");
}
