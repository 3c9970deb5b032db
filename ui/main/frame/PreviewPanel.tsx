import { Show, createUniqueId, onCleanup, onMount } from "solid-js";
import { isDesktop, openLocalPath } from "../../core/gateway";
import { t } from "../../core/i18n";
import { modalOpen } from "../../core/kit/layers";
import { MessageBody } from "../../core/render";
import type { PreviewState } from "../logic/navigation";
import { closePreview, openSkill } from "./navigation";
import { Button, IconButton } from "../../core/kit/button";

function isEditable(target: EventTarget | null): boolean {
  return target instanceof HTMLElement && (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName));
}

/**
 * Where the focus goes when the preview closes: the control that opened it,
 * or, when the view it sat in was rebuilt meanwhile, the same file's link there.
 */
function returnFocusLater(opener: Element | null, filePath: string | undefined): void {
  requestAnimationFrame(() => {
    if (document.activeElement && document.activeElement !== document.body) return;
    let target = opener instanceof HTMLElement && opener.isConnected ? opener : null;
    if (!target && filePath) {
      const links = [...document.querySelectorAll<HTMLElement>(".chat-area [data-file]")].filter((el) => el.dataset.file === filePath);
      target = links[links.length - 1] ?? null;
    }
    target?.focus({ preventScroll: true });
  });
}

/** Read-only content (a local file, a skill output) rendered like an answer. Escape goes back. */
export function PreviewPanel(props: { state: PreviewState }) {
  const titleId = createUniqueId();
  let title: HTMLHeadingElement | undefined;
  const back = () => {
    const skill = props.state.backToSkillId;
    if (skill) openSkill(skill);
    else closePreview();
  };
  const onKey = (event: KeyboardEvent) => {
    if (event.key !== "Escape" || event.defaultPrevented || event.isComposing || modalOpen() || isEditable(event.target)) return;
    event.preventDefault();
    back();
  };
  onMount(() => {
    const opener = document.activeElement;
    const filePath = props.state.filePath;
    title?.focus({ preventScroll: true });
    window.addEventListener("keydown", onKey);
    onCleanup(() => {
      window.removeEventListener("keydown", onKey);
      returnFocusLater(opener, filePath);
    });
  });
  return (
    <section class="preview-detail" data-key={props.state.key} aria-labelledby={titleId}>
      <header class="preview-header">
        <Show when={props.state.backToSkillId || props.state.filePath}>
          <IconButton label={t("preview.back")} tip class="preview-back header-back" onClick={back}>
            ←
          </IconButton>
        </Show>
        <h2 class="header-title preview-title" id={titleId} ref={title} tabIndex={-1}>
          {props.state.title}
        </h2>
        <Show when={isDesktop() && props.state.filePath}>
          {(path) => (
            <Button
              class="preview-open-external"
              onClick={() => void openLocalPath(path()).catch(() => {})}
            >
              {t("preview.openExternal")}
            </Button>
          )}
        </Show>
      </header>
      <div class="preview-body">
        <MessageBody text={props.state.content} role="assistant" />
      </div>
    </section>
  );
}
