// The keep-in-mind note above the list: shown from local storage at once,
// then aligned with the gateway's copy; typing is stored locally at once and
// sent 350 ms after the last keystroke; leaving the field (or the window)
// sends what is pending straight away.
import { createSignal, type Accessor } from "solid-js";

export const FOCUS_NOTE_KEY = "korvel-todo-focus-note-v1";
export const FOCUS_NOTE_SAVE_DELAY_MS = 350;

export interface FocusNoteDeps {
  fetchNote(): Promise<string>;
  saveNote(note: string): Promise<unknown>;
  storage: Pick<Storage, "getItem" | "setItem"> | null;
  delayMs?: number;
}

export interface FocusNote {
  text: Accessor<string>;
  load(): Promise<void>;
  input(text: string): void;
  flush(): void;
}

export function createFocusNote(deps: FocusNoteDeps): FocusNote {
  const [text, setText] = createSignal("");
  let typed = false;
  let typedSinceLoad = false;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const readStored = (): string => {
    try {
      return deps.storage?.getItem(FOCUS_NOTE_KEY) ?? "";
    } catch {
      return "";
    }
  };
  const store = (note: string) => {
    try {
      deps.storage?.setItem(FOCUS_NOTE_KEY, note);
    } catch {
      // storage full or unavailable: the gateway still gets the note
    }
  };
  const send = (note: string) => {
    void deps.saveNote(note).catch(() => {});
  };

  async function load(): Promise<void> {
    const stored = readStored();
    setText(stored);
    typedSinceLoad = false;
    let remote: string;
    try {
      remote = await deps.fetchNote();
    } catch {
      return;
    }
    if (typedSinceLoad) return;
    if (remote.trim() === "" && stored.trim() !== "") {
      send(stored);
      return;
    }
    setText(remote);
    store(remote);
  }

  function input(note: string): void {
    typed = true;
    typedSinceLoad = true;
    setText(note);
    store(note);
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      send(text());
    }, deps.delayMs ?? FOCUS_NOTE_SAVE_DELAY_MS);
  }

  function flush(): void {
    if (!typed && timer === null) return;
    if (timer !== null) clearTimeout(timer);
    timer = null;
    store(text());
    send(text());
  }

  return { text, load, input, flush };
}
