// The To-do tab: the three filters with their counts in the sidebar; in the
// main area the filter's title, the keep-in-mind note, the composer and the
// filter's list, with the floating date picker of the rows.
import "./todo.css";
import { For, Show, createEffect, createMemo, createRoot, createSignal, onCleanup, onMount } from "solid-js";
import type { Todo } from "../../core/api/types";
import { DatePicker } from "../../core/dates";
import { currentLanguage, t } from "../../core/i18n";
import { NoteIcon } from "../../core/icons";
import { listsUnknown } from "../../main/frame/facade";
import { Composer } from "./Composer";
import { DayComposer } from "./DayComposer";
import { FILE_INPUT_ID } from "./RowMenu";
import { TodoRow } from "./TodoRow";
import { dayHeader, doneItems, dueTime, noonIso, scheduledList, undatedItems, type TodoFilter } from "./rules";
import { todoState as s } from "./state";
import { Empty as EmptyState } from "../../core/kit/empty";
import { Popover } from "../../core/kit/popover";

const FILTERS: ReadonlyArray<[TodoFilter, string]> = [
  ["upcoming", "todo.filter_upcoming"],
  ["undated", "todo.filter_undated"],
  ["done", "todo.archive"],
];

/** The tab's list under the tab bar: the three filters. */
export function TodoSidebar() {
  return (
    <nav class="todo-filters" aria-label={t("todo.filters")}>
      <For each={FILTERS}>
        {([id, key]) => (
          <button
            type="button"
            class="todo-nav kit-plain kit-item"
            classList={{ active: s.filter() === id }}
            aria-current={s.filter() === id ? "page" : undefined}
            data-filter={id}
            onClick={() => s.setFilter(id)}
          >
            <span class="todo-nav-label">{t(key)}</span>
            <Show when={s.counts()[id] > 0}>
              <span class="todo-nav-count kit-count">{s.counts()[id]}</span>
            </Show>
          </button>
        )}
      </For>
    </nav>
  );
}

function FocusNote() {
  return (
    <label class="todo-focus-note kit-card">
      <NoteIcon class="todo-focus-note-icon" />
      <textarea
        class="todo-focus-note-input"
        rows={2}
        value={s.focusNote.text()}
        placeholder={t("todo.focus_note_placeholder")}
        aria-label={t("todo.focus_note_title")}
        spellcheck={false}
        onInput={(e) => s.focusNote.input(e.currentTarget.value)}
        onBlur={() => s.focusNote.flush()}
      />
    </label>
  );
}

const byId = createRoot(() => createMemo(() => new Map(s.items().map((todo) => [todo.id, todo]))));

/** Rows are kept by id, so a reload redraws only the to-dos that changed. */
function Rows(props: { items: readonly Todo[] }) {
  const ids = createMemo(() => props.items.map((todo) => todo.id));
  return (
    <ul class="todo-rows">
      <For each={ids()}>{(id) => <Show when={byId().get(id)}>{(todo) => <TodoRow todo={todo()} />}</Show>}</For>
    </ul>
  );
}

/** Runs `fn` once the next frame has been drawn; returns a function that cancels it. */
function afterNextFrame(fn: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  if (typeof requestAnimationFrame !== "function") {
    timer = setTimeout(fn, 0);
    return () => clearTimeout(timer);
  }
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(fn, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}
const FIRST_ROWS = 30;
const MORE_ROWS = 50;

/**
 * How many rows a list draws: the first screenfuls at once, the rest in
 * steps between frames, so a long list never holds the page up for long. A
 * list of another filter grows only once it has been shown.
 */
function rowBudget(total: () => number, shown: () => boolean) {
  const [limit, setLimit] = createSignal(0);
  // An emptied list starts over with a small first step.
  createEffect(() => {
    if (total() === 0) setLimit(0);
  });
  createEffect(() => {
    if (!shown() || limit() >= total()) return;
    if (limit() === 0) {
      setLimit(FIRST_ROWS);
      return;
    }
    // The next step waits until the rows so far have been drawn.
    onCleanup(afterNextFrame(() => setLimit((n) => n + MORE_ROWS)));
  });
  return limit;
}

function BudgetedRows(props: { items: readonly Todo[]; shown: boolean }) {
  const limit = rowBudget(
    () => props.items.length,
    () => props.shown,
  );
  return <Rows items={props.items.slice(0, limit())} />;
}

function Empty(props: { textKey: string }) {
  return <EmptyState class="todo-empty">{t(listsUnknown() ? "offline.lists_unknown" : props.textKey)}</EmptyState>;
}

function ScheduledList(props: { shown: boolean }) {
  const list = createMemo(() => scheduledList(s.items(), new Date(s.now())));
  const total = () => list().overdue.length + list().days.reduce((n, d) => n + d.items.length, 0);
  const limit = rowBudget(total, () => props.shown);
  /** Each day's rows within the budget; days past it are not drawn yet. */
  const days = createMemo(() => {
    let offset = list().overdue.length;
    const shown = [];
    for (const group of list().days) {
      if (offset >= limit()) break;
      shown.push({ day: group.day, items: group.items.slice(0, limit() - offset) });
      offset += group.items.length;
    }
    return shown;
  });
  return (
    <Show when={list().overdue.length > 0 || list().days.length > 0} fallback={<Empty textKey="todo.active_empty" />}>
      <Show when={list().overdue.length > 0}>
        <section class="todo-section" aria-label={t("todo.overdue")}>
          <h3 class="todo-section-header overdue">{t("todo.overdue")}</h3>
          <Rows items={list().overdue.slice(0, limit())} />
        </section>
      </Show>
      <For each={days().map((d) => d.day)}>
        {(day) => {
          const group = () => days().find((d) => d.day === day) ?? { day, items: [] };
          return (
          <section class="todo-section" aria-label={dayHeader(day, currentLanguage)}>
            <h3 class="todo-section-header">{dayHeader(day, currentLanguage)}</h3>
            <Rows items={group().items} />
            <DayComposer
              day={day}
              open={s.dayComposer() === day}
              onOpen={() => s.setDayComposer(day)}
              onClose={() => s.setDayComposer(null)}
              onAdd={s.add}
            />
          </section>
          );
        }}
      </For>
    </Show>
  );
}

function FloatingPicker() {
  const target = () => {
    const open = s.picker();
    return open ? { ...open, todo: s.items().find((todo) => todo.id === open.id) } : null;
  };
  return (
    <Show when={target()?.todo && target()}>
      {(open) => {
        const todo = open().todo!;
        const due = dueTime(todo);
        const close = () => {
          const opener = open().opener;
          s.setPicker(null);
          if (opener.isConnected) opener.focus();
        };
        return (
          <Popover open anchor={open().opener} onOpenChange={(now) => !now && close()} label={t("date.picker")} class="datepicker-popover">
            <DatePicker
              withRecur
              value={due === null ? null : new Date(due)}
              recur={todo.recur ?? ""}
              onSelect={(date) => void s.edit(todo.id, { due: date ? noonIso(date) : "" })}
              onRecur={(rule) => void s.edit(todo.id, { recur: rule })}
              onClose={close}
            />
          </Popover>
        );
      }}
    </Show>
  );
}

function FileInput() {
  return (
    <input
      id={FILE_INPUT_ID}
      type="file"
      multiple
      hidden
      onChange={(e) => {
        const input = e.currentTarget;
        const files = [...(input.files ?? [])];
        input.value = "";
        const id = s.attachTarget();
        s.setAttachTarget(null);
        if (id !== null && files.length > 0) void s.attach(id, files);
      }}
    />
  );
}

/** The main area of the To-do tab. */
export function TodoPane() {
  const undated = createMemo(() => undatedItems(s.items()));
  const done = createMemo(() => doneItems(s.items()));
  // The day groups move on at midnight while the tab stays open.
  onMount(() => {
    const clock = setInterval(() => s.setNow(Date.now()), 60_000);
    onCleanup(() => clearInterval(clock));
  });
  const title = () => t(FILTERS.find(([id]) => id === s.filter())![1]);
  return (
    <div class="todo-pane">
      <header class="todo-header">
        <h2 class="todo-title">{title()}</h2>
      </header>
      <div class="todo-scroll">
        <div class="todo-column">
          <FocusNote />
          <Show when={s.filter() !== "done"}>
            <Composer filter={s.filter()} onAdd={s.add} />
          </Show>
          {/* All three lists stay drawn (the hidden ones keep their layout); switching only shows another one. */}
          <div class="todo-list" classList={{ "todo-list-off": s.filter() !== "upcoming" }} inert={s.filter() !== "upcoming" || undefined}>
            <ScheduledList shown={s.filter() === "upcoming"} />
          </div>
          <div class="todo-list" classList={{ "todo-list-off": s.filter() !== "undated" }} inert={s.filter() !== "undated" || undefined}>
            <Show when={undated().length > 0} fallback={<Empty textKey="todo.active_empty" />}>
              <BudgetedRows items={undated()} shown={s.filter() === "undated"} />
            </Show>
          </div>
          <div class="todo-list" classList={{ "todo-list-off": s.filter() !== "done" }} inert={s.filter() !== "done" || undefined}>
            <Show when={done().length > 0} fallback={<Empty textKey="todo.archive_empty" />}>
              <BudgetedRows items={done()} shown={s.filter() === "done"} />
            </Show>
          </div>
        </div>
      </div>
      <FileInput />
      <FloatingPicker />
    </div>
  );
}
