// Texts of the Projects tab of the agent area beyond the shared key list.
import type { projectsTexts as english } from "../en/projects";

export const projectsTexts: Record<keyof typeof english, string> = {
  "project.move_up": "上へ移動",
  "project.move_down": "下へ移動",
  "project.reorder_hint": "Alt+↑ / Alt+↓ で一覧の順番を入れ替えられます。",
  "project.moved": "移動後の位置:",
};
