import { For, Show, createMemo } from "solid-js";
import { t } from "../../core/i18n";
import { ColumnsIcon } from "../../core/icons";
import { statusPill } from "../../core/live/statusPill";
import { chatState } from "../../core/stores/chatState";
import { threadTags } from "../logic/threadList";
import { ConversationActions, ThreadTitle, applyTagFilter, liveErrorText, liveStatus, viewedExternal } from "./env";
import { ModelSelect } from "./ModelSelect";
import { Button } from "../../core/kit/button";
import { Chip, ChipButton } from "../../core/kit/chip";

/** The shown conversation's record: the gateway's, else the local cache's. */
function activeRecord() {
  const id = chatState.activeId();
  return chatState.threads().find((thread) => thread.id === id) ?? chatState.localThreads().get(id)?.meta;
}

export function ChatHeader() {
  const tags = createMemo(() => (viewedExternal() ? [] : threadTags(activeRecord() ?? {})));
  const pill = () => statusPill(liveStatus(), liveErrorText(), t);
  return (
    <header class="chat-main-header">
      <div class="chat-header-title">
        <ThreadTitle />
        <Show when={chatState.intentMode() === "build"}>
          <Chip tone="warn" class="mode-tag">{t("mode.build")}</Chip>
        </Show>
        <For each={tags()}>
          {(tag) => (
            <ChipButton class="chat-tag" onClick={() => applyTagFilter(tag)}>
              #{tag}
            </ChipButton>
          )}
        </For>
      </div>
      <div class="chat-header-tools">
        <Show when={pill()}>
          {(shown) => (
            <span class={`status-pill status-${shown().status}`} title={shown().tooltip} role="status">
              {shown().text}
            </span>
          )}
        </Show>
        <ModelSelect class="chat-model-select" />
        <ConversationActions menuExtra={<ModelSelect withLabel class="chat-model-select-menu" />} />
        <Button
          class="chat-header-button columns-open"
          size="sm"
          title={t("columns.open")}
          aria-label={t("columns.open")}
          onClick={() => {
            location.hash = "columns";
          }}
        >
          <ColumnsIcon />
          <span>{t("columns.open")}</span>
        </Button>
      </div>
    </header>
  );
}
