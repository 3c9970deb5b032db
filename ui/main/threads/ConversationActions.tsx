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

const LABELS: Record<ConversationAction, { idle: string; busy: string; run: () => Promise<void> }> = {
  proposal: { idle: "chat.actions.proposal", busy: "chat.actions.creating", run: createProposalsFromConversation },
  memo: { idle: "chat.actions.memo", busy: "chat.actions.creating", run: createMemoFromConversation },
  memory: { idle: "chat.actions.memory", busy: "chat.actions.saving", run: saveConversationToMemory },
};

const label = (action: ConversationAction) => t(actionInProgress() === action ? LABELS[action].busy : LABELS[action].idle);

/**
 * The chat header's whole-conversation actions: proposal and memo buttons in the
 * wide layout; in the narrow layout a "⋯" menu with all three and `menuExtra`
 * (the model select) below them.
 */
export function ConversationActions(props: { menuExtra?: JSX.Element }) {
  const [menuOpen, setMenuOpen] = createSignal(false);
  const extra = children(() => props.menuExtra);
  const disabled = () => !conversationActionsAvailable();
  const run = (action: ConversationAction) => {
    setMenuOpen(false);
    void LABELS[action].run();
  };

  const entry = (action: ConversationAction) => (
    <button
      type="button"
      role="menuitem"
      class={`item-menu-entry chat-action-${action}`}
      disabled={disabled()}
      onClick={() => run(action)}
    >
      {label(action)}
    </button>
  );

  return (
    <div class="conversation-actions">
      <div class="conversation-actions-wide">
        <button type="button" class="chat-action-btn chat-action-proposal" disabled={disabled()} onClick={() => run("proposal")}>
          {label("proposal")}
        </button>
        <button type="button" class="chat-action-btn chat-action-memo" disabled={disabled()} onClick={() => run("memo")}>
          {label("memo")}
        </button>
      </div>
      <div
        class="conversation-actions-narrow"
        onKeyDown={(e) => {
          if (e.key === "Escape" && menuOpen()) setMenuOpen(false);
        }}
      >
        <button
          type="button"
          class="chat-actions-more"
          classList={{ open: menuOpen() }}
          title={t("chat.actions.menu")}
          aria-label={t("chat.actions.menu")}
          aria-haspopup="menu"
          aria-expanded={menuOpen()}
          onClick={() => setMenuOpen(!menuOpen())}
        >
          <MoreIcon />
        </button>
        <Show when={menuOpen()}>
          <div class="item-menu-backdrop" onClick={() => setMenuOpen(false)} />
          <div class="item-menu chat-actions-popover" role="menu">
            {entry("proposal")}
            {entry("memo")}
            {entry("memory")}
            <Show when={extra()}>
              <div class="chat-actions-extra">{extra()}</div>
            </Show>
          </div>
        </Show>
      </div>
    </div>
  );
}
