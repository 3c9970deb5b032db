import { ComingSoon, type Detail } from "../../main/frame/facade";

/** One agent task open in the Agents tab. */
export function TaskDetail(_props: { detail: Detail }) {
  return <ComingSoon textKey="coming.detail" />;
}
