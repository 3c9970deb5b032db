// The environment status screen: what the Mac has, the next step and its instructions.

/**
 * What `check_environment` reports. The three tools carry their version text, or null when
 * not found; a plain flag is accepted as well.
 */
export interface EnvStatus {
  node: string | boolean | null;
  python: string | boolean | null;
  brew: boolean;
  korvel: string | boolean | null;
  gateway_running: boolean;
  bundled: boolean;
}

export type EnvStepKind = "install-node" | "install-python" | "install-korvel" | "start-gateway";

/** A tool counts as present whenever its member is not null (nor false). */
function present(value: string | boolean | null | undefined): boolean {
  return value !== null && value !== undefined && value !== false;
}

/** The next step, or null when everything is ready. */
export function nextEnvStep(s: EnvStatus): EnvStepKind | null {
  if (s.bundled) return s.gateway_running ? null : "start-gateway";
  if (!present(s.node)) return "install-node";
  if (!present(s.python)) return "install-python";
  if (!present(s.korvel)) return "install-korvel";
  if (!s.gateway_running) return "start-gateway";
  return null;
}

export const NODE_DOWNLOAD = { url: "https://nodejs.org/ja/download", label: "nodejs.org" } as const;
export const PYTHON_DOWNLOAD = { url: "https://www.python.org/downloads/macos/", label: "python.org" } as const;

export interface EnvInstructions {
  titleKey: string;
  hintKey: string;
  command?: string;
  link?: { url: string; label: string };
}

export function envInstructions(kind: EnvStepKind, brew: boolean): EnvInstructions {
  switch (kind) {
    case "install-node":
      return brew
        ? { titleKey: "env.node_missing_title", hintKey: "env.brew_hint", command: "brew install node" }
        : { titleKey: "env.node_missing_title", hintKey: "env.official_hint", link: { ...NODE_DOWNLOAD } };
    case "install-python":
      return brew
        ? { titleKey: "env.python_missing_title", hintKey: "env.brew_hint", command: "brew install python" }
        : { titleKey: "env.python_missing_title", hintKey: "env.official_hint", link: { ...PYTHON_DOWNLOAD } };
    case "install-korvel":
      return {
        titleKey: "env.cli_missing_title",
        hintKey: "env.cli_missing_hint",
        command: "npm install -g korvel && korvel service install",
      };
    case "start-gateway":
      return { titleKey: "env.gateway_down_title", hintKey: "env.gateway_down_hint", command: "korvel service install" };
  }
}

/** Which controls the action card shows for a step. */
export interface ActionCard {
  instructions: EnvInstructions;
  /** The command block plus the copy and Terminal buttons. */
  showCommand: boolean;
  startButton: boolean;
  linkButton: boolean;
}

export function actionCard(s: EnvStatus): ActionCard | null {
  const kind = nextEnvStep(s);
  if (kind === null) return null;
  const instructions = envInstructions(kind, s.brew);
  return {
    instructions,
    showCommand: instructions.command !== undefined && !s.bundled,
    startButton: kind === "start-gateway",
    linkButton: instructions.link !== undefined,
  };
}

export interface StatusRow {
  /** A dictionary key ("env.…") or a fixed product name. */
  label: string;
  labelIsKey: boolean;
  ok: boolean;
  /** The version text to show, or null to show "OK" / "Not found". */
  version: string | null;
}

function versionRow(label: string, value: string | boolean | null): StatusRow {
  return { label, labelIsKey: false, ok: present(value), version: typeof value === "string" && value !== "" ? value : null };
}

export function envStatusRows(s: EnvStatus): StatusRow[] {
  const gateway: StatusRow = { label: "env.gateway", labelIsKey: true, ok: s.gateway_running, version: null };
  if (s.bundled) {
    return [{ label: "env.bundled_runtime", labelIsKey: true, ok: true, version: null }, gateway];
  }
  return [versionRow("Node.js", s.node), versionRow("Python", s.python), versionRow("korvel CLI", s.korvel), gateway];
}

export interface CheckOutcome {
  ready: boolean;
  /** Start the gateway now (once per screen). */
  autoStart: boolean;
}

/** What one successful check leads to. Python is not needed for the automatic start. */
export function envCheckOutcome(s: EnvStatus, autoStartDone: boolean): CheckOutcome {
  if (s.gateway_running) return { ready: true, autoStart: false };
  const canStart = s.bundled || (present(s.node) && present(s.korvel));
  return { ready: false, autoStart: canStart && !autoStartDone };
}

export const ENV_POLL_MS = 3_000;
export const ENV_COPIED_MS = 2_000;
