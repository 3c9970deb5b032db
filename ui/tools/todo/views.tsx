import { ComingSoon } from "../../main/frame/facade";

export function TodoPane() {
  return <ComingSoon textKey="coming.todo" />;
}

/** The tab's list under the tab bar. */
export function TodoSidebar() {
  return null;
}
