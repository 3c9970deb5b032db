import type { Detail } from "../../main/frame/facade";
import { ComingSoon } from "../../main/frame/facade";

export function SchedulesDetail(_props: { detail: Detail }) {
  return <ComingSoon textKey="coming.detail" />;
}
