import "./threads.css";
import { For, Show, createMemo, onCleanup, onMount } from "solid-js";
import { currentLanguage, t } from "../../core/i18n";
import { CloseIcon, PlusIcon, SearchIcon } from "../../core/icons";
import { chatState } from "../../core/stores/chatState";
import { groupThreadsByDate } from "../logic/threadGroups";
import { filterByTag, shownThreadList } from "../logic/threadList";
import { ExternalSection } from "./ExternalSection";
import { SearchHitList } from "./SearchHitList";
import {
  clearSearchText,
  clearTagFilter,
  focusSearch,
  registerSearchInput,
  searchText,
  tagFilter,
  typeSearchText,
} from "./searchState";
import { startThreadClock, threadNow } from "./threadClock";
import { LastKnownMark, listsUnknown } from "../frame/facade";
import { ThreadRow } from "./ThreadRow";
import { startNewThread } from "./windowOps";
import { Button } from "../../core/kit/button";
import { Empty } from "../../core/kit/empty";
import { ChipButton } from "../../core/kit/chip";

function SearchField() {
  let input!: HTMLInputElement;
  onMount(() => onCleanup(registerSearchInput(input)));
  return (
    <div class="thread-search">
      <SearchIcon class="thread-search-icon" />
      <input
        ref={input}
        class="thread-search-input"
        type="text"
        value={searchText()}
        placeholder={t("thread.search_placeholder")}
        aria-label={t("thread.search_placeholder")}
        spellcheck={false}
        autocomplete="off"
        onInput={(e) => typeSearchText(e.currentTarget.value)}
        onKeyDown={(e) => {
          // Escape empties the search (then the tag filter); it belongs to an input method while one composes.
          if (e.key !== "Escape" || e.isComposing || e.keyCode === 229) return;
          if (searchText() !== "") clearSearchText();
          else if (tagFilter() !== null) clearTagFilter();
          else return;
          e.preventDefault();
          e.stopPropagation();
        }}
      />
      <Show when={searchText() !== ""}>
        <button
          type="button"
          class="search-clear"
          title={t("search.clear")}
          aria-label={t("search.clear")}
          onClick={() => {
            clearSearchText();
            focusSearch();
          }}
        >
          ×
        </button>
      </Show>
    </div>
  );
}

/** The tag filter in force; pressing the chip (anywhere on it) clears the filter. */
function TagFilterChip(props: { tag: string }) {
  return (
    <div class="tag-filter">
      <ChipButton
        class="tag-filter-chip" tone="accent"
        title={t("thread.tag_filter_clear")}
        onClick={() => {
          clearTagFilter();
          focusSearch();
        }}
      >
        <span class="tag-filter-text">#{props.tag}</span>
        <CloseIcon class="tag-filter-clear" />
        <span class="tag-filter-hint">{t("thread.tag_filter_clear")}</span>
      </ChipButton>
    </div>
  );
}

function ThreadGroups() {
  const shown = createMemo(() =>
    filterByTag(shownThreadList(chatState.threads(), chatState.localThreads()), tagFilter()),
  );
  const groups = createMemo(() => groupThreadsByDate(shown(), new Date(threadNow()), currentLanguage));
  return (
    <>
      <p class="thread-list-last-known">
        <LastKnownMark />
      </p>
      <Show when={shown().length > 0} fallback={<Empty class="thread-list-empty">{t(listsUnknown() ? "offline.lists_unknown" : "thread.empty")}</Empty>}>
        <For each={groups()}>
          {(group) => (
            <section class="thread-group" data-group={group.key}>
              <h3 class="thread-group-label kit-group-label">{group.label}</h3>
              <For each={group.threads}>{(thread) => <ThreadRow thread={thread} />}</For>
            </section>
          )}
        </For>
      </Show>
      <ExternalSection />
    </>
  );
}

/** The Chats tab's sidebar list: new thread, history search, tag filter, threads by date, outside threads. */
export function ThreadSidebar() {
  onMount(() => onCleanup(startThreadClock()));
  return (
    <div class="thread-sidebar">
      <Button class="new-thread-btn" variant="soft" onClick={() => startNewThread()}>
        <PlusIcon />
        <span>{t("thread.new")}</span>
      </Button>
      <SearchField />
      <Show when={tagFilter()}>{(tag) => <TagFilterChip tag={tag()} />}</Show>
      <div class="thread-list">
        <Show when={searchText().trim() !== ""} fallback={<ThreadGroups />}>
          <SearchHitList />
        </Show>
      </div>
    </div>
  );
}
