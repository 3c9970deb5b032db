// The terminal's face and colours; the colours come from the style sheet's theme variables.

/**
 * The terminal's font stack. Apple systems name their own monospace faces.
 * Elsewhere only the generic name: fontconfig resolves it to a face with mono
 * spacing (and its wide CJK companion for Japanese), while a named face the
 * system lacks may be matched to a proportional one, which breaks the columns.
 */
export function terminalFontFamily(apple: boolean): string {
  return apple ? 'Menlo, Monaco, "SF Mono", monospace' : "monospace";
}

export interface TerminalColours {
  background: string;
  foreground: string;
  cursor: string;
  selectionBackground: string;
}

const VARIABLES: ReadonlyArray<[keyof TerminalColours, string, string]> = [
  ["background", "--terminal-bg", "#101010"],
  ["foreground", "--terminal-text", "#e6e6e6"],
  ["cursor", "--terminal-cursor", "#35a869"],
  ["selectionBackground", "--terminal-selection", "rgba(53, 168, 105, 0.3)"],
];

/** Reads the four colours from the root element; an empty or missing value falls back. */
export function terminalColours(read: (name: string) => string | null | undefined = rootVariable): TerminalColours {
  const colours = {} as TerminalColours;
  for (const [member, variable, fallback] of VARIABLES) {
    colours[member] = (read(variable) ?? "").trim() || fallback;
  }
  return colours;
}

function rootVariable(name: string): string {
  try {
    return getComputedStyle(document.documentElement).getPropertyValue(name);
  } catch {
    return "";
  }
}
