// Skills, skill templates, the diary (read through skills) and schedules.
import {
  api,
  DELETE,
  errorOf,
  getS,
  jsonBody,
  list,
  POST_EMPTY,
  readLenient,
  record,
  requestStatusWithError,
  send,
  sendS,
  text,
  withQuery,
  type Json,
} from "./http";
import { statusError } from "../gateway";
import type {
  DiaryEntry,
  DiaryReview,
  Schedule,
  Skill,
  SkillEnvRequirement,
  SkillOutput,
  SkillResult,
  SkillRun,
  SkillTemplate,
  SkillView,
} from "./types";

/** Runs any skill by id; the whole answer is returned, `ok` and `status` are the caller's to judge. */
export function runSkill(skillId: string, args: Json = {}): Promise<SkillResult> {
  return sendS(api`/api/skill/${skillId}`, jsonBody({ args })) as Promise<SkillResult>;
}

export async function listDiary(args: Json = {}): Promise<{ items: DiaryEntry[]; reviews: DiaryReview[] }> {
  const data = record<Json>((await runSkill("diary-list", args)).data) ?? {};
  return { items: list<DiaryEntry>(data.items), reviews: list<DiaryReview>(data.reviews) };
}

export async function readDiaryEntry(date: string): Promise<DiaryEntry | null> {
  const data = record<Json>((await runSkill("diary-read", { date })).data) ?? {};
  return record<DiaryEntry>(data.entry);
}

export async function listSkills(): Promise<Skill[]> {
  return list<Skill>((await getS(api`/api/skills`)).skills);
}

export async function fetchSkill(skillId: string): Promise<{ skill: Skill | null; outputs: SkillOutput[] }> {
  const body = await getS(api`/api/skills/${skillId}`);
  return { skill: record<Skill>(body.skill), outputs: list<SkillOutput>(body.outputs) };
}

export async function deleteSkill(skillId: string): Promise<void> {
  await requestStatusWithError(api`/api/skills/${skillId}`, DELETE);
}

export interface SkillViewRange {
  from?: string;
  to?: string;
  limit?: number;
}

export async function fetchSkillView(skillId: string, range: SkillViewRange = {}): Promise<SkillView> {
  const limit = typeof range.limit === "number" && Number.isFinite(range.limit) ? range.limit : undefined;
  const path = withQuery(api`/api/skills/${skillId}/view`, { from: range.from, to: range.to, limit });
  const body = await requestStatusWithError(path, {});
  const view = record<SkillView>(body.view);
  if (!view) throw new Error("view not available");
  return view;
}

export async function listSkillRuns(skillId: string, limit = 10): Promise<SkillRun[]> {
  return list<SkillRun>((await getS(`${api`/api/skills/${skillId}/runs`}?limit=${encodeURIComponent(limit)}`)).runs);
}

export async function updateSkillFromTemplate(skillId: string, force = false): Promise<Json | null> {
  const response = await send(api`/api/skills/${skillId}/template-update`, jsonBody({ force }));
  const body = await readLenient(response);
  const result = record<Json>(body.result);
  if (!response.ok) {
    const message = errorOf(body) ?? (result ? errorOf(result) : undefined);
    throw message ? new Error(message) : statusError(response.status);
  }
  return result;
}

export async function listSkillTemplates(): Promise<SkillTemplate[]> {
  return list<SkillTemplate>((await getS(api`/api/skill-templates`)).templates);
}

export async function fetchSkillTemplate(templateId: string): Promise<{ skill: Skill | null; env: SkillEnvRequirement[] }> {
  const body = await getS(api`/api/skill-templates/${templateId}`);
  return { skill: record<Skill>(body.skill), env: list<SkillEnvRequirement>(body.env) };
}

export async function importSkillTemplate(templateId: string): Promise<void> {
  await requestStatusWithError(api`/api/skill-templates/${templateId}/import`, POST_EMPTY);
}

export async function fetchSkillOutput(skillId: string, fileName: string): Promise<string> {
  return text((await getS(api`/api/skill-outputs/${skillId}/${fileName}`)).content);
}

export async function listSchedules(): Promise<Schedule[]> {
  return list<Schedule>((await getS(api`/api/schedules`)).schedules);
}
