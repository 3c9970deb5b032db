import "./board.css";
import { Board } from "./Board";
import { RequestPane } from "./RequestForm";

/** The Agents tab's main area while no task is open: the proposal request form and the briefing. */
export function AgentPane() {
  return <RequestPane />;
}

/** The Agents tab's sidebar list: the task board. */
export function AgentSidebar() {
  return <Board />;
}
