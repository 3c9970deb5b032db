// The memo editor: heading with the title, status, copy and the menu; the tags
// row; the text, rendered for reading or in a text area for editing.
import { createEffect, createSignal, For, onCleanup, onMount, Show } from "solid-js";
import { copyText } from "../../core/bridge";
import { isSaveKey } from "../../core/composerKeys";
import { isDesktop, openExternalUrl } from "../../core/gateway";
import { t } from "../../core/i18n";
import { CheckIcon, CopyIcon } from "../../core/icons";
import { IconButton } from "../../core/kit/button";
import { Menu } from "../../core/kit/menu";
import { memoNameFromText, messageHtml, renderedLinkAt } from "../../core/render";
import {
  clearDetail,
  confirmDialog,
  discussMemo,
  openAgentTask,
  openDrawer,
  openFilePath,
  openThreadLink,
  switchMemoMode,
} from "../../main/frame/facade";
import { deleteMemo, exportMemoPdf, fetchMemo, finalizeMemo, saveMemo } from "../../core/api/memos";
import { drafts } from "./drafts";
import { createMemoEditor, type EditorDeps, type MemoEditor } from "./editor";
import { reloadMemos, setNewMemoInWriting, setTagFilter } from "./state";
import { Problem } from "../../core/kit/field";
import { ChipButton } from "../../core/kit/chip";

async function copyWithFallback(text: string): Promise<boolean> {
  try {
    if (!navigator.clipboard) throw new Error("no clipboard");
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    try {
      await copyText(text);
      return true;
    } catch {
      return false;
    }
  }
}

export function editorDeps(): EditorDeps {
  return {
    fetchMemo,
    saveMemo,
    deleteMemo,
    finalizeMemo,
    exportMemoPdf,
    confirm: (message) => confirmDialog(message, { confirmLabel: t("memo.delete") }),
    copy: copyWithFallback,
    openPath: (path) => openFilePath(path),
    drafts,
    t,
    onChanged: reloadMemos,
    onDeleted: () => {
      clearDetail();
      return reloadMemos();
    },
    onDiscuss: discussMemo,
  };
}

function showTag(tag: string): void {
  setTagFilter(tag);
  void switchMemoMode("memo");
  clearDetail();
  openDrawer();
}

function Heading(props: { editor: MemoEditor }) {
  const [editing, setEditing] = createSignal(false);
  let input: HTMLInputElement | undefined;
  const startEditing = () => {
    if (props.editor.filename() === null) return;
    setEditing(true);
    queueMicrotask(() => {
      input?.focus();
      input?.select();
    });
  };
  let committed = false;
  const finish = (commit: boolean) => {
    if (committed) return;
    committed = true;
    const value = input?.value ?? "";
    setEditing(false);
    if (commit) void props.editor.commitTitle(value);
  };
  return (
    <Show
      when={editing()}
      fallback={
        <Show when={props.editor.filename() !== null} fallback={<h2 class="memo-heading">{t("memo.new")}</h2>}>
          <h2 class="memo-heading">
            <button
              type="button"
              class="memo-title"
              title={t("memo.title_edit_hint")}
              onClick={() => {
                committed = false;
                startEditing();
              }}
            >
              {props.editor.title()}
            </button>
          </h2>
        </Show>
      }
    >
      <input
        ref={input}
        class="memo-title-input"
        value={props.editor.title()}
        placeholder={t("memo.title_placeholder")}
        aria-label={t("memo.title_placeholder")}
        spellcheck={false}
        onKeyDown={(event) => {
          if (event.isComposing || event.keyCode === 229) return;
          if (event.key === "Enter") {
            event.preventDefault();
            finish(true);
          } else if (event.key === "Escape") {
            event.preventDefault();
            event.stopPropagation();
            finish(false);
          }
        }}
        onBlur={() => finish(true)}
      />
    </Show>
  );
}

function MemoMenu(props: { editor: MemoEditor }) {
  return (
    <Menu
      label={t("skills.menu")}
      triggerClass="memo-menu-btn"
      variant="outline"
      items={[
        { label: t("memo.discuss"), action: "discuss", class: "memo-menu-item", onSelect: () => void props.editor.discuss() },
        { label: t("memo.pdf"), action: "pdf", class: "memo-menu-item", onSelect: () => void props.editor.makePdf() },
        { label: t("memo.delete"), action: "delete", class: "memo-menu-item", danger: true, onSelect: () => void props.editor.remove() },
      ]}
    />
  );
}

function ReadingView(props: { editor: MemoEditor; onEdit: () => void }) {
  const html = () => messageHtml(props.editor.body()) ?? messageHtml(props.editor.body(), "user") ?? "";
  return (
    <div
      class="memo-read markdown-body"
      title={t("memo.edit_hint")}
      tabindex="0"
      innerHTML={html()}
      onKeyDown={(event) => {
        if (event.target === event.currentTarget && (event.key === "Enter" || event.key === " ")) {
          event.preventDefault();
          props.onEdit();
        }
      }}
      onClick={(event) => {
        const link = renderedLinkAt(event.target);
        if (link) {
          if (link.kind === "web") {
            if (isDesktop()) {
              event.preventDefault();
              openExternalUrl(link.url).catch(() => {});
            }
          } else {
            event.preventDefault();
            if (link.kind === "file") void openFilePath(link.path);
            else if (link.kind === "thread") void openThreadLink(link.id);
            else void openAgentTask(link.id);
          }
          return;
        }
        if ((event.target as Element | null)?.closest?.("a")) return;
        props.onEdit();
      }}
    />
  );
}

function focusSoon(el: () => HTMLTextAreaElement | undefined): void {
  requestAnimationFrame(() => requestAnimationFrame(() => el()?.focus()));
}

export function MemoEditorView(props: { filename: string; isNew: boolean; deps?: EditorDeps }) {
  const editor = createMemoEditor({ filename: props.filename, isNew: props.isNew }, props.deps ?? editorDeps());
  let area: HTMLTextAreaElement | undefined;

  const edit = () => {
    editor.setMode("edit");
    focusSoon(() => area);
  };

  onMount(() => {
    void editor.load();
    if (props.isNew) focusSoon(() => area);
  });
  onCleanup(() => void editor.leave());
  // Until its first save names it, a new memo stands in the list by the name its text gives.
  createEffect(() => setNewMemoInWriting(props.isNew && editor.filename() === null ? memoNameFromText(editor.body()) : null));
  onCleanup(() => setNewMemoInWriting(null));

  return (
    <div
      class="memo-editor"
      data-file={editor.filename() ?? ""}
      onKeyDown={(event) => {
        if (!isSaveKey(event)) return;
        // The browser's own "save page" never applies here: the memo is what is saved.
        event.preventDefault();
        if (editor.loaded()) void editor.saveNow();
      }}
    >
      <header class="memo-editor-head">
        <Heading editor={editor} />
        <Show when={editor.status() !== "idle" || editor.unsaved()}>
          <span class="memo-status" role="status" data-state={editor.unsaved() ? "unsaved" : editor.status()}>
            {t(editor.unsaved() ? "memo.unsaved" : editor.status() === "saving" ? "memo.saving" : "memo.saved")}
          </span>
        </Show>
        <div class="memo-actions">
          <IconButton
            variant="outline"
            class="memo-copy-btn"
            disabled={editor.body().trim() === ""}
            label={t(editor.copied() ? "memo.copied" : "memo.copy")}
            tip
            onClick={() => void editor.copy()}
          >
            <Show when={editor.copied()} fallback={<CopyIcon />}>
              <CheckIcon />
            </Show>
          </IconButton>
          <Show when={editor.filename() !== null}>
            <MemoMenu editor={editor} />
          </Show>
        </div>
      </header>
      <Show when={editor.tags().length > 0}>
        <div class="memo-tags" role="group" aria-label={t("memos.tags")}>
          <For each={editor.tags()}>
            {(tag) => (
              <ChipButton class="memo-tag" tone="accent" onClick={() => showTag(tag)}>
                #{tag}
              </ChipButton>
            )}
          </For>
        </div>
      </Show>
      <Show when={editor.error()}>
        <Problem class="memo-error" role="alert">
          {editor.error()}
        </Problem>
      </Show>
      <Show when={editor.notice()}>
        <p class="memo-notice" role="status">
          {editor.notice()}
        </p>
      </Show>
      <Show when={editor.pdfPath()}>
        {(path) => (
          <div class="memo-pdf kit-card" role="status">
            <span class="memo-pdf-label">{t("memos.pdf_ready")}</span>
            <code class="memo-pdf-path">{path()}</code>
            <button type="button" class="memo-pdf-open" onClick={() => void openFilePath(path())}>
              {t("memos.pdf_open")}
            </button>
          </div>
        )}
      </Show>
      <Show
        when={editor.mode() === "edit" || !editor.loaded()}
        fallback={<ReadingView editor={editor} onEdit={edit} />}
      >
        <textarea
          ref={area}
          class="memo-body-input"
          placeholder={t("memo.body_placeholder")}
          aria-label={t("memos.body_label")}
          spellcheck={false}
          value={editor.body()}
          readOnly={!editor.loaded()}
          onInput={(event) => editor.setBody(event.currentTarget.value)}
          onBlur={() => void editor.blur()}
          onKeyDown={(event) => {
            if (event.isComposing || event.keyCode === 229) return;
            const finish = event.key === "Escape" || (event.key === "Enter" && (event.metaKey || event.ctrlKey));
            if (!finish || editor.filename() === null) return;
            event.preventDefault();
            event.stopPropagation();
            area?.blur();
          }}
        />
      </Show>
    </div>
  );
}
