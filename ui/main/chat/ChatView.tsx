import "./chat.css";
import { Show, createEffect, on, onCleanup, onMount } from "solid-js";
import { chatState } from "../../core/stores/chatState";
import { ChatHeader } from "./ChatHeader";
import { Composer } from "./Composer";
import { chatDropHandlers, dragging } from "./dropFiles";
import { EmptyState } from "./EmptyState";
import { ExternalViewBanner, viewedExternal } from "./env";
import { setLazyRoot } from "./lazyBodies";
import { MessageLines, TurnIndicators } from "./MessageList";
import { registerScroller, rememberScroll, restoreScroll } from "./scrolling";
import { loadingLines } from "./viewState";

export { chatDropHandlers };

/** The Chats tab's main area: header, the conversation and the composer. */
export function ChatView() {
  let scroller: HTMLDivElement | undefined;

  onMount(() => {
    registerScroller(scroller ?? null);
    setLazyRoot(scroller ?? null);
  });
  onCleanup(() => {
    registerScroller(null);
    setLazyRoot(null);
  });

  // Back to where the reader was whenever another conversation is shown.
  createEffect(on([chatState.activeId, viewedExternal], () => restoreScroll()));

  const empty = () => chatState.lines().length === 0 && !loadingLines();

  return (
    <section class="chat-view" classList={{ "is-dragging": dragging() }} {...chatDropHandlers}>
      <ChatHeader />
      <ExternalViewBanner />
      <div class="chat-messages" ref={scroller} onScroll={rememberScroll}>
        <div class="chat-lines">
          <Show when={empty()}>
            <EmptyState />
          </Show>
          <MessageLines />
          <TurnIndicators />
        </div>
      </div>
      <Composer />
    </section>
  );
}
