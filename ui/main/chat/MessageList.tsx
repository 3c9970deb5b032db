import { For, Show, createComputed, createMemo } from "solid-js";
import { t } from "../../core/i18n";
import { Button } from "../../core/kit/button";
import { MessageBody } from "../../core/render";
import { chatState } from "../../core/stores/chatState";
import { halyardText, turnIndicators } from "../logic/chatLines";
import { ChatLineView } from "./ChatLine";
import { retryInterrupted } from "./chatActions";
import { liveStatus } from "./env";
import { firstShown, followLines } from "./lineWindow";
import { StreamedAnswer } from "./StreamedAnswer";
import { growStarting } from "./viewState";

/** Lines this close to the end are rendered at once; earlier answers wait until they come near the view. */
const EAGER_TAIL = 30;

export function MessageLines() {
  createComputed(() => followLines(chatState.lines()));
  const shown = createMemo(() => {
    const from = firstShown();
    const lines = chatState.lines();
    return from === 0 ? lines : lines.slice(from);
  });
  return (
    <For each={shown()}>
      {(line, position) => {
        // The line's place in the whole conversation, whatever is built above it.
        const index = () => position() + firstShown();
        const eager = index() >= chatState.lines().length - EAGER_TAIL;
        return <ChatLineView line={line} index={index} eager={eager} />;
      }}
    </For>
  );
}

/**
 * The answer of a turn the closed channel cut off: what had streamed in,
 * marked as interrupted, with Retry to ask the same again once the channel is
 * back.
 */
function InterruptedAnswer(props: { partial: string }) {
  return (
    <div class="line line-assistant line-interrupted">
      <div class="line-role">{t("role.assistant")}</div>
      <Show when={props.partial.trim() !== ""}>
        <MessageBody text={props.partial} role="assistant" />
      </Show>
      <div class="interrupted-note">
        <span class="interrupted-text" role="alert">
          {t("chat.interrupted")}
        </span>
        <Button
          size="sm"
          class="interrupted-retry"
          disabled={liveStatus() !== "ok"}
          title={liveStatus() !== "ok" ? t("chat.retry_offline") : t("chat.retry")}
          onClick={() => void retryInterrupted()}
        >
          {t("chat.retry")}
        </Button>
      </div>
    </div>
  );
}

/** The streamed answer, the progress line and the Halyard job of the shown conversation. */
export function TurnIndicators() {
  const view = () =>
    turnIndicators({
      activeRunning: chatState.isRunning(chatState.activeId()),
      progress: chatState.progressLine(),
      streamed: chatState.streamedText(),
      growStarting: growStarting(),
    });
  // Booleans, so a delta that changes nothing visible re-renders nothing here.
  const streamedLine = createMemo(() => view().streamedLine);
  const progress = createMemo(() => view().progress);
  const halyardTitle = createMemo(() => chatState.halyard().get(chatState.activeId()));
  const interrupted = createMemo(() =>
    chatState.isRunning(chatState.activeId()) ? undefined : chatState.interrupted().get(chatState.activeId()),
  );
  return (
    <>
      <Show when={interrupted()}>{(turn) => <InterruptedAnswer partial={turn().partial} />}</Show>
      <Show when={streamedLine()}>
        <StreamedAnswer />
      </Show>
      <Show when={progress()}>
        <div class="pending" role="status">
          <span class="pending-dot" aria-hidden="true" />
          {chatState.progressLine() || t("progress.thinking")}
        </div>
      </Show>
      <Show when={halyardTitle() !== undefined}>
        <div class="pending halyard-running" role="status">
          {halyardText(t("agent.halyard_running"), halyardTitle() ?? "")}
        </div>
      </Show>
    </>
  );
}
