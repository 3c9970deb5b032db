import { ComingSoon, type Detail } from "../../main/frame/facade";

/** The Projects tab's main pane. */
export function ProjectsPane() {
  return <ComingSoon textKey="coming.projects" />;
}

/** One project open in the Projects tab. */
export function ProjectDetail(_props: { detail: Detail }) {
  return <ComingSoon textKey="coming.detail" />;
}
