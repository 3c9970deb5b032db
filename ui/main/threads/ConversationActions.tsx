import "./threads.css";
import { Show, children, createSignal, type JSX } from "solid-js";
import { t } from "../../core/i18n";
import { MoreIcon } from "../../core/icons";
import {
  actionInProgress,
  conversationActionsAvailable,
  createMemoFromConversation,
  createProposalsFromConversation,
  saveConversationToMemory,
  type ConversationAction,
} from "./conversationActions";
import { createPopupMenu } from "./popupMenu";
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
  const [menuOpen, setMenuOpen] = createSignal(false);
  const menu = createPopupMenu(menuOpen, setMenuOpen);
  const extra = children(() => props.menuExtra);
  const disabled = () => !conversationActionsAvailable();
  const run = (action: ConversationAction) => {
    if (disabled()) return;
    // The button keeps the focus, so a prompt the action opens gives it back there.
    menu.close(true);
    void LABELS[action].run();
  };

  // Menu entries stay focusable while unavailable, so the arrows still reach them.
  const entry = (action: ConversationAction) => (
    <button
      type="button"
      role="menuitem"
      class={`item-menu-entry chat-action-${action}`}
      aria-disabled={disabled()}
      onClick={() => run(action)}
    >
      {label(action)}
    </button>
  );

  return (
    <div class="conversation-actions">
      <div class="conversation-actions-wide">
        <Button class="chat-action-btn chat-action-proposal" size="sm" disabled={disabled()} onClick={() => run("proposal")}>
          {label("proposal")}
        </Button>
        <Button class="chat-action-btn chat-action-memo" size="sm" disabled={disabled()} onClick={() => run("memo")}>
          {label("memo")}
        </Button>
      </div>
      <div class="conversation-actions-narrow" ref={menu.wrapper} onKeyDown={menu.onKeyDown} onFocusOut={menu.onFocusOut}>
        <button
          ref={menu.trigger}
          type="button"
          class="chat-actions-more"
          classList={{ open: menuOpen() }}
          title={t("chat.actions.menu")}
          aria-label={t("chat.actions.menu")}
          aria-haspopup="menu"
          aria-expanded={menuOpen()}
          onClick={() => menu.toggle()}
        >
          <MoreIcon />
        </button>
        <Show when={menuOpen()}>
          <div class="item-menu-backdrop" onClick={() => menu.close()} />
          <div class="item-menu chat-actions-popover">
            <div class="chat-actions-items" role="menu" aria-label={t("chat.actions.menu")}>
              {entry("proposal")}
              {entry("memo")}
              {entry("memory")}
            </div>
            <Show when={extra()}>
              <div class="chat-actions-extra">{extra()}</div>
            </Show>
          </div>
        </Show>
      </div>
    </div>
  );
}
