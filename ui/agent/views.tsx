import { ComingSoon } from "../main/frame/facade";

export function AgentPane() {
  return <ComingSoon textKey="coming.agent" />;
}

export function ProjectsPane() {
  return <ComingSoon textKey="coming.projects" />;
}

export function ItemPane() {
  return <ComingSoon textKey="coming.detail" />;
}
