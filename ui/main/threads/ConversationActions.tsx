import "./threads.css";
import { children, type JSX } from "solid-js";
import { t } from "../../core/i18n";
import { Menu } from "../../core/kit/menu";
import {
  actionInProgress,
  conversationActionsAvailable,
  createMemoFromConversation,
  createProposalsFromConversation,
  saveConversationToMemory,
  type ConversationAction,
} from "./conversationActions";
import { Button } from "../../core/kit/button";

const LABELS: Record<ConversationAction, { idle: string; busy: string; run: () => Promise<void> }> = {
  proposal: { idle: "chat.actions.proposal", busy: "chat.actions.creating", run: createProposalsFromConversation },
  memo: { idle: "chat.actions.memo", busy: "chat.actions.creating", run: createMemoFromConversation },
  memory: { idle: "chat.actions.memory", busy: "chat.actions.saving", run: saveConversationToMemory },
};

const label = (action: ConversationAction) => t(actionInProgress() === action ? LABELS[action].busy : LABELS[action].idle);

/**
 * The chat header's whole-conversation actions: proposal and memo buttons while
 * the header has room; a "⋯" menu with all three and `menuExtra` (the model
 * select) once it has not. Which ones show is decided by the header's width
 * (chat.css and threads.css), so the title keeps most of it.
 */
export function ConversationActions(props: { menuExtra?: JSX.Element }) {
  const extra = children(() => props.menuExtra);
  const disabled = () => !conversationActionsAvailable();
  const run = (action: ConversationAction) => {
    if (disabled()) return;
    void LABELS[action].run();
  };

  // The header's width decides (a container query in threads.css) whether the
  // buttons show; the menu repeats them only when they do not.
  // Read as the menu's list is drawn, which happens each time it opens.
  let wide: HTMLDivElement | undefined;
  const buttonsShown = () => !wide || getComputedStyle(wide).display !== "none";
  const menuActions = () =>
    buttonsShown() ? (["memory"] as const) : (["proposal", "memo", "memory"] as const);

  return (
    <div class="conversation-actions">
      <div class="conversation-actions-wide" ref={wide}>
        <Button class="chat-action-btn chat-action-proposal" size="sm" disabled={disabled()} onClick={() => run("proposal")}>
          {label("proposal")}
        </Button>
        <Button class="chat-action-btn chat-action-memo" size="sm" disabled={disabled()} onClick={() => run("memo")}>
          {label("memo")}
        </Button>
      </div>
      <div class="conversation-actions-narrow">
        <Menu
          label={t("chat.actions.menu")}
          triggerClass="chat-actions-more"
          variant="outline"
          size="sm"
          class="chat-actions-popover"
          items={menuActions().map((action) => ({
            label: label(action),
            class: `chat-action-${action}`,
            disabled: disabled(),
            onSelect: () => run(action),
          }))}
          extra={extra()}
        />
      </div>
    </div>
  );
}
