// The agent area's entry: the Agents tab (task board), the Projects tab, the
// task and project items, and the connection sections of the settings. Each
// part keeps its views, state and rules in its own folder; views load in their
// own chunks when first shown, hooks are registered eagerly.
import { lazy, type Component } from "solid-js";
import type { AreaEntry } from "../main/frame/facade";
import { hooks as projectHooks } from "./projects/hooks";

function view<M, K extends keyof M>(load: () => Promise<M>, name: K) {
  return lazy(() => load().then((m) => ({ default: m[name] as Component<any> })));
}

const board = () => import("./board/views");
const task = () => import("./task/views");
const projects = () => import("./projects/views");
const connections = () => import("./connections/views");

export const agentArea: AreaEntry = {
  name: "agent",
  panes: {
    agent: { sidebar: view(board, "AgentSidebar"), main: view(board, "AgentPane") },
    projects: { sidebar: view(projects, "ProjectsSidebar"), main: view(projects, "ProjectsPane") },
  },
  details: {
    agentTask: view(task, "TaskDetail"),
    project: view(projects, "ProjectDetail"),
  },
  settingsSections: {
    projects: view(connections, "ProjectsSection"),
    externalServices: view(connections, "ExternalServicesSection"),
    channels: view(connections, "ChannelsSection"),
  },
  hooks: { ...projectHooks },
};
