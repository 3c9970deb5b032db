// The one-line composer above the list. A repeat phrase typed in the line is
// marked in place (a backdrop behind the transparent-background input repeats
// the text) and shown as a pill with its next date; otherwise a date pill opens
// the picker. The text stays until the gateway has accepted the to-do.
import { Show, createMemo, createSignal, onCleanup, onMount } from "solid-js";
import type { NewTodoFields } from "../../core/api/todos";
import { isImeComposing } from "../../core/composerKeys";
import { DatePicker, describeRecurrence, nextOccurrence } from "../../core/dates";
import { currentLanguage, t } from "../../core/i18n";
import { CalendarIcon } from "../../core/icons";
import { RepeatIcon } from "./icons";
import { effectiveDate, isBeforeToday, newTodoFields, pillLabel, readComposerLine, type TodoFilter } from "./rules";
import type { Outcome } from "./state";
import { Button } from "../../core/kit/button";
import { Chip, chipClass } from "../../core/kit/chip";
import { Popover } from "../../core/kit/popover";

export function datePillText(date: Date | null, now: Date): string {
  if (!date) return t("todo.due_pill_empty");
  const label = pillLabel(date, now, currentLanguage);
  return "word" in label ? t(label.word === "today" ? "todo.today" : "todo.tomorrow") : label.text;
}

/** Keeps a press on a control from taking the focus away from the input. */
const keepFocus = (e: MouseEvent) => e.preventDefault();

export interface ComposerProps {
  filter: TodoFilter;
  onAdd: (fields: NewTodoFields) => Promise<Outcome>;
}

export function Composer(props: ComposerProps) {
  const [text, setText] = createSignal("");
  const [focused, setFocused] = createSignal(false);
  /** undefined: not chosen; null: chosen "no date". */
  const [chosen, setChosen] = createSignal<Date | null | undefined>(undefined);
  const [pickerOpen, setPickerOpen] = createSignal(false);
  const [busy, setBusy] = createSignal(false);
  const [error, setError] = createSignal("");
  let input!: HTMLInputElement;
  let backdrop!: HTMLDivElement;
  let root!: HTMLDivElement;
  let pill: HTMLSpanElement | undefined;

  // On a touch screen the focus leaves only after the finger has lifted, and
  // the press's click comes after that. Folding the bar at that moment moves
  // the list under the finger and the click lands elsewhere (or nowhere): the
  // bar folds once the press is over and its click has landed.
  let pressing = false;
  let liftedAt = Number.NEGATIVE_INFINITY;
  const down = () => (pressing = true);
  const up = () => {
    pressing = false;
    liftedAt = performance.now();
  };
  onMount(() => {
    window.addEventListener("pointerdown", down, true);
    window.addEventListener("pointerup", up, true);
    window.addEventListener("pointercancel", up, true);
    onCleanup(() => {
      window.removeEventListener("pointerdown", down, true);
      window.removeEventListener("pointerup", up, true);
      window.removeEventListener("pointercancel", up, true);
    });
  });

  /** How long after a lift the press's click may still come. */
  const CLICK_WAIT_MS = 600;
  const foldAfterPress = () => {
    let folded = false;
    const fold = () => {
      if (folded) return;
      folded = true;
      window.removeEventListener("click", fold, true);
      setTimeout(() => setFocused(root.isConnected && root.contains(document.activeElement)));
    };
    window.addEventListener("click", fold, true);
    const wait = () => setTimeout(fold, CLICK_WAIT_MS);
    if (pressing) window.addEventListener("pointerup", wait, { once: true });
    else wait();
  };

  const now = () => new Date();
  const reading = createMemo(() => readComposerLine(text(), now()));
  const date = () => effectiveDate(chosen(), props.filter, now());
  const active = () => focused() || text().trim() !== "" || pickerOpen() || chosen() !== undefined;

  const syncScroll = () => {
    if (backdrop) backdrop.scrollLeft = input.scrollLeft;
  };

  const reset = () => {
    setText("");
    setFocused(false);
    setChosen(undefined);
    setPickerOpen(false);
    setError("");
    input.blur();
  };

  async function add(): Promise<void> {
    const typed = text().trim();
    if (typed === "" || busy()) return;
    setBusy(true);
    setError("");
    const outcome = await props.onAdd(newTodoFields(typed, date(), now()));
    setBusy(false);
    if (!outcome.ok) {
      setError(outcome.error);
      input.focus();
      return;
    }
    // Anything typed while the gateway answered stays.
    if (text().trim() === typed) setText("");
    setChosen(undefined);
    setPickerOpen(false);
    input.focus();
    syncScroll();
  }

  const removeRepeat = () => {
    setText(reading().clean);
    input.focus();
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (isImeComposing(e)) return;
    if (e.key === "Escape") {
      e.preventDefault();
      reset();
    } else if (e.key === "Enter" && !e.shiftKey) {
      e.preventDefault();
      void add();
    }
  };

  const datePill = () => {
    const d = date();
    return (
      <span class="todo-composer-date" ref={pill}>
        <button
          type="button"
          class={chipClass("outline", "kit-chip-button todo-composer-pill", { selected: pickerOpen() })}
          title={t("todo.edit_schedule")}
          aria-label={`${t("todo.edit_schedule")}: ${datePillText(d, now())}`}
          aria-expanded={pickerOpen()}
          onMouseDown={keepFocus}
          onClick={() => setPickerOpen((open) => !open)}
        >
          <CalendarIcon />
          <span classList={{ overdue: !!d && isBeforeToday(d, now()) }}>{datePillText(d, now())}</span>
        </button>
        <Show when={d}>
          <button
            type="button"
            class="todo-pill-clear"
            title={t("date.no_date")}
            aria-label={t("date.no_date")}
            onMouseDown={keepFocus}
            onClick={() => {
              setChosen(null);
              setPickerOpen(false);
            }}
          >
            ×
          </button>
        </Show>
      </span>
    );
  };

  const repeatPill = (rule: string) => {
    const next = nextOccurrence(rule, now());
    const wording = describeRecurrence(rule, currentLanguage);
    return (
      <Chip tone="accent" class="todo-composer-repeat" title={wording}>
        <CalendarIcon />
        <span class="todo-composer-next">{next ? datePillText(next, now()) : ""}</span>
        <RepeatIcon />
        <span class="todo-composer-rule">{wording}</span>
        <button
          type="button"
          class="todo-pill-clear"
          title={t("todo.recur_remove")}
          aria-label={t("todo.recur_remove")}
          onMouseDown={keepFocus}
          onClick={removeRepeat}
        >
          ×
        </button>
      </Chip>
    );
  };

  return (
    <div
      ref={root}
      class="todo-composer"
      classList={{ active: active() }}
      onFocusIn={() => setFocused(true)}
      onFocusOut={(e) => {
        if (root.contains(e.relatedTarget as Node | null)) return;
        // A press elsewhere: the list below stays where it is until the press has landed.
        if (pressing || performance.now() - liftedAt < CLICK_WAIT_MS) foldAfterPress();
        else setFocused(false);
      }}
    >
      <div class="todo-composer-line">
        <Show when={!active()}>
          <span class="todo-composer-plus" aria-hidden="true">
            ＋
          </span>
        </Show>
        <div class="todo-composer-field">
          <div class="todo-composer-backdrop" ref={backdrop} aria-hidden="true">
            <span>{reading().before}</span>
            <Show when={reading().mark}>
              <mark class="todo-composer-mark">{reading().mark}</mark>
            </Show>
            <span>{reading().after}</span>
          </div>
          <input
            ref={input}
            class="todo-composer-input"
            type="text"
            value={text()}
            placeholder={t("todo.placeholder")}
            aria-label={t("todo.placeholder")}
            autocomplete="off"
            spellcheck={false}
            onInput={(e) => {
              setText(e.currentTarget.value);
              syncScroll();
            }}
            onScroll={syncScroll}
            onKeyDown={onKeyDown}
          />
        </div>
        <Show when={!active()}>
          <Button
            class="todo-composer-trigger" variant="ghost" size="sm"
            // From the keyboard the input comes first and shows the date pill in its bar.
            tabIndex={-1}
            // Named by its visible date; the tooltip says what pressing it does.
            title={t("todo.edit_schedule")}
            onMouseDown={keepFocus}
            onClick={() => {
              setPickerOpen(true);
              input.focus();
            }}
          >
            <CalendarIcon />
            <span>{datePillText(date(), now())}</span>
          </Button>
        </Show>
      </div>
      <Show when={active()}>
        <div class="todo-composer-bar">
          <Show when={reading().rule} fallback={datePill()}>
            {(rule) => repeatPill(rule())}
          </Show>
          <span class="todo-composer-actions">
            <Button onMouseDown={keepFocus} onClick={reset}>
              {t("todo.cancel")}
            </Button>
            <Button
              variant="primary"
              disabled={text().trim() === "" || busy()}
              onMouseDown={keepFocus}
              onClick={() => void add()}
            >
              {t("todo.add_button")}
            </Button>
          </span>
        </div>
      </Show>
      <Show when={error()}>
        <p class="todo-error" role="alert">
          {t("todo.not_saved")} {error()}
        </p>
      </Show>
      <Show when={pickerOpen() && !reading().rule}>
        <Popover
          open
          anchor={pill}
          onOpenChange={(now) => !now && setPickerOpen(false)}
          label={t("date.picker")}
          class="datepicker-popover"
        >
          <DatePicker
            value={date()}
            onSelect={(picked) => setChosen(picked)}
            onClose={() => {
              setPickerOpen(false);
              input.focus();
            }}
          />
        </Popover>
      </Show>
    </div>
  );
}
