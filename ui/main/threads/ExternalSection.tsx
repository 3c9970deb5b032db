import { For, Show } from "solid-js";
import type { ExternalThread } from "../../core/api";
import { currentLanguage, t } from "../../core/i18n";
import { listTimeIn } from "../logic/listTime";
import { externalChannelLabel } from "../logic/threadList";
import {
  externalExpanded,
  externalThreads,
  externalView,
  sameExternal,
  setExternalExpanded,
  viewExternalThread,
} from "./externalThreads";
import { threadNow } from "./threadClock";
import { closePreview } from "./windowOps";

/** "Discord" or "Telegram", coloured by channel. */
export function ChannelBadge(props: { channel: string }) {
  return <span class={`channel-badge channel-${props.channel}`}>{externalChannelLabel(props.channel)}</span>;
}

function ExternalRow(props: { thread: ExternalThread }) {
  const open = () => {
    closePreview();
    void viewExternalThread(props.thread);
  };
  return (
    <button
      type="button"
      class="thread-item external-thread kit-plain kit-item"
      classList={{ active: sameExternal(externalView(), props.thread) }}
      onClick={open}
    >
      <span class="external-thread-head">
        <ChannelBadge channel={props.thread.channel} />
        <span class="thread-title">{props.thread.title || props.thread.id}</span>
      </span>
      <Show when={props.thread.preview}>
        <span class="external-thread-preview">{props.thread.preview}</span>
      </Show>
      <span class="thread-time">{listTimeIn(currentLanguage, props.thread.updated_at, threadNow())}</span>
    </button>
  );
}

/** The collapsible list of threads from outside chat channels. */
export function ExternalSection() {
  return (
    <Show when={externalThreads().length > 0}>
      <section class="external-thread-section">
        <button
          type="button"
          class="external-thread-heading"
          aria-expanded={externalExpanded()}
          onClick={() => setExternalExpanded(!externalExpanded())}
        >
          <span class="external-thread-chevron" classList={{ open: externalExpanded() }} aria-hidden="true">
            ▸
          </span>
          <span class="external-thread-label">{t("thread.external_section")}</span>
          <span class="external-thread-count kit-count">{externalThreads().length}</span>
        </button>
        <Show when={externalExpanded()}>
          <div class="external-thread-list">
            <For each={externalThreads()}>{(thread) => <ExternalRow thread={thread} />}</For>
          </div>
        </Show>
      </section>
    </Show>
  );
}
