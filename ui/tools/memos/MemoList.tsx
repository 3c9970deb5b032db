// The memo list in the Memos tab's sidebar: new memo, search, tag filter, the
// memos shown and the related ones found by meaning.
import { createSelector, createSignal, For, onCleanup, onMount, Show } from "solid-js";
import type { Memo } from "../../core/api/types";
import { formatRelativeTime, t } from "../../core/i18n";
import { CloseIcon, PinIcon, PlusIcon, SearchIcon } from "../../core/icons";
import { closeDrawer, detail, listsUnknown, newMemo, openMemo } from "../../main/frame/facade";
import { listTitle } from "./filter";
import { newMemoInWriting, related, restoreNewMemoDraft, search, setSearch, setTagFilter, shown, tag, togglePin } from "./state";
import { Button, IconButton } from "../../core/kit/button";
import { TextInput } from "../../core/kit/field";
import { Empty } from "../../core/kit/empty";

/** Entries put on the page at first and added each time the end of the list comes into view. */
export const LIST_PAGE = 40;
const CLOCK_MS = 60_000;

function openedName(): string | null {
  const d = detail();
  return d.kind === "memo" && !d.isNew ? d.filename : null;
}

function MemoEntry(props: { memo: Memo; active: boolean; now: number }) {
  const pinLabel = () => t(props.memo.pinned ? "memo.unpin" : "memo.pin");
  return (
    <li class="memo-item kit-item" classList={{ active: props.active, "memo-pinned": props.memo.pinned }} data-file={props.memo.filename}>
      <button
        type="button"
        class="memo-open kit-plain"
        aria-current={props.active ? "true" : undefined}
        onClick={() => {
          openMemo(props.memo.filename);
          closeDrawer();
        }}
      >
        <span class="memo-item-top">
          <span class="memo-item-title kit-ellipsis">{listTitle(props.memo)}</span>
          <span class="memo-item-time">{formatRelativeTime(props.memo.mtime, props.now)}</span>
        </span>
        <Show when={props.memo.preview.trim() !== ""}>
          <span class="memo-item-preview">{props.memo.preview}</span>
        </Show>
      </button>
      <IconButton
        label={pinLabel()}
        tip
        class="memo-pin"
        size="sm"
        classList={{ pinned: props.memo.pinned }}
        aria-pressed={props.memo.pinned}
        onClick={() => void togglePin(props.memo)}
      >
        <PinIcon filled={props.memo.pinned} />
      </IconButton>
    </li>
  );
}

function SearchBox() {
  let input: HTMLInputElement | undefined;
  return (
    <div class="memo-search">
      <SearchIcon class="memo-search-icon" />
      <TextInput
        ref={input}
        type="search"
        class="memo-search-input"
        placeholder={t("memo.search")}
        aria-label={t("memo.search")}
        spellcheck={false}
        value={search()}
        onInput={(event) => setSearch(event.currentTarget.value)}
        onKeyDown={(event) => {
          if (event.key === "Escape" && search() !== "") {
            event.preventDefault();
            setSearch("");
          }
        }}
      />
      <Show when={search() !== ""}>
        <IconButton
          label={t("search.clear")}
          tip
          class="memo-search-clear"
          size="sm"
          onClick={() => {
            setSearch("");
            input?.focus();
          }}
        >
          <CloseIcon />
        </IconButton>
      </Show>
    </div>
  );
}

export function MemoList() {
  const [now, setNow] = createSignal(Date.now());
  const [limit, setLimit] = createSignal(LIST_PAGE);
  const isActive = createSelector(openedName);
  let sentinel: HTMLLIElement | undefined;

  onMount(() => {
    const clock = setInterval(() => setNow(Date.now()), CLOCK_MS);
    onCleanup(() => clearInterval(clock));
    // Text typed into a new memo before the window closed comes back with its editor.
    if (detail().kind === "none") restoreNewMemoDraft();
    if (typeof IntersectionObserver === "undefined" || !sentinel) return;
    const observer = new IntersectionObserver((seen) => {
      if (seen.some((entry) => entry.isIntersecting)) setLimit((n) => n + LIST_PAGE);
    });
    observer.observe(sentinel);
    onCleanup(() => observer.disconnect());
  });

  const page = () => {
    const all = shown();
    return all.length > limit() ? all.slice(0, limit()) : all;
  };

  return (
    <div class="memo-sidebar">
      <Button class="memo-new-btn" variant="soft" onClick={() => newMemo()}>
        <PlusIcon /> {t("memo.new")}
      </Button>
      <SearchBox />
      <Show when={tag()}>
        {(current) => (
          <div class="memo-tag-bar">
            <span class="memo-tag-bar-name">#{current()}</span>
            <button type="button" class="memo-tag-clear" onClick={() => setTagFilter(null)}>
              {t("memo.tag_clear")}
            </button>
          </div>
        )}
      </Show>
      <div class="memo-list-scroll">
        <ul class="memo-list kit-list" aria-label={t("memos.list")}>
          <Show when={newMemoInWriting() !== null}>
            <li class="memo-item kit-item active memo-writing">
              <button type="button" class="memo-open kit-plain" aria-current="true" onClick={() => closeDrawer()}>
                <span class="memo-item-top">
                  <span class="memo-item-title kit-ellipsis">{newMemoInWriting() || t("memo.new")}</span>
                  <span class="memo-item-time">{t("memo.unsaved")}</span>
                </span>
              </button>
            </li>
          </Show>
          <For each={page()}>{(memo) => <MemoEntry memo={memo} active={isActive(memo.filename)} now={now()} />}</For>
          <li ref={sentinel} class="memo-list-end" aria-hidden="true" hidden={shown().length <= limit()} />
        </ul>
        <Show when={related().length > 0}>
          <h3 class="memo-related-heading">{t("memo.related")}</h3>
          <ul class="memo-list kit-list memo-related" aria-label={t("memo.related")}>
            <For each={related()}>{(memo) => <MemoEntry memo={memo} active={isActive(memo.filename)} now={now()} />}</For>
          </ul>
        </Show>
        <Show when={shown().length === 0 && related().length === 0 && newMemoInWriting() === null}>
          <Empty class="memo-empty">{t(search().trim() !== "" || tag() ? "memo.no_match" : listsUnknown() ? "offline.lists_unknown" : "memo.empty")}</Empty>
        </Show>
      </div>
    </div>
  );
}
