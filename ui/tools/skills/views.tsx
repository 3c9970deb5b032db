import type { Detail } from "../../main/frame/facade";
import { ComingSoon } from "../../main/frame/facade";

/** The skills page (a settings section). */
export function SkillsSection() {
  return <ComingSoon textKey="coming.detail" />;
}

export function SkillDetail(_props: { detail: Detail }) {
  return <ComingSoon textKey="coming.detail" />;
}

export function TemplateDetail(_props: { detail: Detail }) {
  return <ComingSoon textKey="coming.detail" />;
}
