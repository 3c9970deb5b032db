import type { Detail } from "../../main/frame/facade";
import { ComingSoon } from "../../main/frame/facade";

export function MemoPane() {
  return <ComingSoon textKey="coming.memo" />;
}

export function MemoDetail(_props: { detail: Detail }) {
  return <ComingSoon textKey="coming.detail" />;
}

/** The tab's list under the tab bar. */
export function MemoSidebar() {
  return null;
}
