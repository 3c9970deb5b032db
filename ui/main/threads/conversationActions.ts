// Whole-conversation actions of the chat header: proposals, a memo, and saving
// into the agent's long-term memory.

import { createSignal } from "solid-js";
import { createMemoFromThread, createProposalDraftsFromThread, saveThreadToMemory } from "../../core/api";
import { promptDialog } from "../../core/dialogs";
import { t } from "../../core/i18n";
import { refreshTasks } from "../../core/stores/agentStore";
import { chatState, type ChatLine } from "../../core/stores/chatState";
import { conversationIdForAction } from "./externalThreads";
import {
  closeDrawer,
  liveStatus,
  memoMode,
  openAgentTask,
  openMemo,
  refreshTabData,
  scrollToBottom,
  setTabDirect,
  switchMemoMode,
} from "./windowOps";

export type ConversationAction = "proposal" | "memo" | "memory";

const [actionInProgress, setActionInProgress] = createSignal<ConversationAction | null>(null);
export { actionInProgress };

/** The gateway's error text when a conversation holds nothing worth remembering. */
export const NO_MEMORY_ITEMS_ERROR = "conversation has no memory items";

export function conversationActionsAvailable(): boolean {
  return (
    actionInProgress() === null &&
    !chatState.isRunning(chatState.activeId()) &&
    liveStatus() === "ok" &&
    chatState.lines().some((line) => line.text.trim() !== "")
  );
}

function appendLine(line: ChatLine): void {
  chatState.appendLine(line);
  scrollToBottom();
}

function appendAnswer(message: string): void {
  if (message.trim() !== "") appendLine({ role: "assistant", text: message });
}

/** Asks for an optional instruction; null when cancelled or when the action is no longer available. */
async function askInstruction(prompt: string, placeholder: string, confirm: string): Promise<string | null> {
  const instruction = await promptDialog(t(prompt), { placeholder: t(placeholder), confirmLabel: t(confirm) });
  if (instruction === null || !conversationActionsAvailable()) return null;
  return instruction;
}

export async function createProposalsFromConversation(): Promise<void> {
  if (!conversationActionsAvailable()) return;
  const instruction = await askInstruction(
    "chat.actions.proposal_prompt",
    "chat.actions.proposal_prompt_placeholder",
    "chat.actions.proposal_create",
  );
  if (instruction === null) return;
  setActionInProgress("proposal");
  try {
    const id = await conversationIdForAction();
    const result = await createProposalDraftsFromThread(id, instruction);
    if (result.task_ids.length === 0) {
      appendLine({ role: "error", text: t("chat.actions.empty") });
      return;
    }
    appendAnswer(result.message);
    await refreshTasks();
    setTabDirect("agent");
    closeDrawer();
    await openAgentTask(result.task_ids[0]);
  } catch {
    appendLine({ role: "error", text: t("chat.actions.failed") });
  } finally {
    setActionInProgress(null);
  }
}

export async function createMemoFromConversation(): Promise<void> {
  if (!conversationActionsAvailable()) return;
  const instruction = await askInstruction(
    "chat.actions.memo_prompt",
    "chat.actions.memo_prompt_placeholder",
    "chat.actions.memo_create",
  );
  if (instruction === null) return;
  setActionInProgress("memo");
  try {
    const id = await conversationIdForAction();
    const result = await createMemoFromThread(id, instruction);
    appendAnswer(result.message);
    setTabDirect("memo");
    closeDrawer();
    // Switching the mode reloads the memo list itself; otherwise reload it here.
    if (memoMode() !== "memo") await switchMemoMode("memo");
    else await refreshTabData();
    openMemo(result.filename);
  } catch {
    appendLine({ role: "error", text: t("chat.actions.failed") });
  } finally {
    setActionInProgress(null);
  }
}

export async function saveConversationToMemory(): Promise<void> {
  if (!conversationActionsAvailable()) return;
  setActionInProgress("memory");
  try {
    const id = await conversationIdForAction();
    const result = await saveThreadToMemory(id);
    appendAnswer(result.message);
  } catch (error) {
    const empty = error instanceof Error && error.message === NO_MEMORY_ITEMS_ERROR;
    appendLine({ role: "error", text: t(empty ? "chat.actions.memory_empty" : "chat.actions.memory_failed") });
  } finally {
    setActionInProgress(null);
  }
}
