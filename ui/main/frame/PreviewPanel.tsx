import { Show } from "solid-js";
import { isDesktop, openLocalPath } from "../../core/gateway";
import { t } from "../../core/i18n";
import { MessageBody } from "../../core/render";
import type { PreviewState } from "../logic/navigation";
import { closePreview, openSkill } from "./navigation";

/** Read-only content (a local file, a skill output) rendered like an answer. */
export function PreviewPanel(props: { state: PreviewState }) {
  const back = () => {
    const skill = props.state.backToSkillId;
    if (skill) openSkill(skill);
    else closePreview();
  };
  return (
    <section class="preview-detail" data-key={props.state.key}>
      <header class="preview-header">
        <Show when={props.state.backToSkillId || props.state.filePath}>
          <button type="button" class="preview-back icon-btn" title={t("preview.back")} aria-label={t("preview.back")} onClick={back}>
            ←
          </button>
        </Show>
        <h2 class="preview-title">{props.state.title}</h2>
        <Show when={isDesktop() && props.state.filePath}>
          {(path) => (
            <button
              type="button"
              class="preview-open-external"
              onClick={() => void openLocalPath(path()).catch(() => {})}
            >
              {t("preview.openExternal")}
            </button>
          )}
        </Show>
      </header>
      <div class="preview-body">
        <MessageBody text={props.state.content} role="assistant" />
      </div>
    </section>
  );
}
