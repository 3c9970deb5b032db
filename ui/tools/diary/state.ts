// The diary's lists and the selected date, kept for the main window: replaced
// at each load, a failed load keeping the previous lists.
import { createSignal } from "solid-js";
import { listDiary, readDiaryEntry } from "../../core/api/skills";
import type { DiaryEntry, DiaryReview } from "../../core/api/types";
import { newestEntryDate } from "./rules";
import { clearDetail, closeDrawer } from "../../main/frame/facade";

const [entries, setEntries] = createSignal<DiaryEntry[]>([]);
const [reviews, setReviews] = createSignal<DiaryReview[]>([]);
const [selectedDate, setSelectedDate] = createSignal<string | null>(null);

export { entries, reviews, selectedDate };

/**
 * Loads the entries and reviews; a failure keeps the previous lists and is
 * passed on. With no day chosen yet (the log restored from the last visit or
 * opened from a link) the newest entry's day is chosen.
 */
export async function reloadDiary(): Promise<void> {
  const data = await listDiary({});
  setEntries(data.items.filter((e) => typeof e?.date === "string"));
  setReviews(data.reviews.filter((r) => typeof r?.key === "string"));
  if (selectedDate() === null) selectNewestLogDate();
}

/** Selects the newest entry's date, when there is one. */
export function selectNewestLogDate(): void {
  const newest = newestEntryDate(entries());
  if (newest) setSelectedDate(newest);
}

/** A date picked in the sidebar or the calendar: the open item closes and the drawer too. */
export function selectDate(date: string): void {
  clearDetail();
  setSelectedDate(date);
  closeDrawer();
}

/** The full entry of a date; nothing when the read fails or finds none. */
export async function fetchEntry(date: string): Promise<DiaryEntry | null> {
  try {
    return await readDiaryEntry(date);
  } catch {
    return null;
  }
}

/** For tests: puts lists and a selection in place. */
export function setDiaryState(next: { entries?: DiaryEntry[]; reviews?: DiaryReview[]; selectedDate?: string | null }): void {
  if (next.entries) setEntries(next.entries);
  if (next.reviews) setReviews(next.reviews);
  if (next.selectedDate !== undefined) setSelectedDate(next.selectedDate);
}
