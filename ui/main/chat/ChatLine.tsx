import { Show, createSignal, onCleanup, onMount } from "solid-js";
import { t } from "../../core/i18n";
import { CheckIcon, CopyIcon, NoteIcon } from "../../core/icons";
import { MessageBody, renderMessageHtml } from "../../core/render";
import type { ChatLine as Line } from "../../core/stores/chatState";
import { lineKey, roleLabelKey } from "../logic/chatLines";
import { copyLineText, saveLineToMemo } from "./chatActions";
import { lazyRenderingAvailable, observeNearView } from "./lazyBodies";
import { copiedKey, savedKey } from "./viewState";

/** Plain lines (user, error, system) are cheap: escaped text with links, no Markdown. */
function PlainBody(props: { text: string; role: string }) {
  return (
    <div class="message-body">
      <div class="plain-body" innerHTML={renderMessageHtml(props.text, props.role)} />
    </div>
  );
}

/** An answer, rendered as Markdown once it is near the view; its raw text stands in until then. */
function AnswerBody(props: { text: string; eager: boolean }) {
  const [ready, setReady] = createSignal(props.eager || !lazyRenderingAvailable());
  let placeholder: HTMLDivElement | undefined;
  onMount(() => {
    if (ready() || !placeholder) return;
    const stop = observeNearView(placeholder, () => setReady(true));
    onCleanup(stop);
  });
  return (
    <Show
      when={ready()}
      fallback={
        <div class="message-body" ref={placeholder}>
          <div class="plain-body pending-body">{props.text}</div>
        </div>
      }
    >
      <MessageBody text={props.text} role="assistant" />
    </Show>
  );
}

export function ChatLineView(props: { line: Line; index: number; eager: boolean }) {
  const key = () => lineKey(props.line, props.index);
  const copied = () => copiedKey() === key();
  const saved = () => savedKey() === key();
  const canSave = () => props.line.role === "assistant" && props.line.text.trim() !== "";
  return (
    <div class={`line line-${props.line.role}`} data-line-index={props.index}>
      <div class="line-role">{t(roleLabelKey(props.line.role))}</div>
      <Show when={props.line.role === "assistant"} fallback={<PlainBody text={props.line.text} role={props.line.role} />}>
        <AnswerBody text={props.line.text} eager={props.eager} />
      </Show>
      <div class="line-actions">
        <button
          type="button"
          class="line-action"
          classList={{ done: copied() }}
          title={t(copied() ? "message.copied" : "message.copy")}
          aria-label={t(copied() ? "message.copied" : "message.copy")}
          onClick={() => void copyLineText(props.line, props.index)}
        >
          <Show when={copied()} fallback={<CopyIcon />}>
            <CheckIcon />
          </Show>
        </button>
        <Show when={canSave()}>
          <button
            type="button"
            class="line-action"
            classList={{ done: saved() }}
            title={t(saved() ? "message.saved_memo" : "message.save_memo")}
            aria-label={t(saved() ? "message.saved_memo" : "message.save_memo")}
            onClick={() => void saveLineToMemo(props.line, props.index)}
          >
            <Show when={saved()} fallback={<NoteIcon />}>
              <CheckIcon />
            </Show>
          </button>
        </Show>
      </div>
    </div>
  );
}
