// The environment-variable section's rules: what a listed variable shows in
// place of its value, and which typed values a save sends.

const LENGTH_NOTE = /\s+\(len=\d+\)$/;

/** The masked value without its trailing length note; null when there is nothing to show. */
export function maskedPlaceholder(masked: string | undefined | null): string | null {
  if (!masked || masked === "<empty>") return null;
  const shown = masked.replace(LENGTH_NOTE, "");
  return shown === "" ? null : shown;
}

export interface NewEnvRow {
  id: string;
  key: string;
  value: string;
}

/**
 * The values a save sends: typed values of listed variables, then new rows
 * whose trimmed key and value are both filled, under the trimmed key with the
 * value as typed. Empty values are left out (they keep the stored value).
 */
export function collectEnvValues(typed: Readonly<Record<string, string>>, rows: readonly NewEnvRow[]): Record<string, string> {
  const values: Record<string, string> = {};
  for (const [name, value] of Object.entries(typed)) {
    if (typeof value === "string" && value !== "") values[name] = value;
  }
  for (const row of rows) {
    const key = row.key.trim();
    if (key !== "" && row.value.trim() !== "") values[key] = row.value;
  }
  return values;
}

/** A fresh identifier for a new row, so rows can be removed independently. */
export function newRowId(): string {
  return `row-${Math.random().toString(36).slice(2, 10)}`;
}

/** Whether a failed save was the gateway refusing a name or value (HTTP 400). */
export function isRefusal(failure: unknown): boolean {
  return failure instanceof Error && failure.message === "HTTP 400";
}
