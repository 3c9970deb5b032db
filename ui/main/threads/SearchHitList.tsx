import { For, Show } from "solid-js";
import type { SearchHit } from "../../core/api";
import { currentLanguage, t } from "../../core/i18n";
import { chatState } from "../../core/stores/chatState";
import { listTimeIn } from "../logic/listTime";
import { markdownToPlainText } from "../logic/plainText";
import { hitRoleKey } from "../logic/searchHit";
import { collapseWhitespace } from "../logic/threadList";
import { HighlightedText } from "./HighlightedText";
import { searchHits, searchText } from "./searchState";
import { threadNow } from "./threadClock";
import { closePreview, openThread } from "./windowOps";
import { Empty } from "../../core/kit/empty";

/** One hit: title, summary, the matching text as plain text, who wrote it and when. */
function HitRow(props: { hit: SearchHit }) {
  const summary = () => collapseWhitespace(props.hit.summary ?? "");
  const snippet = () => markdownToPlainText(props.hit.snippet ?? "");
  const open = () => {
    closePreview();
    void openThread(props.hit.conversation_id, searchText());
  };
  return (
    <button
      type="button"
      class="search-hit kit-plain kit-item"
      classList={{ active: props.hit.conversation_id === chatState.activeId() }}
      onClick={open}
    >
      <span class="hit-title kit-ellipsis">
        <HighlightedText text={props.hit.title || props.hit.conversation_id} query={searchText()} />
      </span>
      <Show when={summary() !== ""}>
        <span class="hit-summary">
          <HighlightedText text={summary()} query={searchText()} />
        </span>
      </Show>
      <span class="hit-snippet">
        <HighlightedText text={snippet()} query={searchText()} />
      </span>
      <span class="hit-meta">
        <span class={`hit-role hit-role-${props.hit.role}`}>{t(hitRoleKey(props.hit.role))}</span>
        <span class="hit-time">{listTimeIn(currentLanguage, props.hit.updated_at, threadNow())}</span>
      </span>
    </button>
  );
}

/** The hits of the history search, or "No matches". */
export function SearchHitList() {
  return (
    <Show when={searchHits().length > 0} fallback={<Empty class="thread-list-empty">{t("search.empty")}</Empty>}>
      <div class="search-hits" role="list">
        <For each={searchHits()}>
          {(hit) => (
            <div role="listitem">
              <HitRow hit={hit} />
            </div>
          )}
        </For>
      </div>
    </Show>
  );
}
