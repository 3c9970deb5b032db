// Opening addresses and local files: the desktop shell's opener first, the
// gateway as the fallback.
import { hasBridge, openPathNative, openUrlNative } from "../bridge";
import { ensureOk, gatewayRequest } from "./request";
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

/**
 * On the desktop opens the file with its application; elsewhere the browser
 * saves it. The file is fetched with the token in a header: an address with
 * the token in it would be one a user could share.
 */
export async function openFile(path: string): Promise<void> {
  if (hasBridge()) {
    await openLocalPath(path).catch(() => {});
    return;
  }
  const response = ensureOk(await gatewayRequest(`${gatewayBaseUrl}/api/file?path=${encodeURIComponent(path)}`));
  const address = URL.createObjectURL(await response.blob());
  const link = document.createElement("a");
  link.href = address;
  link.download = path.split(/[\\/]/).pop() || "file";
  link.rel = "noopener";
  document.body.append(link);
  link.click();
  link.remove();
  // the save has started from the address by now
  setTimeout(() => URL.revokeObjectURL(address), 60_000);
}
