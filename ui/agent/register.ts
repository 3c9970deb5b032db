// The agent area's entry: the Agents and Projects tabs and the task and project
// items. Its views load in their own chunk when first shown.
import { lazy } from "solid-js";
import type { AreaEntry } from "../main/frame/facade";

const views = () => import("./views");
const AgentPane = lazy(() => views().then((m) => ({ default: m.AgentPane })));
const ProjectsPane = lazy(() => views().then((m) => ({ default: m.ProjectsPane })));
const ItemPane = lazy(() => views().then((m) => ({ default: m.ItemPane })));

export const agentArea: AreaEntry = {
  name: "agent",
  panes: { agent: { main: AgentPane }, projects: { main: ProjectsPane } },
  details: { agentTask: ItemPane, project: ItemPane },
};
