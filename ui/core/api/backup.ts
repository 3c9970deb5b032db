// Data backup and restore.
import { api, count, flag, jsonBody, list, requestE, text, whenSet } from "./http";

export interface ExportResult {
  ok: true;
  archive_path: string;
  byte_size: number;
  size_label: string;
  items: unknown[];
  warnings: string[];
}

export interface ImportResult {
  ok: true;
  backup_path: string | null;
  entry_count: number;
  restarting: boolean;
  dev_link: boolean;
}

export async function exportData(outFile?: string): Promise<ExportResult> {
  const body = await requestE(api`/api/data/export`, jsonBody(whenSet({ out_file: outFile })));
  return {
    ok: true,
    archive_path: text(body.archive_path),
    byte_size: count(body.byte_size),
    size_label: text(body.size_label),
    items: list(body.items),
    warnings: list<string>(body.warnings),
  };
}

export async function importData(archivePath: string): Promise<ImportResult> {
  const body = await requestE(api`/api/data/import`, jsonBody({ archive_path: archivePath }));
  return {
    ok: true,
    backup_path: typeof body.backup_path === "string" && body.backup_path ? body.backup_path : null,
    entry_count: count(body.entry_count),
    restarting: flag(body.restarting),
    dev_link: flag(body.dev_link),
  };
}
