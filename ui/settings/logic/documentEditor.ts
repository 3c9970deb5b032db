// One profile document in an editor: its text, the baseline it was loaded or
// saved with, and what the gateway held when it was read. The text is never
// written over a document that could not be read, and a document changed
// elsewhere since it was read is overwritten only with the user's consent.
import { createSignal } from "solid-js";

export type EditorStatus = "idle" | "loading" | "saving" | "saved" | "error";

export interface DocumentDeps {
  fetch(): Promise<string>;
  save(content: string): Promise<void>;
  /** Asks before overwriting a document that changed on the gateway. */
  confirmOverwrite(): Promise<boolean>;
  /** The error's text for the state line. */
  describe(failure: unknown): string;
  /** How long "saved" stays before the status returns to idle. */
  savedMs?: number;
  /**
   * Where unsaved text waits while the editor is not shown (the window
   * switched to another tab without asking); it comes back on the next load.
   */
  drafts?: DraftStore;
}

export interface DraftStore {
  take(): string | null;
  keep(text: string): void;
}

/** The document as shown: leading white space is dropped on loading. */
export function shownText(stored: string): string {
  return stored.replace(/^\s+/, "");
}

export function createDocumentEditor(deps: DocumentDeps) {
  const [text, setText] = createSignal("");
  const [baseline, setBaseline] = createSignal("");
  const [status, setStatus] = createSignal<EditorStatus>("loading");
  const [error, setError] = createSignal("");
  // Loaded once successfully: until then the editor is read-only and cannot save.
  const [loaded, setLoaded] = createSignal(false);
  // The stored text as last read or written, to notice changes made elsewhere.
  let stored = "";
  let timer: ReturnType<typeof setTimeout> | undefined;
  let loadSeq = 0;

  const dirty = () => loaded() && text() !== baseline();
  const saving = () => status() === "saving";
  const canSave = () => dirty() && !saving();

  function settle(next: EditorStatus): void {
    clearTimeout(timer);
    setStatus(next);
  }

  async function load(): Promise<void> {
    const mine = ++loadSeq;
    settle("loading");
    setError("");
    setText("");
    setBaseline("");
    setLoaded(false);
    try {
      const content = await deps.fetch();
      if (mine !== loadSeq) return;
      stored = content;
      const draft = deps.drafts?.take() ?? null;
      setText(draft ?? shownText(content));
      setBaseline(shownText(content));
      setLoaded(true);
      settle("idle");
    } catch (failure) {
      if (mine !== loadSeq) return;
      setError(deps.describe(failure));
      settle("error");
    }
  }

  /** Saves when there is something to save; resolves with whether it was written. */
  async function save(): Promise<boolean> {
    if (!canSave()) return false;
    settle("saving");
    setError("");
    const content = text();
    try {
      const current = await deps.fetch();
      if (current !== stored) {
        settle("idle");
        if (!(await deps.confirmOverwrite())) return false;
        if (!canSave()) return false;
        settle("saving");
      }
      await deps.save(content);
      stored = content;
      setBaseline(content);
      settle("saved");
      timer = setTimeout(() => setStatus((s) => (s === "saved" ? "idle" : s)), deps.savedMs ?? 1500);
      return true;
    } catch (failure) {
      setError(deps.describe(failure));
      settle("error");
      return false;
    }
  }

  function edit(next: string): void {
    if (!loaded()) return;
    setText(next);
  }

  /** Drops the unsaved text: the user agreed to leave without saving. */
  function discard(): void {
    if (loaded()) setText(baseline());
  }

  function dispose(): void {
    clearTimeout(timer);
    loadSeq++;
    if (dirty()) deps.drafts?.keep(text());
  }

  return { text, baseline, status, error, loaded, dirty, saving, canSave, load, save, edit, discard, dispose };
}

export type DocumentEditor = ReturnType<typeof createDocumentEditor>;
