import { ComingSoon } from "../../main/frame/facade";

export function DiaryPane() {
  return <ComingSoon textKey="coming.diary" />;
}

/** The tab's list under the tab bar. */
export function DiarySidebar() {
  return null;
}
