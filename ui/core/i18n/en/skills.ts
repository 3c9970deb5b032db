// Texts of the skills part of the tools area beyond the shared key list.
export const skillsTexts = {
  "skills.dashboard": "Dashboard",
  "skills.dashboard_reload": "Reload",
  "skills.dashboard_close": "Close",
  "skills.schedule_edit": "Edit in Schedules",
  "skills.comment_label": "Comment on this skill",
  "skills.status_term": "status",
};
