import { ComingSoon } from "../../main/frame/facade";

/** The Agents tab: the task board and the proposal request form. */
export function AgentPane() {
  return <ComingSoon textKey="coming.agent" />;
}
