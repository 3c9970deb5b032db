// Every area of the main window, registered once when the window's code loads.
// Adding an area is one folder with its `register.ts` and one line here.
import { agentArea } from "../agent/register";
import { settingsArea } from "../settings/register";
import { toolsArea } from "../tools/register";
import { registerArea } from "./frame/registry";
import { mainArea } from "./register";

export const AREAS = [mainArea, agentArea, toolsArea, settingsArea];

let registered = false;

/** Registers every area; later calls change nothing. */
export function registerAreas(): void {
  if (registered) return;
  registered = true;
  for (const area of AREAS) registerArea(area);
}
