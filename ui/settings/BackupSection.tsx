import { For, Show, createSignal, onCleanup } from "solid-js";
import { exportData, importData, type ExportResult } from "../core/api";
import { isImeComposing } from "../core/composerKeys";
import { confirmDialog } from "../core/dialogs";
import { errorText, isDesktop, pickBackupArchive, pickSaveFile } from "../core/gateway";
import { t } from "../core/i18n";
import { isMacPlatform } from "../core/platform";
import { backupFileName } from "./logic/backup";
import { platformKey } from "./logic/platformTexts";
import { Button } from "../core/kit/button";

type RestoreState = "idle" | "running" | "restarting" | "manual";

/**
 * Everything in one archive, and back. On the desktop the native pickers
 * choose the files; in a browser the archive is written where the agent
 * keeps its data and a restore names the archive's path on that computer.
 */
export function BackupSection() {
  const desktop = isDesktop();
  const [exporting, setExporting] = createSignal(false);
  const [exported, setExported] = createSignal<ExportResult | null>(null);
  const [exportError, setExportError] = createSignal("");
  const [restore, setRestore] = createSignal<RestoreState>("idle");
  const [restoreError, setRestoreError] = createSignal("");
  const [previousData, setPreviousData] = createSignal<string | null>(null);
  const [archivePath, setArchivePath] = createSignal("");
  let reloadTimer: ReturnType<typeof setTimeout> | undefined;
  onCleanup(() => clearTimeout(reloadTimer));

  async function runExport() {
    if (exporting()) return;
    setExported(null);
    setExportError("");
    let target: string | undefined;
    if (desktop) {
      const chosen = await pickSaveFile(backupFileName(new Date()));
      if (!chosen) return;
      target = chosen;
    }
    setExporting(true);
    try {
      setExported(await exportData(target));
    } catch (failure) {
      setExportError(errorText(failure));
    } finally {
      setExporting(false);
    }
  }

  async function runRestore() {
    if (restore() === "running" || restore() === "restarting") return;
    setRestoreError("");
    const path = desktop ? await pickBackupArchive() : archivePath().trim();
    if (!path) return;
    if (!(await confirmDialog(t("settings.backup_import_confirm"), { confirmLabel: t("settings.backup_import_confirm_btn") }))) return;
    setRestore("running");
    setPreviousData(null);
    try {
      const result = await importData(path);
      setPreviousData(result.backup_path);
      if (result.restarting) {
        setRestore("restarting");
        reloadTimer = setTimeout(() => window.location.reload(), 4000);
      } else {
        setRestore("manual");
      }
    } catch (failure) {
      setRestoreError(errorText(failure));
      setRestore("idle");
    }
  }

  return (
    <div class="settings-backup">
      <p class="settings-hint">{t(platformKey("settings.backup_hint", isMacPlatform()))}</p>
      <div class="settings-block backup-export">
        <h2 class="settings-block-title">{t("settings.backup_export_title")}</h2>
        <p class="settings-hint">{t("settings.backup_export_hint")}</p>
        <Show when={!desktop}>
          <p class="settings-hint-small">{t("preferences.backup_saved_on_host")}</p>
        </Show>
        <p class="settings-note settings-warning">{t("settings.backup_secret_note")}</p>
        <div class="settings-actions">
          <Button class="settings-button" variant="primary" data-action="export" disabled={exporting()} onClick={() => void runExport()}>
            {exporting() ? t("settings.backup_exporting") : t("settings.backup_export_btn")}
          </Button>
        </div>
        <Show when={exporting()}>
          <div class="settings-progress" role="progressbar" aria-label={t("settings.backup_exporting")}>
            <span class="settings-progress-bar" />
          </div>
        </Show>
        <Show when={exported()}>
          {(result) => (
            <div class="backup-result" role="status">
              <p class="backup-done">
                {t("settings.backup_export_done")}
                <Show when={result().size_label}> ({result().size_label})</Show>
              </p>
              <code class="backup-path">{result().archive_path}</code>
              <Show when={result().warnings.length > 0}>
                <p class="settings-hint-small">{t("preferences.backup_warnings")}</p>
                <ul class="backup-warnings">
                  <For each={result().warnings}>{(warning) => <li>{warning}</li>}</For>
                </ul>
              </Show>
            </div>
          )}
        </Show>
        <Show when={exportError()}>
          <p class="settings-inline-error" role="alert">
            {exportError()}
          </p>
        </Show>
      </div>

      <div class="settings-block backup-import">
        <h2 class="settings-block-title">{t("settings.backup_import_title")}</h2>
        <p class="settings-hint">{t("settings.backup_import_hint")}</p>
        <p class="settings-note settings-warning">{t("settings.backup_import_warning")}</p>
        <Show when={restore() !== "restarting"}>
          <form
            class="backup-import-form"
            onSubmit={(e) => {
              e.preventDefault();
              void runRestore();
            }}
          >
            <Show when={!desktop}>
              <label class="settings-field">
                <span class="settings-row-label">{t("preferences.backup_path_label")}</span>
                <input
                  class="settings-input kit-input"
                  data-field="archive-path"
                  spellcheck={false}
                  autocomplete="off"
                  placeholder={`…/${backupFileName(new Date())}`}
                  value={archivePath()}
                  onInput={(e) => {
                    setArchivePath(e.currentTarget.value);
                    setRestoreError("");
                  }}
                  onKeyDown={(e) => {
                    if (e.key === "Enter" && isImeComposing(e)) e.preventDefault();
                  }}
                />
              </label>
            </Show>
            <div class="settings-actions">
              <Button
                type="submit"
                class="settings-button"
                data-action="restore"
                disabled={restore() === "running" || (!desktop && archivePath().trim() === "")}
              >
                {restore() === "running" ? t("settings.backup_importing") : t("settings.backup_import_btn")}
              </Button>
            </div>
          </form>
        </Show>
        <Show when={restore() === "restarting" || restore() === "manual"}>
          <div class="backup-result" role="status">
            <p class="backup-done">{restore() === "restarting" ? t("settings.backup_import_restarting") : t("settings.backup_import_manual")}</p>
            <Show when={previousData()}>
              {(path) => (
                <>
                  <p class="settings-hint-small">{t("preferences.backup_previous_data")}</p>
                  <code class="backup-path" data-field="backup-path">
                    {path()}
                  </code>
                </>
              )}
            </Show>
          </div>
        </Show>
        <Show when={restoreError()}>
          <p class="settings-inline-error" role="alert">
            {restoreError()}
          </p>
        </Show>
      </div>
    </div>
  );
}
