import "./dialogs.css";
import { Show, onCleanup, onMount } from "solid-js";
import { t } from "../i18n";
import { LazyDialog } from "../kit/lazyDialog";
import { confirmRequest, promptRequest, promptText, setPromptText } from "./dialogState";

function isComposing(e: KeyboardEvent): boolean {
  return e.isComposing || e.keyCode === 229;
}

/** The shared confirmation and text-input dialogs, mounted once beside the routed view. */
export function DialogHost() {
  // Enter answers yes to an open confirmation (Escape and presses beside it are the dialog's).
  const onWindowKey = (e: KeyboardEvent) => {
    if (promptRequest()) return;
    const confirm = confirmRequest();
    if (!confirm || e.key !== "Enter" || e.defaultPrevented) return;
    // Not before the question is shown (its code may still be loading).
    if (!document.querySelector(".confirm-box")) return;
    // Enter on one of the dialog's own buttons presses that button: on a
    // focused Cancel it must not confirm.
    if (e.target instanceof Element && e.target.closest(".confirm-box button")) return;
    e.preventDefault();
    confirm.answer(true);
  };
  onMount(() => window.addEventListener("keydown", onWindowKey));
  onCleanup(() => window.removeEventListener("keydown", onWindowKey));

  return (
    <>
      <Show when={confirmRequest()} keyed>
        {(request) => {
          let answer: HTMLButtonElement | undefined;
          return (
            <LazyDialog
              open
              onOpenChange={(open) => open || request.answer(false)}
              alert
              title={request.message}
              titleClass="confirm-message"
              class="confirm-box"
              initialFocus={() => answer}
            >
              <div class="confirm-actions">
                <button type="button" class="confirm-cancel" onClick={() => request.answer(false)}>
                  {t("confirm.cancel")}
                </button>
                <button type="button" class="confirm-delete" ref={answer} onClick={() => request.answer(true)}>
                  {request.confirmLabel || t("confirm.delete")}
                </button>
              </div>
            </LazyDialog>
          );
        }}
      </Show>
      <Show when={promptRequest()} keyed>
        {(request) => {
          let field: HTMLTextAreaElement | undefined;
          return (
            <LazyDialog
              open
              onOpenChange={(open) => open || request.answer(null)}
              title={request.message}
              titleClass="confirm-message"
              class="confirm-box"
              initialFocus={() => field}
            >
              <textarea
                ref={field}
                class="prompt-input"
                rows={3}
                placeholder={request.placeholder ?? ""}
                value={promptText()}
                onInput={(e) => setPromptText(e.currentTarget.value)}
                onKeyDown={(e) => {
                  if (e.key !== "Enter" || !(e.metaKey || e.ctrlKey) || isComposing(e)) return;
                  e.preventDefault();
                  request.answer(e.currentTarget.value);
                }}
              />
              <div class="confirm-actions">
                <button type="button" class="confirm-cancel" onClick={() => request.answer(null)}>
                  {t("confirm.cancel")}
                </button>
                <button type="button" class="prompt-confirm" onClick={() => request.answer(promptText())}>
                  {request.confirmLabel || t("confirm.ok")}
                </button>
              </div>
            </LazyDialog>
          );
        }}
      </Show>
    </>
  );
}
