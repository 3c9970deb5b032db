import "./datepicker.css";
import { For, Index, Show, createSelector, createSignal, onMount } from "solid-js";
import { currentLanguage, t } from "../i18n";
import { isImeComposing } from "../composerKeys";
import { ChipButton } from "../kit/chip";
import { civilOf, clampedDayInMonth, daysInMonth, isoDay, localDate, localDayOf, weekdaySundayFirst } from "./calendar";
import { formatClock, formatFullDate, formatMonthDay, formatMonthYear, quickPicks, weekdayHeaders } from "./labels";
import { parseDatePhrase, parseRecurrence } from "./parse";
import { WEEKDAY_CODES, describeRecurrence, isDateOnly, nextOccurrence, type RecurrenceRule } from "./rule";

/** Months the calendar shows, starting with the current one. */
const MONTHS_SHOWN = 14;

export interface DatePickerProps {
  /** The current date, or none. */
  value?: Date | null;
  /** The current repeat rule, or empty. */
  recur?: RecurrenceRule;
  /** Show the repeat chips and read repeat phrases typed in the field. */
  withRecur?: boolean;
  /** A date (local midnight), or null for "no date". */
  onSelect: (date: Date | null) => void;
  /** A rule, or the empty text for "no repeat". */
  onRecur?: (rule: RecurrenceRule) => void;
  onClose: () => void;
}

interface Month {
  label: string;
  lead: number;
  days: number[];
}

function monthsFrom(today: number): Month[] {
  const { year, month } = civilOf(today);
  return Array.from({ length: MONTHS_SHOWN }, (_, k) => {
    const first = clampedDayInMonth(year, month, k, 1);
    const civil = civilOf(first);
    const count = daysInMonth(civil.year, civil.month);
    return {
      label: formatMonthYear(localDate(first)),
      lead: weekdaySundayFirst(first),
      days: Array.from({ length: count }, (_, i) => first + i),
    };
  });
}

/** What the field shows first: the rule's wording, else the date; with the time when it is not noon. */
function initialText(value: Date | null | undefined, recur: string | undefined): string {
  const valid = value && Number.isFinite(value.getTime()) ? value : null;
  let text = recur ? describeRecurrence(recur, currentLanguage) : valid ? formatMonthDay(valid) : "";
  if (text && valid && !isDateOnly(valid)) text += ` ${formatClock(valid)}`;
  return text;
}

/**
 * Date picker: a text field that understands dates (and repeats with
 * `withRecur`), quick picks, a scrolling calendar and the repeat chips.
 * Keyboard: arrow keys move by a day or a week in the calendar, Page Up/Down
 * by a month, Home/End to the week's ends, Enter picks, Escape closes.
 */
export function DatePicker(props: DatePickerProps) {
  const now = new Date();
  const today = localDayOf(now) ?? 0;
  const months = monthsFrom(today);
  const firstShown = months[0].days[0];
  const lastMonth = months[months.length - 1].days;
  const lastShown = lastMonth[lastMonth.length - 1];
  const valueDay = () => (props.value ? localDayOf(props.value) : null);
  const startText = initialText(props.value, props.recur);
  const [text, setText] = createSignal(startText);
  const startDay = valueDay();
  const [focusDay, setFocusDay] = createSignal(
    startDay !== null && startDay >= firstShown && startDay <= lastShown ? startDay : today,
  );
  const isFocusDay = createSelector(focusDay);
  const isValueDay = createSelector(valueDay);
  let input!: HTMLInputElement;
  let monthsBox!: HTMLDivElement;

  const select = (date: Date | null) => {
    props.onSelect(date);
    props.onClose();
  };
  const chooseRule = (rule: RecurrenceRule) => {
    props.onRecur?.(rule);
    props.onClose();
  };

  const submit = () => {
    const typed = text().trim();
    if (typed === "") return;
    // The untouched wording of the current rule or date: nothing to change.
    // (Not every wording reads back as its rule, e.g. "every 2 weeks (Mon,Thu)".)
    if (typed === startText.trim()) {
      props.onClose();
      return;
    }
    const at = new Date();
    const repeat = parseRecurrence(typed, at);
    if (props.withRecur && repeat.rule) return chooseRule(repeat.rule);
    const date = parseDatePhrase(typed, at);
    if (date) return select(date);
    if (repeat.rule) {
      const next = nextOccurrence(repeat.rule, at);
      if (next) select(next);
    }
  };

  const dayButton = (day: number) => monthsBox?.querySelector<HTMLButtonElement>(`[data-day="${isoDay(day)}"]`);

  const keepVisible = (el: HTMLElement) => {
    const top = el.offsetTop;
    const bottom = top + el.offsetHeight;
    if (top < monthsBox.scrollTop) monthsBox.scrollTop = Math.max(0, top - 28);
    else if (bottom > monthsBox.scrollTop + monthsBox.clientHeight) monthsBox.scrollTop = bottom - monthsBox.clientHeight + 4;
  };

  const moveFocus = (day: number) => {
    const target = Math.min(lastShown, Math.max(firstShown, day));
    setFocusDay(target);
    const el = dayButton(target);
    if (!el) return;
    el.focus();
    keepVisible(el);
  };

  const onDayKey = (e: KeyboardEvent) => {
    const el = (e.target as HTMLElement).closest<HTMLElement>("[data-day]");
    if (!el) return;
    const day = focusDay();
    const { year, month, day: dom } = civilOf(day);
    const weekday = weekdaySundayFirst(day);
    const moves: Record<string, () => number> = {
      ArrowLeft: () => day - 1,
      ArrowRight: () => day + 1,
      ArrowUp: () => day - 7,
      ArrowDown: () => day + 7,
      Home: () => day - weekday,
      End: () => day + 6 - weekday,
      PageUp: () => clampedDayInMonth(year, month, -1, dom),
      PageDown: () => clampedDayInMonth(year, month, 1, dom),
    };
    const move = moves[e.key];
    if (move) {
      e.preventDefault();
      moveFocus(move());
    } else if (e.key === "Enter" && !isImeComposing(e)) {
      // Handled here rather than by the button's click so it fires exactly once.
      e.preventDefault();
      select(localDate(day));
    }
  };

  const onRootKey = (e: KeyboardEvent) => {
    if (e.key !== "Escape" || isImeComposing(e)) return;
    e.preventDefault();
    e.stopPropagation();
    props.onClose();
  };

  const baseDay = () => valueDay() ?? today;
  const chips = () => {
    const base = baseDay();
    const { month, day } = civilOf(base);
    const weekday = WEEKDAY_CODES[(weekdaySundayFirst(base) + 6) % 7];
    const pad = (n: number) => String(n).padStart(2, "0");
    return ["daily", `weekly:${weekday}`, `monthly:${day}`, `yearly:${pad(month)}-${pad(day)}`];
  };

  onMount(() => {
    input.focus();
    const start = valueDay();
    if (start !== null && start > months[0].days[months[0].days.length - 1]) {
      const el = dayButton(focusDay());
      if (el) monthsBox.scrollTop = Math.max(0, el.offsetTop - 60);
    }
  });

  return (
    <div
      class="datepicker"
      role="dialog"
      aria-label={t("date.picker")}
      on:keydown={onRootKey}
    >
      <input
        ref={input}
        class="datepicker-input kit-input"
        type="text"
        spellcheck={false}
        autocomplete="off"
        placeholder={t(props.withRecur ? "date.input_both" : "date.input_date")}
        aria-label={t(props.withRecur ? "date.input_both" : "date.input_date")}
        value={text()}
        onInput={(e) => setText(e.currentTarget.value)}
        onKeyDown={(e) => {
          if (e.key !== "Enter" || isImeComposing(e)) return;
          e.preventDefault();
          submit();
        }}
      />
      <ul class="datepicker-quick" aria-label={t("date.quick_picks")}>
        <For each={quickPicks(now)}>
          {(pick) => (
            <li>
              <button type="button" class="datepicker-quick-item kit-plain kit-item" onClick={() => select(pick.date)}>
                <span class="datepicker-quick-label">{t(pick.label)}</span>
                <span class="datepicker-quick-hint">{pick.hint}</span>
              </button>
            </li>
          )}
        </For>
      </ul>
      <div class="datepicker-weekdays" aria-hidden="true">
        <For each={weekdayHeaders()}>{(name) => <span>{name}</span>}</For>
      </div>
      <div class="datepicker-months" ref={monthsBox} role="group" aria-label={t("date.calendar")} onKeyDown={onDayKey}>
        <For each={months}>
          {(month) => (
            <div class="datepicker-month" role="group" aria-label={month.label}>
              <div class="datepicker-month-label" aria-hidden="true">
                {month.label}
              </div>
              <div class="datepicker-grid">
                <Index each={Array.from({ length: month.lead })}>{() => <span class="datepicker-blank" />}</Index>
                <For each={month.days}>
                  {(day) => {
                    const date = localDate(day);
                    return (
                      <button
                        type="button"
                        class="datepicker-day"
                        classList={{ today: day === today, selected: isValueDay(day), past: day < today }}
                        data-day={isoDay(day)}
                        tabIndex={isFocusDay(day) ? 0 : -1}
                        aria-label={formatFullDate(date)}
                        aria-current={day === today ? "date" : undefined}
                        aria-pressed={isValueDay(day) ? "true" : undefined}
                        onFocus={() => setFocusDay(day)}
                        onClick={() => select(date)}
                      >
                        {civilOf(day).day}
                      </button>
                    );
                  }}
                </For>
              </div>
            </div>
          )}
        </For>
      </div>
      <Show when={props.withRecur}>
        <div class="datepicker-repeat" role="group" aria-label={t("date.repeat")}>
          <div class="datepicker-repeat-heading" aria-hidden="true">
            {t("date.repeat")}
          </div>
          <div class="datepicker-chips">
            <For each={chips()}>
              {(rule) => (
                <ChipButton tone="outline" class="datepicker-chip" selected={rule === props.recur} onClick={() => chooseRule(rule)}>
                  {describeRecurrence(rule, currentLanguage)}
                </ChipButton>
              )}
            </For>
            <Show when={props.recur}>
              <ChipButton tone="outline" class="datepicker-chip datepicker-chip-none" onClick={() => chooseRule("")}>
                {t("date.repeat_none")}
              </ChipButton>
            </Show>
          </div>
        </div>
      </Show>
    </div>
  );
}
