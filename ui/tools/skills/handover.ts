// Hands a comment on a skill to the chat: the chat tab opens a new
// conversation and sends the text as its first message, the way a text from
// the quick palette arrives.
import { newConversationId } from "../../core/gateway";
import { callHook } from "../../main/frame/registry";

export function sendToNewConversation(text: string): Promise<unknown> {
  return callHook("handlePaletteSubmit", { text, conversation_id: newConversationId() });
}
