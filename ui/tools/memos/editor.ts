// The memo editor's state and steps, apart from its view: loading, saving
// (automatic, on leaving the text, on leaving the editor), the title in the
// front matter, copying, the PDF, handing the memo to a chat, deleting, and
// the finalisation of a memo that was written new.
//
// One editor exists per opened memo; its saves go through one queue, so at
// most one request is under way and a change typed meanwhile is saved after it.
import { batch, createSignal } from "solid-js";
import { errorText } from "../../core/gateway";
import { memoNameFromText } from "../../core/render/text";
import type { DraftStore } from "./drafts";
import { NEW_MEMO } from "./drafts";
import { joinMemo, memoTags, memoTitle, splitMemo, withTitle } from "./frontMatter";
import { createSaveQueue } from "./saveQueue";

export const AUTOSAVE_DELAY_MS = 700;
export const COPIED_MARK_MS = 1_500;

export type SaveStatus = "idle" | "saving" | "saved";

export interface EditorDeps {
  fetchMemo(filename: string): Promise<string>;
  saveMemo(filename: string, content: string): Promise<string>;
  deleteMemo(filename: string): Promise<void>;
  finalizeMemo(filename: string): Promise<{ title: string; tags: string[] } | null>;
  exportMemoPdf(filename: string, title: string, content: string): Promise<{ filename: string; path: string }>;
  confirm(message: string): Promise<boolean>;
  copy(text: string): Promise<boolean>;
  openPath(path: string): unknown;
  drafts: DraftStore;
  t(key: string): string;
  /** The list should be reloaded. */
  onChanged(): unknown;
  onDeleted(): unknown;
  onDiscuss(filename: string, title: string, body: string): unknown;
}

export interface EditorInput {
  filename: string;
  isNew: boolean;
}

export function createMemoEditor(input: EditorInput, deps: EditorDeps) {
  const [filename, setFilename] = createSignal<string | null>(input.isNew ? null : input.filename);
  const [head, setHead] = createSignal("");
  const [body, setBodyValue] = createSignal("");
  const [tail, setTail] = createSignal("");
  const [savedText, setSavedText] = createSignal("");
  const [mode, setMode] = createSignal<"edit" | "read">(input.isNew ? "edit" : "read");
  const [status, setStatus] = createSignal<SaveStatus>("idle");
  const [error, setError] = createSignal("");
  const [notice, setNotice] = createSignal("");
  const [pdfPath, setPdfPath] = createSignal("");
  const [copied, setCopied] = createSignal(false);
  const [loaded, setLoaded] = createSignal(input.isNew);

  let savedBody = "";
  let savedHead = "";
  let finalized = !input.isNew;
  let deleted = false;
  let autosave: ReturnType<typeof setTimeout> | undefined;
  let copiedTimer: ReturnType<typeof setTimeout> | undefined;

  const draftKey = () => filename() ?? NEW_MEMO;
  const title = () => memoTitle(head(), filename() ?? "");
  const tags = () => memoTags(savedText());
  const dirty = () => body() !== savedBody || head() !== savedHead;
  /** Text the gateway does not have yet: a new memo with text, or a named one changed since its save. */
  const unsaved = () => !deleted && status() !== "saving" && (filename() === null ? body().trim() !== "" : dirty());

  function cancelAutosave(): void {
    clearTimeout(autosave);
    autosave = undefined;
  }

  function scheduleAutosave(): void {
    cancelAutosave();
    if (filename() === null || deleted) return;
    autosave = setTimeout(() => {
      autosave = undefined;
      void save();
    }, AUTOSAVE_DELAY_MS);
  }

  /** The save steps; resolves with the memo's file name, or null when nothing could be saved. */
  async function saveStep(): Promise<string | null> {
    cancelAutosave();
    const name = filename();
    if (deleted) return name;
    if (name !== null && !dirty()) return name;
    const sentBody = body();
    const sentHead = head();
    if (name === null) {
      const base = memoNameFromText(sentBody);
      if (base === "") return null;
      batch(() => {
        setStatus("saving");
        setError("");
      });
      try {
        const stored = await deps.saveMemo(base, sentBody);
        // The gateway named the file: it is this memo's name from now on, also
        // when more was typed meanwhile (that text is saved next, to this file).
        savedBody = sentBody;
        savedHead = "";
        batch(() => {
          setFilename(stored);
          setHead("");
          setTail("");
          setSavedText(joinMemo({ head: "", body: sentBody, tail: "" }));
          setStatus(body() === sentBody ? "saved" : "idle");
        });
        afterSave(stored, sentBody);
        deps.drafts.remove(NEW_MEMO);
        return stored;
      } catch (failure) {
        failed(failure);
        return null;
      } finally {
        void deps.onChanged();
      }
    }
    const content = joinMemo({ head: sentHead, body: sentBody, tail: tail() });
    batch(() => {
      setStatus("saving");
      setError("");
    });
    try {
      await deps.saveMemo(name, content);
      savedBody = sentBody;
      savedHead = sentHead;
      batch(() => {
        setSavedText(content);
        setStatus(dirty() ? "idle" : "saved");
      });
      afterSave(name, sentBody);
      return name;
    } catch (failure) {
      failed(failure);
      return null;
    } finally {
      void deps.onChanged();
    }
  }

  /** Keeps or drops the draft of a saved memo; text typed during the save is saved next. */
  function afterSave(name: string, sentBody: string): void {
    if (body() === sentBody) deps.drafts.remove(name);
    else {
      deps.drafts.put(name, body(), savedBody);
      scheduleAutosave();
    }
  }

  function failed(failure: unknown): void {
    batch(() => {
      setError(errorText(failure));
      setStatus("idle");
    });
  }

  const queue = createSaveQueue(saveStep);
  const save = () => queue.request();

  async function load(): Promise<void> {
    if (input.isNew) {
      const draft = deps.drafts.get(NEW_MEMO);
      if (draft) {
        setBodyValue(draft.body);
        setNotice(deps.t("memos.draft_restored"));
      }
      return;
    }
    const name = input.filename;
    try {
      const text = await deps.fetchMemo(name);
      const parts = splitMemo(text);
      savedBody = parts.body;
      savedHead = parts.head;
      const draft = deps.drafts.get(name);
      // Text typed before the window closed comes back when the memo has not
      // changed since; it is saved like any edit.
      const restore = draft !== null && draft.base === parts.body && draft.body !== parts.body;
      batch(() => {
        setHead(parts.head);
        setTail(parts.tail);
        setSavedText(text);
        setBodyValue(restore ? draft.body : parts.body);
        if (restore) {
          setMode("edit");
          setNotice(deps.t("memos.draft_restored"));
        }
        setLoaded(true);
      });
      if (restore) scheduleAutosave();
      else if (draft) deps.drafts.remove(name);
    } catch (failure) {
      setError(errorText(failure));
    }
  }

  /** A change of the text: kept as a draft at once, saved after a pause when the memo has a name. */
  function setBody(value: string): void {
    batch(() => {
      setBodyValue(value);
      setStatus("idle");
      setNotice("");
    });
    if (deleted) return;
    deps.drafts.put(draftKey(), value, filename() === null ? "" : savedBody);
    if (filename() !== null) scheduleAutosave();
  }

  /** The save key: saves at once, and says "Saved" also when there was nothing new to write. */
  async function saveNow(): Promise<void> {
    const name = await save();
    if (name !== null && !deleted && !dirty() && status() === "idle" && error() === "") setStatus("saved");
  }

  /** Leaving the text area: a memo with a name is saved and, unless blank, shown rendered. */
  async function blur(): Promise<void> {
    if (filename() === null) return;
    if (body().trim() !== "") setMode("read");
    await save();
  }

  /** The editor goes away: save, and the first time a new memo is left with text, finalise it. */
  async function leave(): Promise<void> {
    clearTimeout(copiedTimer);
    const finalizeNow = input.isNew && !finalized && body().trim() !== "";
    if (finalizeNow) finalized = true;
    // A new memo's text is on its way to the gateway: an editor opened
    // meanwhile must not take it up as its own.
    const release = filename() === null && body().trim() !== "" ? deps.drafts.hold(NEW_MEMO) : () => {};
    let name: string | null;
    try {
      name = await save();
    } finally {
      release();
    }
    if (!finalizeNow) return;
    if (name === null) {
      finalized = false;
      return;
    }
    const result = await deps.finalizeMemo(name);
    if (result) void deps.onChanged();
    else finalized = false;
  }

  /** Puts a new title into the front matter and writes the file (its name stays). */
  async function commitTitle(value: string): Promise<void> {
    const next = value.trim();
    if (filename() === null || next === "" || next === title()) return;
    cancelAutosave();
    setHead(withTitle(head(), next));
    await save();
  }

  async function copy(): Promise<void> {
    const text = body().trim();
    if (text === "") return;
    if (!(await deps.copy(text))) return;
    setCopied(true);
    clearTimeout(copiedTimer);
    copiedTimer = setTimeout(() => setCopied(false), COPIED_MARK_MS);
  }

  async function discuss(): Promise<void> {
    const name = (await save()) ?? filename() ?? input.filename;
    deps.onDiscuss(name, title(), body());
  }

  async function makePdf(): Promise<void> {
    batch(() => {
      setError("");
      setPdfPath("");
    });
    if (body().trim() === "") {
      setError(deps.t("memo.body_required"));
      return;
    }
    const name = await save();
    if (name === null) return;
    try {
      const made = await deps.exportMemoPdf(name, title(), body());
      setPdfPath(made.path);
      void deps.openPath(made.path);
    } catch (failure) {
      const message = failure instanceof Error ? failure.message : errorText(failure);
      if (message === "not_found" || message.startsWith("HTTP 404")) setError(deps.t("memo.pdf_restart_required"));
      else setError(message || deps.t("memo.pdf_failed"));
    }
  }

  async function remove(): Promise<void> {
    const name = filename();
    if (name === null) return;
    if (!(await deps.confirm(deps.t("memo.delete_confirm")))) return;
    cancelAutosave();
    finalized = true;
    try {
      await deps.deleteMemo(name);
    } catch (failure) {
      setError(errorText(failure));
      return;
    }
    deleted = true;
    savedBody = body();
    savedHead = head();
    deps.drafts.remove(name);
    void deps.onDeleted();
  }

  return {
    filename,
    head,
    body,
    tail,
    title,
    tags,
    mode,
    setMode,
    status,
    error,
    notice,
    pdfPath,
    copied,
    loaded,
    isNew: input.isNew,
    load,
    setBody,
    blur,
    leave,
    save,
    saveNow,
    commitTitle,
    copy,
    discuss,
    makePdf,
    remove,
    unsaved,
    busy: () => queue.busy(),
  };
}

export type MemoEditor = ReturnType<typeof createMemoEditor>;
