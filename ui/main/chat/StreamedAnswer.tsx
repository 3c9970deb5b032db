import { Index, createEffect, createSignal, on, onCleanup } from "solid-js";
import { t } from "../../core/i18n";
import { MessageBody } from "../../core/render";
import { chatState } from "../../core/stores/chatState";
import { followToEnd, isNearBottom } from "./scrolling";
import { createStreamSplitter } from "./streamChunks";

/**
 * The provisional answer while it streams. A delta only marks the text dirty;
 * the blocks are rendered at most once per frame, and only the block still
 * growing is rendered again.
 */
export function StreamedAnswer() {
  const splitter = createStreamSplitter();
  const [blocks, setBlocks] = createSignal<readonly string[]>(splitter.split(chatState.streamedText()));
  let frame: number | null = null;

  const flush = () => {
    frame = null;
    const follow = isNearBottom();
    setBlocks(splitter.split(chatState.streamedText()));
    if (follow) followToEnd();
  };

  createEffect(
    on(
      chatState.streamedText,
      () => {
        if (frame !== null) return;
        if (typeof requestAnimationFrame === "function") frame = requestAnimationFrame(flush);
        else flush();
      },
      { defer: true },
    ),
  );
  onCleanup(() => {
    if (frame !== null) cancelAnimationFrame(frame);
  });

  return (
    <div class="line line-assistant line-streaming">
      <div class="line-role">{t("role.assistant")}</div>
      <div class="streamed-blocks">
        <Index each={blocks()}>{(block) => <MessageBody text={block()} role="assistant" />}</Index>
      </div>
    </div>
  );
}
