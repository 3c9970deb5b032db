// Shown instead of "reconnecting" when the gateway refuses this page's access
// key: what the device needs, and a field to paste the address or the key.
import { Show, createSignal } from "solid-js";
import { TOKEN_STORAGE_KEY, accessKeyFromPaste, checkAccessKey, gatewayBaseUrl } from "../../core/gateway";
import { t } from "../../core/i18n";
import { Dialog } from "../../core/kit/dialog";

export function AccessRefused() {
  const [text, setText] = createSignal("");
  const [error, setError] = createSignal("");
  const [busy, setBusy] = createSignal(false);

  async function connect(event: Event): Promise<void> {
    event.preventDefault();
    const pasted = text().trim();
    const key = accessKeyFromPaste(pasted);
    if (!key) {
      setError(t("access.err_empty"));
      return;
    }
    // An address of another computer is that computer's page: open it there.
    try {
      const target = /^https?:\/\//i.test(pasted) ? new URL(pasted) : null;
      if (target && target.origin !== new URL(gatewayBaseUrl).origin) {
        window.location.assign(target.href);
        return;
      }
    } catch {
      // not an address: the key alone
    }
    setBusy(true);
    setError("");
    const verdict = await checkAccessKey({ baseUrl: gatewayBaseUrl, fetch: (url, init) => fetch(url, init) }, key);
    setBusy(false);
    if (verdict === "ok") {
      try {
        localStorage.setItem(TOKEN_STORAGE_KEY, key);
      } catch {
        // without storage the key cannot outlive this page; open the address instead
        setError(t("access.err_empty"));
        return;
      }
      window.location.reload();
      return;
    }
    setError(t(verdict === "refused" ? "access.err_refused" : "access.err_unreachable"));
  }

  return (
    <Dialog open onOpenChange={() => {}} closable={false} size="cover" labelledBy="access-title" class="access-overlay">
      <form class="access-card" onSubmit={(event) => void connect(event)}>
        <h2 id="access-title">{t("access.refused_title")}</h2>
        <p>{t("access.refused_body")}</p>
        <label for="access-key">{t("access.paste_label")}</label>
        <input
          id="access-key"
          type="text"
          autocomplete="off"
          autocapitalize="off"
          spellcheck={false}
          value={text()}
          onInput={(event) => setText(event.currentTarget.value)}
        />
        <Show when={error()}>
          <p class="access-error" role="alert">
            {error()}
          </p>
        </Show>
        <button type="submit" class="access-submit" disabled={busy()}>
          {busy() ? t("access.checking") : t("access.paste_submit")}
        </button>
      </form>
    </Dialog>
  );
}
