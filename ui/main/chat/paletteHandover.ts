// A message typed in the quick palette arrives here and is sent from the Chats tab.
import { batch } from "solid-js";
import { chatState } from "../../core/stores/chatState";
import { focusComposer, sendChatText } from "./chatActions";
import { setAttachments } from "./viewState";
import { paletteHandover } from "../logic/deepLinks";
import { clearSearch, leaveExternalView } from "../threads/threadActions";
import { clearDetail, setTabDirect } from "../frame/facade";

/** Handles one "palette://submit" payload; a blank text changes nothing. */
export async function handlePaletteSubmit(payload: unknown): Promise<void> {
  const handover = paletteHandover(payload);
  if (!handover) return;
  const id = handover.conversationId;
  batch(() => {
    if (id !== undefined) {
      leaveExternalView();
      chatState.setActiveId(id);
      chatState.setLines([]);
      // The turn shown before belongs to the conversation that was left.
      chatState.clearStreamed();
      chatState.setProgressLine("");
      setAttachments([]);
      clearSearch();
    }
    setTabDirect("chat");
    clearDetail();
  });
  // Sent as if typed, but the composer keeps its own draft; a text that cannot
  // go out now is kept in the composer rather than lost.
  await sendChatText(handover.text, { source: "palette" });
  // The window comes forward with the answer: typing goes on in the composer.
  focusComposer();
}
