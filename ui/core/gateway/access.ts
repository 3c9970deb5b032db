// Whether the gateway accepts this page's access key. A 401 is not a lost
// connection: retrying cannot help, the device needs its address with the
// key. A key from the page address that the gateway refuses never replaces a
// stored key that still works.
import { createRoot, createSignal } from "solid-js";
import { TOKEN_HEADER, TOKEN_STORAGE_KEY, type KeyValueStorage } from "./setting";

export interface AccessGuardDeps {
  /** The page's gateway origin. */
  baseUrl: string;
  storage: KeyValueStorage | null;
  /** The stored key the page address replaced at load ("" when none). */
  replacedToken: string;
  fetch: (url: string, init: RequestInit) => Promise<{ status: number }>;
  reload: () => void;
}

export type KeyCheck = "ok" | "refused" | "unreachable";

/** Asks the gateway whether `token` opens it; never throws. */
export async function checkAccessKey(
  deps: Pick<AccessGuardDeps, "baseUrl" | "fetch">,
  token: string,
): Promise<KeyCheck> {
  try {
    const headers: Record<string, string> = token ? { [TOKEN_HEADER]: token } : {};
    const { status } = await deps.fetch(`${deps.baseUrl}/api/app-info`, { cache: "no-store", headers });
    if (status === 401) return "refused";
    return status >= 200 && status < 300 ? "ok" : "unreachable";
  } catch {
    return "unreachable";
  }
}

/**
 * The access key in what a user pasted: the "token" of an address, else the
 * text itself when it is one word; "" when there is none.
 */
export function accessKeyFromPaste(text: string): string {
  const trimmed = text.trim();
  if (!trimmed) return "";
  if (/^https?:\/\//i.test(trimmed)) {
    try {
      return new URL(trimmed).searchParams.get("token")?.trim() ?? "";
    } catch {
      return "";
    }
  }
  return /\s/.test(trimmed) ? "" : trimmed;
}

export interface AccessGuard {
  refused(): boolean;
  /** Every answer of the gateway to this page's requests passes through here. */
  noteStatus(status: number): void;
}

export function createAccessGuard(deps: AccessGuardDeps): AccessGuard {
  const [refused, setRefused] = createRoot(() => createSignal(false));
  let checking = false;
  let replaced = deps.replacedToken;

  async function onRefusal(): Promise<void> {
    if (checking || refused()) return;
    const earlier = replaced;
    replaced = "";
    if (earlier) {
      checking = true;
      const verdict = await checkAccessKey(deps, earlier);
      checking = false;
      if (verdict === "ok") {
        // The new key is refused but the one it replaced works: keep that one.
        try {
          deps.storage?.setItem(TOKEN_STORAGE_KEY, earlier);
        } catch {
          // without storage the reload cannot use it either; say so below
          setRefused(true);
          return;
        }
        deps.reload();
        return;
      }
    }
    setRefused(true);
  }

  return {
    refused,
    noteStatus(status) {
      if (status === 401) void onRefusal();
      else if (status >= 200 && status < 300) replaced = "";
    },
  };
}
