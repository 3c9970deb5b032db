import "./dialogs.css";
import { Show, createUniqueId, onCleanup, onMount } from "solid-js";
import { t } from "../i18n";
import { modal } from "../modal";
import { confirmRequest, promptRequest, promptText, setPromptText } from "./dialogState";

function isComposing(e: KeyboardEvent): boolean {
  return e.isComposing || e.keyCode === 229;
}

/** The shared confirmation and text-input dialogs, mounted once beside the routed view. */
export function DialogHost() {
  const onWindowKey = (e: KeyboardEvent) => {
    const prompt = promptRequest();
    if (prompt) {
      if (e.key === "Escape") {
        e.preventDefault();
        prompt.answer(null);
      }
      return;
    }
    const confirm = confirmRequest();
    if (!confirm) return;
    if (e.key === "Escape") {
      e.preventDefault();
      confirm.answer(false);
    } else if (e.key === "Enter") {
      // Enter on one of the dialog's own buttons presses that button: on a
      // focused Cancel it must not confirm.
      if (e.target instanceof Element && e.target.closest(".confirm-box button")) return;
      e.preventDefault();
      confirm.answer(true);
    }
  };
  const confirmId = createUniqueId();
  const promptId = createUniqueId();
  onMount(() => window.addEventListener("keydown", onWindowKey));
  onCleanup(() => window.removeEventListener("keydown", onWindowKey));

  return (
    <>
      <Show when={confirmRequest()}>
        {(request) => (
          <div
            class="confirm-backdrop"
            onClick={(e) => {
              if (e.target === e.currentTarget) request().answer(false);
            }}
          >
            <div
              class="confirm-box"
              role="alertdialog"
              aria-modal="true"
              aria-labelledby={confirmId}
              ref={(el) => modal(el, { initialFocus: () => el.querySelector<HTMLElement>(".confirm-delete") })}
            >
              <div class="confirm-message" id={confirmId}>
                {request().message}
              </div>
              <div class="confirm-actions">
                <button type="button" class="confirm-cancel" onClick={() => request().answer(false)}>
                  {t("confirm.cancel")}
                </button>
                <button type="button" class="confirm-delete" onClick={() => request().answer(true)}>
                  {request().confirmLabel || t("confirm.delete")}
                </button>
              </div>
            </div>
          </div>
        )}
      </Show>
      <Show when={promptRequest()}>
        {(request) => (
          <div
            class="confirm-backdrop"
            onClick={(e) => {
              if (e.target === e.currentTarget) request().answer(null);
            }}
          >
            <div
              class="confirm-box"
              role="dialog"
              aria-modal="true"
              aria-labelledby={promptId}
              ref={(el) => modal(el, { initialFocus: () => el.querySelector<HTMLElement>(".prompt-input") })}
            >
              <div class="confirm-message" id={promptId}>
                {request().message}
              </div>
              <textarea
                class="prompt-input"
                rows={3}
                placeholder={request().placeholder ?? ""}
                value={promptText()}
                onInput={(e) => setPromptText(e.currentTarget.value)}
                onKeyDown={(e) => {
                  if (e.key !== "Enter" || !(e.metaKey || e.ctrlKey) || isComposing(e)) return;
                  e.preventDefault();
                  request().answer(e.currentTarget.value);
                }}
              />
              <div class="confirm-actions">
                <button type="button" class="confirm-cancel" onClick={() => request().answer(null)}>
                  {t("confirm.cancel")}
                </button>
                <button type="button" class="prompt-confirm" onClick={() => request().answer(promptText())}>
                  {request().confirmLabel || t("confirm.ok")}
                </button>
              </div>
            </div>
          </div>
        )}
      </Show>
    </>
  );
}
