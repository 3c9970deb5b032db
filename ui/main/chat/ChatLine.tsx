import { getOwner, onCleanup, runWithOwner } from "solid-js";
import { t } from "../../core/i18n";
import { CheckIcon, CopyIcon, NoteIcon } from "../../core/icons";
import { MessageBody, renderPlainText } from "../../core/render";
import type { ChatLine as Line } from "../../core/stores/chatState";
import { roleLabelKey } from "../logic/chatLines";
import { LINE_MARK_MS } from "../logic/timing";
import { copyLineText, saveLineToMemo } from "./chatActions";
import { lazyRenderingAvailable, observeNearView } from "./lazyBodies";
import { takeStreamedBody } from "./StreamedAnswer";
import { IconButton } from "../../core/kit/button";

// A long conversation holds thousands of these, so a line is built once with
// no reactive parts beyond its position: its text and role never change.

const markTimers = new WeakMap<HTMLElement, ReturnType<typeof setTimeout>>();

/** Shows the check mark on an action button for a moment. */
function markDone(button: HTMLElement, doneKey: string, idleKey: string): void {
  const label = (key: string) => {
    button.title = t(key);
    button.setAttribute("aria-label", t(key));
  };
  button.classList.add("done");
  label(doneKey);
  clearTimeout(markTimers.get(button));
  markTimers.set(
    button,
    setTimeout(() => {
      button.classList.remove("done");
      label(idleKey);
    }, LINE_MARK_MS),
  );
}

function plainBody(line: Line) {
  // Most user lines are a single line without an address: their text is all there is to show.
  if (!/https?:\/\/|[\r\n]/i.test(line.text)) {
    const text = line.text;
    return (
      <div class="message-body">
        <div class="plain-body">{text}</div>
      </div>
    );
  }
  const html = renderPlainText(line.text);
  return (
    <div class="message-body">
      <div class="plain-body" innerHTML={html} />
    </div>
  );
}

/** The raw text of an answer, standing in until the answer comes near the view. */
function pendingAnswer(text: string) {
  return (
    <div class="message-body">
      <div class="plain-body pending-body">{text}</div>
    </div>
  );
}

function lineActions(line: Line, index: () => number) {
  const copyLabel = t("message.copy");
  const saveLabel = t("message.save_memo");
  const copy = (
    <IconButton
      label={copyLabel}
      tip
      class="line-action"
      size="sm"
      onClick={async (event) => {
        const button = event.currentTarget;
        if (await copyLineText(line, index())) markDone(button, "message.copied", "message.copy");
      }}
    >
      <CopyIcon class="icon-idle" />
      <CheckIcon class="icon-done" />
    </IconButton>
  );
  if (line.role !== "assistant" || line.text.trim() === "") return [copy];
  const save = (
    <IconButton
      label={saveLabel}
      tip
      class="line-action"
      size="sm"
      onClick={async (event) => {
        const button = event.currentTarget;
        if (await saveLineToMemo(line, index())) markDone(button, "message.saved_memo", "message.save_memo");
      }}
    >
      <NoteIcon class="icon-idle" />
      <CheckIcon class="icon-done" />
    </IconButton>
  );
  return [copy, save];
}

/**
 * One chat line. Lines near the end are complete at once; the others show
 * their text and get their Markdown and their action buttons once they come
 * near the view, so opening a long conversation builds only what can be seen.
 */
export function ChatLineView(props: { line: Line; index: () => number; eager: boolean }) {
  const line = props.line;
  const index = props.index;
  const lineClass = `line line-${line.role}`;
  const role = t(roleLabelKey(line.role));
  const answer = line.role === "assistant";
  const complete = props.eager || !lazyRenderingAvailable();
  // The answer that has just streamed in keeps the blocks already on screen.
  const streamed = answer && complete ? takeStreamedBody(line.text) : null;
  if (streamed) onCleanup(streamed.dispose);
  let body = answer
    ? complete
      ? (streamed?.element ?? ((<MessageBody text={line.text} role="assistant" />) as Element))
      : (pendingAnswer(line.text) as Element)
    : (plainBody(line) as Element);
  const actions = (<div class="line-actions">{complete ? lineActions(line, index) : null}</div>) as HTMLDivElement;
  const element = (
    <div class={lineClass} data-line-index={index()} role={line.role === "error" ? "alert" : undefined}>
      <div class="line-role">{role}</div>
      {body}
      {actions}
    </div>
  ) as HTMLDivElement;
  // Its blocks skip their off-screen layout themselves; the line as a whole
  // stays laid out, as it was while streaming, so that it does not shrink to a
  // placeholder for a frame and pull the view away from the end.
  if (streamed) element.style.contentVisibility = "visible";
  if (!complete) {
    const owner = getOwner();
    const stop = observeNearView(element, () =>
      runWithOwner(owner, () => {
        if (answer) {
          const rendered = (<MessageBody text={line.text} role="assistant" />) as Element;
          body.replaceWith(rendered);
          body = rendered;
        }
        actions.append(...(lineActions(line, index) as Node[]));
      }),
    );
    onCleanup(stop);
  }
  return element;
}
