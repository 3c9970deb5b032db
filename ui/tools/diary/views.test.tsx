import { cleanup, fireEvent, render, waitFor } from "@solidjs/testing-library";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as api from "../../core/api/skills";
import type { DiaryEntry, DiaryReview } from "../../core/api/types";
import * as facade from "../../main/frame/facade";
import { entries, reloadDiary, selectedDate, selectNewestLogDate, setDiaryState } from "./state";
import { DiaryPane, DiarySidebar } from "./views";

vi.mock("../../main/frame/facade", () => ({ clearDetail: vi.fn(), closeDrawer: vi.fn() }));
vi.mock("../../core/api/skills", () => ({ listDiary: vi.fn(), readDiaryEntry: vi.fn() }));

const list: DiaryEntry[] = [
  { date: "2027-01-02", emoji: "🤖", summary: "Agent day" },
  { date: "2027-01-01", summary: "New year", points: [] },
];
const reviews: DiaryReview[] = [
  { period: "week", key: "2026-W53", range: { start: "2026-12-28", end: "2027-01-03" }, summary: "The week", points: ["a", "b"] },
  { period: "month", key: "2026-12", summary: "December" },
];

beforeEach(() => {
  vi.mocked(api.listDiary).mockResolvedValue({ items: list, reviews });
  vi.mocked(api.readDiaryEntry).mockResolvedValue(null);
  setDiaryState({ entries: [], reviews: [], selectedDate: null });
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("diary state", () => {
  it("loads, selects the newest date, and keeps the lists when a load fails", async () => {
    await reloadDiary();
    selectNewestLogDate();
    expect(selectedDate()).toBe("2027-01-02");
    vi.mocked(api.listDiary).mockRejectedValueOnce(new Error("down"));
    await expect(reloadDiary()).rejects.toThrow("down");
    expect(entries().map((e) => e.date)).toEqual(["2027-01-02", "2027-01-01"]);
  });

  it("a log restored from the last visit (no day chosen) opens on the newest entry, not on an empty day; a chosen day stays", async () => {
    vi.mocked(api.listDiary).mockResolvedValue({ items: [list[1], list[0]], reviews });
    await reloadDiary();
    expect(selectedDate()).toBe("2027-01-02");
    setDiaryState({ selectedDate: "2026-12-30" });
    await reloadDiary();
    expect(selectedDate()).toBe("2026-12-30");
  });
});

describe("DiaryPane", () => {
  it("shows the summary as the only point until the day's full entry arrives, ignoring a late answer for another day", async () => {
    let answerFirst!: (e: DiaryEntry) => void;
    vi.mocked(api.readDiaryEntry).mockImplementation(
      (date) =>
        date === "2027-01-02"
          ? new Promise((done) => (answerFirst = done))
          : Promise.resolve({ date, summary: "Lead", story: "One.\n\nTwo.", tomorrow: ["Next"] }),
    );
    setDiaryState({ entries: list, reviews, selectedDate: "2027-01-02" });
    const { container } = render(() => <DiaryPane />);
    const detail = () => container.querySelector(".diary-desktop-detail")!;
    expect([...detail().querySelectorAll(".diary-detail-points li")].map((li) => li.textContent)).toEqual(["Agent day"]);

    fireEvent.click(container.querySelector(".diary-day[data-date='2027-01-01']")!);
    await waitFor(() => expect(detail().querySelectorAll(".diary-detail-story")).toHaveLength(2));
    expect(detail().querySelector(".diary-detail-lead")!.textContent).toBe("Lead");
    expect(detail().querySelector(".diary-tomorrow li")!.textContent).toBe("Next");
    answerFirst({ date: "2027-01-02", summary: "stale" });
    await Promise.resolve();
    expect(detail().querySelector(".diary-detail-lead")!.textContent).toBe("Lead");
    expect(facade.clearDetail).toHaveBeenCalled();
  });

  it("matches reviews to the chosen week and shown month, and moves back across the year end", async () => {
    setDiaryState({ entries: list, reviews, selectedDate: "2027-01-01" });
    const { container } = render(() => <DiaryPane />);
    const chips = () => [...container.querySelectorAll(".diary-desktop-reviews .diary-review-chip")].map((c) => c.getAttribute("data-key"));
    expect(chips()).toEqual(["2026-W53"]);
    const jan = container.querySelector(".diary-month-title")!.textContent;

    expect(jan).toBe("January 2027");
    fireEvent.click(container.querySelector(".diary-month-prev")!);
    expect(container.querySelector(".diary-month-title")!.textContent).toBe("December 2026");
    expect(container.querySelector(".diary-day[data-date='2026-12-31']")).not.toBeNull();
    expect(chips()).toEqual(["2026-W53", "2026-12"]);

    const chip = container.querySelector<HTMLElement>(".diary-desktop-reviews .diary-review-chip[data-key='2026-W53']")!;
    fireEvent.click(chip);
    expect(chip.classList.contains("selected")).toBe(true);
    const detail = container.querySelector(".diary-desktop-detail")!;
    expect(detail.querySelector(".diary-detail-date")!.textContent).toBe("2026-12-28 – 2027-01-03");
    expect(container.querySelectorAll(".diary-day.selected")).toHaveLength(0);

    // A day pick drops the review and brings the calendar back to that day's month.
    fireEvent.click(container.querySelector(".diary-day[data-date='2026-12-30']")!);
    expect(selectedDate()).toBe("2026-12-30");
    expect(chip.classList.contains("selected")).toBe(false);
    expect(detail.textContent).toContain("No log for this day.");
    expect(container.querySelector(".diary-day.selected")!.getAttribute("data-date")).toBe("2026-12-30");
  });

  it("says how the log gets written when there is nothing yet", () => {
    const { container } = render(() => <DiaryPane />);
    expect(container.querySelector(".diary-desktop-detail .diary-empty .kit-empty-hint")!.textContent).toContain("each night");
  });
});

describe("DiarySidebar", () => {
  it("lists the entries, marks the chosen one and picks a date", () => {
    setDiaryState({ entries: list, reviews, selectedDate: "2027-01-01" });
    const { container } = render(() => <DiarySidebar />);
    const items = container.querySelectorAll<HTMLElement>(".diary-recent-item");
    expect([...items].map((i) => i.classList.contains("active"))).toEqual([false, true]);
    expect(items[0].querySelector(".diary-log-icon")!.getAttribute("data-kind")).toBe("agent");
    fireEvent.click(items[0]);
    expect(selectedDate()).toBe("2027-01-02");
    expect(facade.closeDrawer).toHaveBeenCalled();
    expect(items[0].classList.contains("active")).toBe(true);
  });

  it("says so when there are no entries", () => {
    const { container } = render(() => <DiarySidebar />);
    expect(container.textContent).toContain("No log entries yet.");
  });
});
