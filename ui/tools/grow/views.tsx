import type { Detail } from "../../main/frame/facade";
import { ComingSoon } from "../../main/frame/facade";

export function GrowThemeDetail(_props: { detail: Detail }) {
  return <ComingSoon textKey="coming.detail" />;
}

export function GrowImportDetail(_props: { detail: Detail }) {
  return <ComingSoon textKey="coming.detail" />;
}
