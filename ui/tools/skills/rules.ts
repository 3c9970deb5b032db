// Pure rules of the skills page: template groups and their order, a
// template's status and action, the order of skill cards, what a skill's
// flags allow, the run list and its paging, and the dashboard document.
import type { Skill, SkillResult, SkillRun, SkillTemplate } from "../../core/api/types";

export const TEMPLATE_GROUPS = ["todo", "memo", "schedule", "profile", "diary", "model", "other"] as const;
export type TemplateGroup = (typeof TEMPLATE_GROUPS)[number];

/** The part of the id before the first "-"; an unknown prefix belongs to "other". */
export function templateGroup(id: string): TemplateGroup {
  const dash = id.indexOf("-");
  const prefix = dash < 0 ? id : id.slice(0, dash);
  return (TEMPLATE_GROUPS as readonly string[]).includes(prefix) && prefix !== "other" ? (prefix as TemplateGroup) : "other";
}

export type TemplateAction = "import" | "update" | "replace";

export interface TemplateStatus {
  /** Dictionary key of the status label, or null when the runtime is shown instead. */
  labelKey: string | null;
  action: TemplateAction | null;
  rank: number;
}

/** First matching condition wins. */
export function templateStatus(t: SkillTemplate): TemplateStatus {
  if (t.conflict) return { labelKey: "skills.templates.status_conflict", action: null, rank: 4 };
  if (t.local_modified && t.update_available) return { labelKey: "skills.templates.status_local_update", action: "replace", rank: 0 };
  if (t.local_modified) return { labelKey: "skills.templates.status_local", action: "replace", rank: 0 };
  if (t.update_available) return { labelKey: "skills.templates.status_update", action: "update", rank: 1 };
  if (t.installed && t.missing_env) return { labelKey: "skills.templates.status_needs_env", action: null, rank: 3 };
  if (t.installed) return { labelKey: "skills.templates.status_installed", action: null, rank: 3 };
  return { labelKey: null, action: "import", rank: 2 };
}

export const ACTION_KEYS: Record<TemplateAction, string> = {
  import: "skills.templates.action_import",
  update: "skills.templates.action_update",
  replace: "skills.templates.action_replace",
};

export interface TemplateGroupBlock {
  group: TemplateGroup;
  templates: SkillTemplate[];
}

/** Groups in their fixed order ("other" last); inside a group by rank, then by name. */
export function groupTemplates(templates: readonly SkillTemplate[]): TemplateGroupBlock[] {
  const byGroup = new Map<TemplateGroup, SkillTemplate[]>();
  for (const t of templates) {
    const g = templateGroup(t.id);
    const list = byGroup.get(g) ?? [];
    list.push(t);
    byGroup.set(g, list);
  }
  return TEMPLATE_GROUPS.filter((g) => byGroup.has(g)).map((group) => ({
    group,
    templates: [...byGroup.get(group)!].sort(
      (a, b) => templateStatus(a).rank - templateStatus(b).rank || compareText(a.name ?? "", b.name ?? ""),
    ),
  }));
}

/**
 * `items` in the order a page already shows them (`shown`, by id), so a list
 * does not reorder under the user after an import or a switch; items not
 * shown yet follow in their own order.
 */
export function keepShownOrder<T>(items: readonly T[], shown: readonly string[], id: (item: T) => string): T[] {
  const place = new Map(shown.map((key, index) => [key, index]));
  const known = items.filter((item) => place.has(id(item))).sort((a, b) => place.get(id(a))! - place.get(id(b))!);
  return [...known, ...items.filter((item) => !place.has(id(item)))];
}

function compareText(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

/** Only the value false counts as disabled. */
export function isEnabled(skill: Pick<Skill, "enabled"> | null | undefined): boolean {
  return skill?.enabled !== false;
}

/** Custom and built-in skills, each with the enabled ones first and the gateway's order kept otherwise. */
export function splitSkills(skills: readonly Skill[]): { custom: Skill[]; builtin: Skill[] } {
  const enabledFirst = (list: Skill[]) => [...list.filter(isEnabled), ...list.filter((s) => !isEnabled(s))];
  return {
    custom: enabledFirst(skills.filter((s) => !s.builtin)),
    builtin: enabledFirst(skills.filter((s) => s.builtin === true)),
  };
}

export interface SkillControls {
  /** The enable switch is shown. */
  toggle: boolean;
  /** The menu with Delete is shown. */
  remove: boolean;
  /** Run is offered: an enabled skill of the user's own that declares no arguments. */
  run: boolean;
}

/**
 * What the detail offers for a skill. Built-in skills are never deleted; a
 * skill the gateway marks as not switchable off (one the app itself relies
 * on) has no enable switch.
 */
export function skillControls(skill: Skill | null | undefined, builtinHint = false): SkillControls {
  const builtin = skill?.builtin === true || (skill?.builtin === undefined && builtinHint);
  const canDisable = skill?.can_disable !== false;
  const canDelete = skill?.can_delete !== false;
  const declared = skill?.arguments;
  const takesArguments = Array.isArray(declared) ? declared.length > 0 : declared != null && typeof declared === "object";
  return { toggle: canDisable, remove: !builtin && canDelete, run: !!skill && !builtin && isEnabled(skill) && !takesArguments };
}

/** What a run row says: why a failed run failed (its error, else its summary), else the run's summary. */
export function runMessage(run: SkillRun): string {
  const text = (value: unknown) => (typeof value === "string" ? value.trim() : "");
  const failed = run.ok === false || run.status === "error";
  return (failed && text(run.error)) || text(run.summary);
}

/** The failure text of a skill run's answer, or null when it succeeded. */
export function runFailure(result: SkillResult | null | undefined, fallback: string): string | null {
  if (!result) return fallback;
  if (result.ok === false || result.status === "error") {
    return (typeof result.error === "string" && result.error) || (typeof result.summary === "string" && result.summary) || fallback;
  }
  return null;
}

/** Newest first, by the finish time compared as text (missing counts as empty). */
export function sortRuns(runs: readonly SkillRun[]): SkillRun[] {
  const at = (r: SkillRun) => (typeof r.finished_at === "string" ? r.finished_at : "");
  return [...runs].sort((a, b) => compareText(at(b), at(a)));
}

export const RUNS_SHOWN_FIRST = 3;

/** The runs on screen and how many the "Show more" button would add (0: no button). */
export function pageRuns(runs: readonly SkillRun[], showAll: boolean): { shown: SkillRun[]; hidden: number } {
  if (showAll || runs.length <= RUNS_SHOWN_FIRST) return { shown: [...runs], hidden: 0 };
  return { shown: runs.slice(0, RUNS_SHOWN_FIRST), hidden: runs.length - RUNS_SHOWN_FIRST };
}

/**
 * A finish time in the local date format with a 24-hour clock, as the
 * schedule beside it ("Daily at 23:50"); the raw text when it does not parse.
 */
export function runTime(value: unknown, language: string): string {
  if (typeof value !== "string" || value === "") return "";
  const ms = Date.parse(value);
  if (Number.isNaN(ms)) return value;
  return new Date(ms).toLocaleString(language === "ja" ? "ja-JP" : "en-US", { dateStyle: "medium", timeStyle: "short", hourCycle: "h23" });
}

/** The message the comment box hands to a new conversation. */
export function commentMessage(skillId: string, text: string, language: string): string {
  return language === "ja" ? `スキル \`${skillId}\` について: ${text}` : `About skill \`${skillId}\`: ${text}`;
}

/** The dashboard's policy: its own inline code and styles, images from data, nothing from the network. */
export const DASHBOARD_POLICY = "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:";

/**
 * The dashboard page as the frame gets it: the gateway's document with the
 * policy placed first in its head (a page cannot loosen a policy once given,
 * whatever it declares after), so a page without its own policy is still cut
 * off from the network.
 */
export function dashboardDocument(html: string): string {
  const meta = `<meta http-equiv="Content-Security-Policy" content="${DASHBOARD_POLICY}"><meta name="referrer" content="no-referrer">`;
  const head = /<head(\s[^>]*)?>/i.exec(html);
  if (head) return html.slice(0, head.index + head[0].length) + meta + html.slice(head.index + head[0].length);
  const doctype = /^\s*<!doctype[^>]*>/i.exec(html);
  const start = doctype ? doctype[0].length : 0;
  return `${html.slice(0, start)}<head>${meta}</head>${html.slice(start)}`;
}
