// The skills page store, one per page: the skill, schedule and template lists,
// the template action under way with its feedback line, and the caches the
// skill and template details show at once when they open again.
import { batch, createSignal } from "solid-js";
import {
  importSkillTemplate,
  listSchedules,
  listSkills,
  listSkillTemplates,
  updateSkillFromTemplate,
} from "../../core/api/skills";
import type { Schedule, Skill, SkillEnvRequirement, SkillOutput, SkillRun, SkillTemplate } from "../../core/api/types";
import { errorText } from "../../core/gateway";
import { t } from "../../core/i18n";
import { confirmDialog } from "../../main/frame/facade";

const [skills, setSkills] = createSignal<Skill[]>([]);
const [schedules, setSchedules] = createSignal<Schedule[]>([]);
const [templates, setTemplates] = createSignal<SkillTemplate[]>([]);
const [busyTemplate, setBusyTemplate] = createSignal<string | null>(null);
const [feedback, setFeedback] = createSignal<{ text: string; error: boolean }>({ text: "", error: false });
const [loaded, setLoaded] = createSignal(false);
/** The template whose import or update has just been shown in the reloaded lists. */
const [settledTemplate, setSettledTemplate] = createSignal<{ id: string } | null>(null);
export { skills, schedules, templates, busyTemplate, feedback, loaded, settledTemplate };

/** Skill detail with its notes, by skill id. */
export const skillCache = new Map<string, { skill: Skill; outputs: SkillOutput[] }>();
/** Last list of runs, by skill id. */
export const runsCache = new Map<string, SkillRun[]>();
/** Template detail, by template id. */
export const templateCache = new Map<string, { skill: Skill | null; env: SkillEnvRequirement[] }>();

let generation = 0;

/**
 * Requests the three lists together and replaces them when all have answered.
 * A failed template request counts as none; a failed skill or schedule request
 * leaves every list as it was and is thrown to the caller.
 */
export async function reloadSkillsPage(): Promise<void> {
  const mine = ++generation;
  const [skillList, scheduleList, templateList] = await Promise.all([
    listSkills(),
    listSchedules(),
    listSkillTemplates().catch(() => [] as SkillTemplate[]),
  ]);
  // An older reload answering late must not undo a newer one.
  if (mine !== generation) return;
  batch(() => {
    setSkills(skillList);
    setSchedules(scheduleList);
    setTemplates(templateList);
    setLoaded(true);
  });
}

/** Reload for the frame and after changes: failures stay silent. */
export function reloadQuietly(): Promise<void> {
  return reloadSkillsPage().catch(() => {});
}

/** Drops a deleted skill from the list at once; the next reload confirms it. */
export function forgetSkill(id: string): void {
  skillCache.delete(id);
  runsCache.delete(id);
  setSkills((list) => list.filter((s) => s.id !== id));
}

/** Sets the shown state of one skill in the list. */
export function markEnabled(id: string, enabled: boolean): void {
  setSkills((list) => list.map((s) => (s.id === id ? { ...s, enabled } : s)));
  const cached = skillCache.get(id);
  if (cached) skillCache.set(id, { ...cached, skill: { ...cached.skill, enabled } });
}

/**
 * Imports, updates or (after a confirmation) force-replaces a template's
 * skill, then reloads the lists. One action at a time.
 */
export async function runTemplateAction(template: SkillTemplate): Promise<void> {
  if (busyTemplate() !== null) return;
  setFeedback({ text: "", error: false });
  if (template.conflict) {
    setFeedback({ text: t("skills.templates.conflict_hint"), error: true });
    return;
  }
  let force = false;
  if (template.local_modified) {
    if (!(await confirmDialog(t("skills.templates.replace_confirm")))) return;
    force = true;
  }
  if (busyTemplate() !== null) return;
  setBusyTemplate(template.id);
  try {
    if (template.installed) {
      await updateSkillFromTemplate(template.id, force);
      setFeedback({ text: t("skills.templates.updated"), error: false });
    } else {
      await importSkillTemplate(template.id);
      setFeedback({ text: t("skills.templates.imported"), error: false });
    }
    templateCache.delete(template.id);
    skillCache.delete(template.id);
    await reloadSkillsPage();
    setSettledTemplate({ id: template.id });
  } catch (error) {
    setFeedback({ text: errorText(error), error: true });
  } finally {
    setBusyTemplate(null);
  }
}

/** Clears the page for a test. */
export function resetSkillsStateForTest(): void {
  generation++;
  batch(() => {
    setSkills([]);
    setSchedules([]);
    setTemplates([]);
    setBusyTemplate(null);
    setFeedback({ text: "", error: false });
    setLoaded(false);
    setSettledTemplate(null);
  });
  skillCache.clear();
  runsCache.clear();
  templateCache.clear();
}
