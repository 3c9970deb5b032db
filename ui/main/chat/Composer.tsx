import { For, Show, createEffect, on, onCleanup } from "solid-js";
import { accessRefused, formatByteSize } from "../../core/gateway";
import { t } from "../../core/i18n";
import { CloseIcon, PaperclipIcon, SendIcon } from "../../core/icons";
import { Button } from "../../core/kit/button";
import { chatState } from "../../core/stores/chatState";
import { composerKeyAction } from "../../core/composerKeys";
import { isImageAttachment } from "../logic/chatSend";
import { COMPOSER_MAX_HEIGHT_PX } from "../logic/timing";
import { attachFiles, cancelWaitingSend, submitComposer } from "./chatActions";
import { offline } from "./connection";
import { currentDraftKey } from "./drafts";
import { openLightbox, touchLayout } from "./env";
import {
  attachments,
  composerText,
  nextFrame,
  registerComposer,
  setAttachments,
  setComposerText,
  waitingSend,
} from "./viewState";

function fitHeight(area: HTMLTextAreaElement): void {
  area.style.height = "auto";
  const height = area.scrollHeight;
  area.style.height = `${Math.min(height, COMPOSER_MAX_HEIGHT_PX)}px`;
  area.style.overflowY = height > COMPOSER_MAX_HEIGHT_PX ? "auto" : "hidden";
}

/** Files held by a paste; empty for a paste of text only. */
function pastedFiles(event: ClipboardEvent): File[] {
  const files: File[] = [];
  for (const item of Array.from(event.clipboardData?.items ?? [])) {
    if (item.kind !== "file") continue;
    const file = item.getAsFile();
    if (file) files.push(file);
  }
  return files;
}

function AttachmentChips() {
  return (
    <Show when={attachments().length > 0}>
      <div class="attachment-chips">
        <For each={attachments()}>
          {(item) => (
            <div class="attachment-chip kit-file-chip" title={item.filename}>
              <Show when={isImageAttachment(item)}>
                <button
                  type="button"
                  class="attachment-thumb"
                  title={t("attachment.view")}
                  aria-label={t("attachment.view")}
                  onClick={() => openLightbox(item.dataUrl)}
                >
                  <img src={item.dataUrl} alt="" />
                </button>
              </Show>
              <span class="attachment-name kit-file-chip-name">{item.filename}</span>
              <span class="attachment-size kit-file-chip-size">{formatByteSize(item.size)}</span>
              <button
                type="button"
                class="attachment-remove kit-file-chip-remove"
                title={t("attachment.remove")}
                aria-label={t("attachment.remove")}
                onClick={() => setAttachments((list) => list.filter((a) => a.id !== item.id))}
              >
                <CloseIcon />
              </button>
            </div>
          )}
        </For>
      </div>
    </Show>
  );
}

/**
 * What the composer says about the channel: that the typed message waits for
 * it (with a way to stop waiting), or that it is away and being tried again.
 */
function ConnectionNotice() {
  const waiting = () => waitingSend() !== null && waitingSend() === currentDraftKey();
  return (
    <Show when={(waiting() || offline()) && !accessRefused()}>
      <div class="compose-notice" classList={{ "is-waiting": waiting() }} role="status">
        <span class="compose-notice-dot" aria-hidden="true" />
        <span class="compose-notice-text">{t(waiting() ? "compose.waiting" : "compose.offline")}</span>
        <Show when={waiting()}>
          <Button size="sm" class="compose-notice-action" onClick={cancelWaitingSend}>
            {t("compose.cancel_waiting")}
          </Button>
        </Show>
      </div>
    </Show>
  );
}

/**
 * The text area with its attach button, the attachment chips and, on touch
 * devices, a send button. Typing is always possible: while the answer streams
 * nothing is sent, and while the channel is away the message waits for it.
 */
export function Composer() {
  let area: HTMLTextAreaElement | undefined;
  let picker: HTMLInputElement | undefined;
  const running = () => chatState.isRunning(chatState.activeId());
  const nothingToSend = () => composerText().trim() === "" && attachments().length === 0;

  createEffect(
    on(composerText, () => {
      nextFrame(() => {
        if (area) fitHeight(area);
      });
    }),
  );

  onCleanup(() => registerComposer(null));

  const onKeyDown = (event: KeyboardEvent) => {
    if (composerKeyAction(event, touchLayout()) !== "send") return;
    event.preventDefault();
    submitComposer();
  };

  const onPaste = (event: ClipboardEvent) => {
    const files = pastedFiles(event);
    if (files.length === 0) return;
    event.preventDefault();
    void attachFiles(files);
  };

  const onPicked = () => {
    const files = Array.from(picker?.files ?? []);
    if (picker) picker.value = "";
    void attachFiles(files);
  };

  return (
    <div class="composer">
      <ConnectionNotice />
      <AttachmentChips />
      <div class="compose-row" classList={{ "has-send": touchLayout() }}>
        <button
          type="button"
          class="compose-attach"
          title={t("attachment.add")}
          aria-label={t("attachment.add")}
          onClick={() => picker?.click()}
        >
          <PaperclipIcon />
        </button>
        <input ref={picker} type="file" multiple hidden class="compose-file-input" onChange={onPicked} />
        <textarea
          ref={(el) => {
            area = el;
            registerComposer(el);
          }}
          class="compose-input"
          rows={1}
          value={composerText()}
          placeholder={t(touchLayout() ? "compose.placeholder_touch" : "compose.placeholder")}
          aria-label={t(touchLayout() ? "compose.placeholder_touch" : "compose.placeholder")}
          onInput={(event) => setComposerText(event.currentTarget.value)}
          onKeyDown={onKeyDown}
          onPaste={onPaste}
        />
        <Show when={touchLayout()}>
          <button
            type="button"
            class="compose-send"
            title={t("compose.send")}
            aria-label={t("compose.send")}
            disabled={running() || nothingToSend()}
            onClick={submitComposer}
          >
            <SendIcon />
          </button>
        </Show>
      </div>
    </div>
  );
}
