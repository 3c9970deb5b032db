// Pieces of the task detail: the description, the run settings, the artifact
// preview and the discussion.
import { For, Index, Show, createEffect, createSignal } from "solid-js";
import { formatByteSize } from "../../core/gateway";
import { t } from "../../core/i18n";
import { forPlatform } from "../../core/platform";
import { CheckIcon, CloseIcon, CopyIcon, FileIcon, PaperclipIcon } from "../../core/icons";
import { Dialog } from "../../core/kit/dialog";
import { isImeComposing } from "../../core/composerKeys";
import { MessageBody } from "../../core/render";
import { agentStore } from "../../core/stores/agentStore";
import { parseDescription } from "./rules";
import { RUNNER_MODELS, RUNNER_PROVIDERS, effortsFor } from "./runnerChoices";
import { HOME_TARGET, JOB_TARGET, type TaskDetailState } from "./state";
import { Problem, TextArea } from "../../core/kit/field";
import { Button, IconButton } from "../../core/kit/button";

/** ⌘Enter or Ctrl+Enter sends a multi-line field (never while an input method composes). */
export function isSendChord(event: KeyboardEvent): boolean {
  return event.key === "Enter" && (event.metaKey || event.ctrlKey) && !isImeComposing(event);
}

export function Description(props: { text: string }) {
  const rows = () => parseDescription(props.text);
  return (
    <Show when={rows()} fallback={<div class="pm-desc-plain"><MessageBody text={props.text} /></div>}>
      {(list) => (
        <dl class="pm-desc-rows">
          <For each={list()}>
            {(row) => (
              <div class="pm-desc-row">
                <dt class="pm-desc-label">{t(row.key)}</dt>
                <dd class="pm-desc-body">
                  <MessageBody text={row.body} />
                </dd>
              </div>
            )}
          </For>
        </dl>
      )}
    </Show>
  );
}

export function RunSettings(props: { state: TaskDetailState }) {
  const s = props.state;
  return (
    <Show when={s.anyProvider()} fallback={<p class="pm-note">{t("pm.cli_required")}</p>}>
      <div class="pm-run-settings">
        <select
          class="pm-select kit-input"
          aria-label={t("task.provider")}
          value={s.runner().provider}
          onChange={(e) => s.setProvider(e.currentTarget.value)}
        >
          <For each={RUNNER_PROVIDERS.filter((p) => s.available(p.value))}>
            {(p) => <option value={p.value} selected={p.value === s.runner().provider}>{p.label}</option>}
          </For>
        </select>
        <span class="pm-sep" aria-hidden="true">/</span>
        <select
          class="pm-select kit-input"
          aria-label={t("task.model")}
          value={s.runner().model}
          onChange={(e) => s.setModel(e.currentTarget.value)}
        >
          <For each={RUNNER_MODELS[s.runner().provider] ?? []}>
            {(m) => <option value={m.value} selected={m.value === s.runner().model}>{m.label}</option>}
          </For>
        </select>
        <span class="pm-sep" aria-hidden="true">/</span>
        <select
          class="pm-select kit-input"
          aria-label={t("task.effort")}
          value={s.runner().effort}
          onChange={(e) => s.setEffort(e.currentTarget.value)}
        >
          <option value="">{t("pm.effort_default")}</option>
          <For each={effortsFor(s.runner().provider, s.runner().model)}>
            {(level) => <option value={level} selected={level === s.runner().effort}>{level}</option>}
          </For>
        </select>
        <span class="pm-sep" aria-hidden="true">/</span>
        <select
          class="pm-select kit-input pm-target"
          aria-label={t("task.target")}
          value={s.target()}
          onChange={(e) => s.setTarget(e.currentTarget.value)}
        >
          <For each={s.projects()}>
            {(p) => <option value={p.id} selected={p.id === s.target()}>{p.label}</option>}
          </For>
          <Show when={s.jobTarget()}>
            {(path) => <option value={JOB_TARGET} selected={s.target() === JOB_TARGET}>{path()}</option>}
          </Show>
          <option value={HOME_TARGET} selected={s.target() === HOME_TARGET}>{t("pm.home_target")}</option>
        </select>
      </div>
    </Show>
  );
}

export function ArtifactPreview(props: { state: TaskDetailState }) {
  const s = props.state;
  let revisionField: HTMLTextAreaElement | undefined;
  createEffect(() => {
    if (s.previewRevisionOpen()) queueMicrotask(() => revisionField?.focus());
  });
  return (
    <Show when={s.preview()}>
      {(shown) => (
        <Dialog open onOpenChange={(open) => open || s.closePreview()} size="wide" title={t("pm.artifact_preview")} hideTitle class="pm-preview">
          <div class="pm-preview-head">
            <FileIcon class="pm-icon" />
            <span class="pm-preview-name">{shown().name}</span>
            <Button variant="ghost" onClick={() => void s.copyPreview()}>
              <Show when={s.copied()} fallback={<><CopyIcon class="pm-icon" /> {t("pm.copy_artifact")}</>}>
                <CheckIcon class="pm-icon" /> {t("pm.artifact_copied")}
              </Show>
            </Button>
            <Show when={s.status() === "review_required"}>
              <Button
                variant="ghost"
                title={t("pm.revise_artifact")}
                onClick={() => s.setPreviewRevisionOpen(true)}
              >
                {t("pm.revise_artifact")}
              </Button>
            </Show>
            <IconButton label={t("pm.close")} tip onClick={s.closePreview}>
              <CloseIcon class="pm-icon" />
            </IconButton>
          </div>
          <Show when={s.previewRevisionOpen()}>
            <div class="pm-preview-revision">
              <label class="pm-field-label" for="pm-preview-revision-text">
                {t("pm.preview_revision_label")}
              </label>
              <TextArea
                id="pm-preview-revision-text"
                ref={revisionField}
                rows={3}
                class="pm-textarea"
                placeholder={t("pm.preview_followup_placeholder")}
                value={s.revision()}
                onInput={(e) => s.setRevision(e.currentTarget.value)}
                onKeyDown={(e) => {
                  if (isSendChord(e)) {
                    e.preventDefault();
                    void s.sendRevision();
                  }
                }}
              />
              <Show when={s.revisionSending()}>
                <p class="pm-meta">{t("progress.thinking")}</p>
              </Show>
              <Show when={s.error()}>
                <Problem class="pm-error" role="alert">{s.error()}</Problem>
              </Show>
              <Button
                variant="primary"
                disabled={s.revisionSending() || !s.revision().trim()}
                onClick={() => void s.sendRevision()}
              >
                {t("pm.revise_send")}
              </Button>
            </div>
          </Show>
          <div class="pm-preview-body">
            <MessageBody text={shown().content} />
          </div>
        </Dialog>
      )}
    </Show>
  );
}

export function Discussion(props: { state: TaskDetailState }) {
  const s = props.state;
  const messages = () => agentStore.discussionMessages(s.taskId);
  const pending = () => agentStore.discussionPending(s.taskId);
  const [fileInput, setFileInput] = createSignal<HTMLInputElement>();
  let thread: HTMLDivElement | undefined;
  createEffect(() => {
    messages();
    if (pending()) queueMicrotask(() => thread?.lastElementChild?.scrollIntoView?.({ block: "end" }));
  });
  const composer = () => ["draft", "approval_required", "queued", "blocked"].includes(s.status());
  return (
    <section class="pm-discussion">
      <div class="pm-thread" ref={thread}>
        <Index each={messages()}>
          {(line) => (
            <div class={`line line-${line().role}`}>
              <span class="pm-line-role">{t(line().role === "user" ? "role.user" : "role.assistant")}</span>
              <MessageBody text={line().content} role={line().role === "user" ? "user" : "assistant"} />
            </div>
          )}
        </Index>
        <Show when={pending()}>
          <div class="line line-assistant pm-thinking">{t("progress.thinking")}</div>
        </Show>
      </div>
      <Show when={composer()}>
        <div class="pm-composer">
          <Show when={s.attachments().length > 0}>
            <ul class="pm-chips kit-list-inline">
              <For each={s.attachments()}>
                {(item) => (
                  <li class="pm-chip kit-file-chip">
                    <Show when={item.mimeType.startsWith("image/")}>
                      <img class="pm-chip-thumb" src={item.dataUrl} alt="" />
                    </Show>
                    <span class="pm-chip-name kit-file-chip-name" title={item.filename}>{item.filename}</span>
                    <span class="pm-chip-size kit-file-chip-size">{formatByteSize(item.size)}</span>
                    <button
                      type="button"
                      class="pm-chip-remove kit-file-chip-remove"
                      title={t("attachment.remove")}
                      aria-label={`${t("attachment.remove")}: ${item.filename}`}
                      onClick={() => s.removeAttachment(item.id)}
                    >
                      ×
                    </button>
                  </li>
                )}
              </For>
            </ul>
          </Show>
          <input
            ref={setFileInput}
            type="file"
            multiple
            hidden
            onChange={(e) => {
              const input = e.currentTarget;
              const files = [...(input.files ?? [])];
              input.value = "";
              void s.addFiles(files);
            }}
          />
          <div class="pm-composer-row">
            <IconButton label={t("attachment.add")} tip disabled={pending()} onClick={() => fileInput()?.click()}>
              <PaperclipIcon class="pm-icon" />
            </IconButton>
            <TextArea
              class="pm-textarea"
              rows={3}
              aria-label={forPlatform(t(s.task()?.type === "question" ? "pm.question_placeholder" : "pm.discuss_placeholder"))}
              placeholder={forPlatform(t(s.task()?.type === "question" ? "pm.question_placeholder" : "pm.discuss_placeholder"))}
              value={s.draft()}
              onInput={(e) => s.setDraft(e.currentTarget.value)}
              onKeyDown={(e) => {
                if (isSendChord(e)) {
                  e.preventDefault();
                  void s.sendMessage();
                }
              }}
            />
            <Button variant="primary" disabled={!s.canSend()} onClick={() => void s.sendMessage()}>
              {t("pm.send")}
            </Button>
          </div>
        </div>
      </Show>
    </section>
  );
}
