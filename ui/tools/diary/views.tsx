// The diary (the Memos tab's log mode): recent entries in the sidebar; in the
// main area a month calendar, the reviews of the chosen week and month, and
// the entry or review chosen.
import { createEffect, createSignal, For, on, Show } from "solid-js";
import { formatMonthYear } from "../../core/dates";
import { currentLanguage, t } from "../../core/i18n";
import type { DiaryEntry, DiaryReview } from "../../core/api/types";
import { DiaryIcon } from "./DiaryIcon";
import {
  calendarGrid,
  detailBody,
  detailContent,
  localDateKey,
  matchingReviews,
  monthOf,
  reviewDates,
  reviewId,
  reviewLabel,
  shiftMonth,
  type MonthRef,
} from "./rules";
import { entries, fetchEntry, reviews, selectDate, selectedDate } from "./state";
import "./diary.css";
import { IconButton } from "../../core/kit/button";
import { Chip, ChipButton } from "../../core/kit/chip";
import { Empty } from "../../core/kit/empty";

const WEEKDAY_LETTERS = ["S", "M", "T", "W", "T", "F", "S"];
const NARROW = "(max-width: 720px)";

/** The tab's list under the tab bar: the recent entries. */
export function DiarySidebar() {
  return (
    <div class="diary-sidebar">
      <div class="diary-section-label kit-group-label">{t("diary.recent")}</div>
      <Show when={entries().length > 0} fallback={<Empty class="diary-sidebar-empty">{t("diary.empty")}</Empty>}>
        <ul class="diary-recent-list">
          <For each={entries()}>
            {(entry) => (
              <li>
                <button
                  type="button"
                  class="diary-recent-item kit-plain kit-item"
                  classList={{ active: entry.date === selectedDate() }}
                  aria-current={entry.date === selectedDate() ? "true" : undefined}
                  onClick={() => selectDate(entry.date)}
                >
                  <DiaryIcon item={entry} class="diary-recent-icon" />
                  <span class="diary-recent-text">
                    <span class="diary-recent-date">{entry.date}</span>
                    <Show when={entry.summary}>
                      <span class="diary-recent-summary">{entry.summary}</span>
                    </Show>
                  </span>
                </button>
              </li>
            )}
          </For>
        </ul>
      </Show>
    </div>
  );
}

function monthHeading(m: MonthRef): string {
  // In the interface's language, as the date picker names its months.
  return formatMonthYear(new Date(m.year, m.month - 1, 1));
}

function Section(props: { title: string; items: string[]; class: string }) {
  return (
    <Show when={props.items.length > 0}>
      <section class={`diary-detail-section ${props.class}`}>
        <h3>{props.title}</h3>
        <ul>
          <For each={props.items}>{(item) => <li>{item}</li>}</For>
        </ul>
      </section>
    </Show>
  );
}

/** The main pane: calendar, reviews and the chosen entry or review. */
export function DiaryPane() {
  const today = () => localDateKey(new Date());
  const [shown, setShown] = createSignal<MonthRef>(monthOf(selectedDate(), today()));
  const [selectedReview, setSelectedReview] = createSignal<DiaryReview | null>(null);
  const [fullEntry, setFullEntry] = createSignal<DiaryEntry | null>(null);
  let pane: HTMLDivElement | undefined;
  let mobileDetail: HTMLDivElement | undefined;

  // The shown month follows the selected date; a new date clears the chosen
  // review and brings the day's full entry.
  createEffect(
    on(selectedDate, (date) => {
      setShown(monthOf(date, today()));
      setSelectedReview(null);
      if (!date) return;
      void fetchEntry(date).then((entry) => {
        if (selectedDate() === date) setFullEntry(entry && entry.date === date ? entry : null);
      });
    }),
  );

  // A chosen review is dropped when a reload no longer lists it.
  createEffect(() => {
    const chosen = selectedReview();
    if (chosen && !reviews().some((r) => reviewId(r) === reviewId(chosen))) setSelectedReview(null);
  });

  const scrollToDetail = () => {
    if (typeof window === "undefined" || !window.matchMedia?.(NARROW).matches) return;
    requestAnimationFrame(() => {
      if (!pane || !mobileDetail) return;
      const top = mobileDetail.getBoundingClientRect().top - pane.getBoundingClientRect().top + pane.scrollTop;
      pane.scrollTo({ top, behavior: "smooth" });
    });
  };

  const pickDay = (date: string) => {
    setSelectedReview(null);
    selectDate(date);
    scrollToDetail();
  };
  const pickReview = (r: DiaryReview) => {
    setSelectedReview(r);
    scrollToDetail();
  };

  const entryByDate = () => new Map(entries().map((e) => [e.date, e]));
  const grid = () => calendarGrid(shown());
  const matching = () => matchingReviews(reviews(), selectedDate(), shown());
  const labelOf = (r: DiaryReview) => reviewLabel(r, selectedDate(), shown(), currentLanguage);
  const content = () =>
    detailContent({
      entries: entries(),
      reviews: reviews(),
      selectedDate: selectedDate(),
      selectedReview: selectedReview(),
      fullEntry: fullEntry(),
    });

  const Reviews = (props: { class: string }) => (
    <Show when={matching().length > 0}>
      <section class={`diary-reviews ${props.class}`}>
        <h3 class="diary-section-label kit-group-label">{t("diary.reviews")}</h3>
        <div class="diary-review-chips">
          <For each={matching()}>
            {(r) => (
              <ChipButton
                tone="outline"
                class="diary-review-chip"
                selected={selectedReview() !== null && reviewId(selectedReview()!) === reviewId(r)}
                data-period={r.period}
                data-key={r.key}
                onClick={() => pickReview(r)}
              >
                <DiaryIcon item={r} review class="diary-chip-icon" />
                <span class="diary-chip-text">
                  <span class="diary-chip-label">{labelOf(r)}</span>
                  <Show when={r.summary}>
                    <span class="diary-chip-summary">{r.summary}</span>
                  </Show>
                </span>
              </ChipButton>
            )}
          </For>
        </div>
      </section>
    </Show>
  );

  const Detail = (props: { class: string; ref?: (el: HTMLDivElement) => void }) => (
    <div class={`diary-detail ${props.class}`} ref={props.ref}>
      {(() => {
        const c = content();
        if (c.kind === "empty")
          return (
            <Empty class="diary-empty" hint={t("diary.empty_hint")}>
              {t("diary.empty")}
            </Empty>
          );
        if (c.kind === "none") return <p class="diary-detail-empty diary-no-entry">{t("diary.no_entry")}</p>;
        const isReview = c.kind === "review";
        const item = c.kind === "review" ? c.review : c.entry;
        const body = detailBody(item);
        return (
          <article class="diary-detail-body" data-kind={c.kind}>
            <header class="diary-detail-head">
              <DiaryIcon item={item} review={isReview} class="diary-detail-icon" />
              <div class="diary-detail-heading">
                <Show when={c.kind === "review" ? c.review : null}>
                  {(r) => <Chip tone="accent" class="diary-detail-badge">{labelOf(r())}</Chip>}
                </Show>
                <span class="diary-detail-date">{c.kind === "review" ? reviewDates(c.review) : c.entry.date}</span>
                <Show when={item.title}>
                  <h2 class="diary-detail-title">{item.title}</h2>
                </Show>
              </div>
            </header>
            <Show
              when={body.points.length > 0}
              fallback={
                <>
                  <Show when={body.lead}>
                    <p class="diary-detail-lead">{body.lead}</p>
                  </Show>
                  <For each={body.paragraphs}>{(p) => <p class="diary-detail-story">{p}</p>}</For>
                  <Section title={t("diary.insights")} items={body.insights} class="diary-insights" />
                  <Section title={t("diary.highlights")} items={body.highlights} class="diary-highlights" />
                  <Section title={t("diary.tomorrow")} items={body.tomorrow} class="diary-tomorrow" />
                </>
              }
            >
              <ul class="diary-detail-points">
                <For each={body.points}>{(p) => <li>{p}</li>}</For>
              </ul>
            </Show>
          </article>
        );
      })()}
    </div>
  );

  return (
    <div class="diary-pane" ref={pane}>
      <div class="diary-layout">
        <div class="diary-calendar-box">
          <div class="diary-calendar">
            <div class="diary-calendar-head">
              <IconButton
                variant="outline"
                class="diary-month-nav diary-month-prev"
                label={t("diary.previous_month")}
                tip
                onClick={() => setShown((m) => shiftMonth(m, -1))}
              >
                ‹
              </IconButton>
              <h2 class="diary-month-title" aria-live="polite">
                {monthHeading(shown())}
              </h2>
              <IconButton
                variant="outline"
                class="diary-month-nav diary-month-next"
                label={t("diary.next_month")}
                tip
                onClick={() => setShown((m) => shiftMonth(m, 1))}
              >
                ›
              </IconButton>
            </div>
            <div class="diary-grid" role="group" aria-label={monthHeading(shown())}>
              <For each={WEEKDAY_LETTERS}>{(letter) => <span class="diary-weekday" aria-hidden="true">{letter}</span>}</For>
              <For each={Array.from({ length: grid().blanks })}>{() => <span class="diary-day-blank" />}</For>
              <For each={grid().days}>
                {(date) => {
                  const entry = () => entryByDate().get(date);
                  const selected = () => selectedReview() === null && selectedDate() === date;
                  return (
                    <button
                      type="button"
                      class="diary-day"
                      classList={{ "has-entry": entry() !== undefined, selected: selected(), "is-today": date === today() }}
                      title={entry()?.summary || t("diary.no_entry")}
                      aria-pressed={selected()}
                      data-date={date}
                      onClick={() => pickDay(date)}
                    >
                      <span class="diary-day-number">{Number(date.slice(8))}</span>
                      <Show when={entry()}>{(e) => <DiaryIcon item={e()} class="diary-day-icon" />}</Show>
                    </button>
                  );
                }}
              </For>
            </div>
          </div>
          <Reviews class="diary-mobile-reviews" />
          <Detail class="diary-mobile-detail" ref={(el) => (mobileDetail = el)} />
        </div>
        <div class="diary-side">
          <Reviews class="diary-desktop-reviews" />
          <Detail class="diary-desktop-detail" />
        </div>
      </div>
    </div>
  );
}
