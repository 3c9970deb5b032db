import { For, Show, createMemo } from "solid-js";
import { t } from "../../core/i18n";
import { chatState } from "../../core/stores/chatState";
import { halyardText, turnIndicators } from "../logic/chatLines";
import { ChatLineView } from "./ChatLine";
import { StreamedAnswer } from "./StreamedAnswer";
import { growStarting } from "./viewState";

/** Lines this close to the end are rendered at once; earlier answers wait until they come near the view. */
const EAGER_TAIL = 30;

export function MessageLines() {
  return (
    <For each={chatState.lines()}>
      {(line, index) => {
        const eager = index() >= chatState.lines().length - EAGER_TAIL;
        return <ChatLineView line={line} index={index} eager={eager} />;
      }}
    </For>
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
  return (
    <>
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
