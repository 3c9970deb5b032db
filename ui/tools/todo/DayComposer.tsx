// The "＋ Add task" line under each day of the Scheduled list. One is open at
// a time; its text stays until the gateway has accepted the to-do.
import { Show, createSignal, onMount } from "solid-js";
import type { NewTodoFields } from "../../core/api/todos";
import { isImeComposing } from "../../core/composerKeys";
import { localDate } from "../../core/dates/calendar";
import { t } from "../../core/i18n";
import { newTodoFields } from "./rules";
import type { Outcome } from "./state";
import { Button } from "../../core/kit/button";

export interface DayComposerProps {
  day: number;
  open: boolean;
  onOpen: () => void;
  onClose: () => void;
  onAdd: (fields: NewTodoFields) => Promise<Outcome>;
}

function OpenDayComposer(props: Omit<DayComposerProps, "open" | "onOpen">) {
  const [text, setText] = createSignal("");
  const [busy, setBusy] = createSignal(false);
  const [error, setError] = createSignal("");
  let input!: HTMLInputElement;

  onMount(() => requestAnimationFrame(() => input.focus()));

  async function add(): Promise<void> {
    const typed = text().trim();
    if (typed === "" || busy()) return;
    setBusy(true);
    setError("");
    const outcome = await props.onAdd(newTodoFields(typed, localDate(props.day), new Date()));
    setBusy(false);
    if (outcome.ok) props.onClose();
    else {
      setError(outcome.error);
      input.focus();
    }
  }

  return (
    <div class="todo-day-composer">
      <div class="todo-day-composer-line">
        <span class="todo-composer-plus" aria-hidden="true">
          ＋
        </span>
        <input
          ref={input}
          class="todo-day-composer-input"
          type="text"
          value={text()}
          placeholder={t("todo.placeholder")}
          aria-label={t("todo.placeholder")}
          autocomplete="off"
          spellcheck={false}
          onInput={(e) => setText(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (isImeComposing(e)) return;
            if (e.key === "Escape") {
              e.preventDefault();
              props.onClose();
            } else if (e.key === "Enter" && !e.shiftKey) {
              e.preventDefault();
              void add();
            }
          }}
        />
      </div>
      <div class="todo-composer-actions">
        <Button onClick={() => props.onClose()}>
          {t("todo.cancel")}
        </Button>
        <Button variant="primary" disabled={text().trim() === "" || busy()} onClick={() => void add()}>
          {t("todo.add_button")}
        </Button>
      </div>
      <Show when={error()}>
        <p class="todo-error" role="alert">
          {t("todo.not_saved")} {error()}
        </p>
      </Show>
    </div>
  );
}

export function DayComposer(props: DayComposerProps) {
  let box!: HTMLDivElement;
  // Closing hands the focus back to the "＋" button it was opened from.
  const close = () => {
    const hadFocus = box.contains(document.activeElement);
    props.onClose();
    if (hadFocus) requestAnimationFrame(() => box.querySelector<HTMLButtonElement>(".todo-date-add")?.focus());
  };
  return (
    <div class="todo-day-add-slot" ref={box}>
    <Show
      when={props.open}
      fallback={
        <Button class="todo-date-add" variant="ghost" size="sm" onClick={() => props.onOpen()}>
          <span aria-hidden="true">＋</span> {t("todo.add_button")}
        </Button>
      }
    >
      <OpenDayComposer day={props.day} onClose={close} onAdd={props.onAdd} />
    </Show>
    </div>
  );
}
