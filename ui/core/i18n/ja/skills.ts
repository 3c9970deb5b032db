// Texts of the skills part of the tools area beyond the shared key list.
import type { skillsTexts as english } from "../en/skills";

export const skillsTexts: Record<keyof typeof english, string> = {
  "skills.dashboard": "ダッシュボード",
  "skills.dashboard_reload": "更新",
  "skills.dashboard_close": "閉じる",
  "skills.schedule_edit": "スケジュールで編集",
  "skills.comment_label": "このスキルへのコメント",
  "skills.status_term": "status",
};
