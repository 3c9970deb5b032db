// A message typed in the quick palette arrives here and is sent from the Chats tab.
import { batch } from "solid-js";
import { chatState } from "../../core/stores/chatState";
import { sendChatText } from "./chatActions";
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
      setAttachments([]);
      clearSearch();
    }
    setTabDirect("chat");
    clearDetail();
  });
  await sendChatText(handover.text);
}
