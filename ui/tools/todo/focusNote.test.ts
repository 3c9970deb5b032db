import { createRoot } from "solid-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FOCUS_NOTE_KEY, createFocusNote, type FocusNoteDeps } from "./focusNote";

function memoryStorage(initial?: string) {
  const data = new Map<string, string>(initial === undefined ? [] : [[FOCUS_NOTE_KEY, initial]]);
  return { getItem: (k: string) => data.get(k) ?? null, setItem: (k: string, v: string) => void data.set(k, v), data };
}

function setup(remote: Promise<string>, stored?: string) {
  const storage = memoryStorage(stored);
  const saveNote = vi.fn(async (note: string) => note);
  const deps: FocusNoteDeps = { fetchNote: () => remote, saveNote, storage };
  const note = createRoot(() => createFocusNote(deps));
  return { note, saveNote, storage };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("keep-in-mind note", () => {
  it("keeps a note typed offline and sends it when the gateway's copy is empty", async () => {
    const { note, saveNote } = setup(Promise.resolve("  "), "call mum");
    await note.load();
    expect(note.text()).toBe("call mum");
    expect(saveNote).toHaveBeenCalledWith("call mum");
  });

  it("shows and stores the gateway's note; a failed fetch changes nothing", async () => {
    const fromGateway = setup(Promise.resolve("breathe"), "old");
    await fromGateway.note.load();
    expect(fromGateway.note.text()).toBe("breathe");
    expect(fromGateway.storage.data.get(FOCUS_NOTE_KEY)).toBe("breathe");

    const offline = setup(Promise.reject(new Error("down")), "old");
    await offline.note.load();
    expect(offline.note.text()).toBe("old");
    expect(offline.saveNote).not.toHaveBeenCalled();
  });

  it("ignores the gateway's answer once the user has typed", async () => {
    let answer!: (note: string) => void;
    const { note } = setup(new Promise((done) => (answer = done)), "");
    const loading = note.load();
    note.input("mine");
    answer("theirs");
    await loading;
    expect(note.text()).toBe("mine");
  });

  it("stores every keystroke, sends 350 ms after the last one, and flushes at once", async () => {
    const { note, saveNote, storage } = setup(Promise.resolve(""));
    await note.load();
    note.input("a");
    vi.advanceTimersByTime(300);
    note.input("ab");
    expect(storage.data.get(FOCUS_NOTE_KEY)).toBe("ab");
    vi.advanceTimersByTime(349);
    expect(saveNote).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(saveNote.mock.calls).toEqual([["ab"]]);

    note.input("abc");
    note.flush();
    expect(saveNote.mock.calls).toEqual([["ab"], ["abc"]]);
    vi.advanceTimersByTime(1000); // the pending save was cancelled
    expect(saveNote).toHaveBeenCalledTimes(2);
  });

  it("sends nothing on flush when nothing was typed", async () => {
    const { note, saveNote } = setup(Promise.resolve("x"));
    await note.load();
    note.flush();
    expect(saveNote).not.toHaveBeenCalled();
  });
});
