import "./render.css";
import { Index, Match, Switch, createMemo } from "solid-js";
import { ArtifactFrame } from "./ArtifactFrame";
import { splitArtifacts, type MessageSegment } from "./artifacts";
import { escapeHtml } from "./escapeHtml";
import { messageHtml } from "./markdownLoader";
import { renderPlainText } from "./plainText";
import type { MessageRole } from "./renderMessageHtml";

type Segment = MessageSegment | { kind: "plain"; text: string };

/**
 * The body of one chat line: Markdown and artifact frames for answers, plain
 * text otherwise. Segments are matched by position, so a streamed answer
 * updates in place and a finished artifact frame is not reloaded by later text.
 */
export function MessageBody(props: { text: string; role?: MessageRole }) {
  const role = () => props.role ?? "assistant";
  const segments = createMemo<Segment[]>(() =>
    role() === "assistant" ? splitArtifacts(props.text) : [{ kind: "plain", text: props.text }],
  );
  return (
    <div class="message-body">
      <Index each={segments()}>
        {(segment) => (
          <Switch>
            <Match when={segment().kind === "artifact"}>
              <ArtifactFrame html={(segment() as { html: string }).html} />
            </Match>
            <Match when={segment().kind === "markdown"}>
              <MarkdownSegment text={(segment() as { text: string }).text} />
            </Match>
            <Match when={segment().kind === "plain"}>
              <div class="plain-body" innerHTML={renderPlainText((segment() as { text: string }).text)} />
            </Match>
          </Switch>
        )}
      </Index>
    </div>
  );
}

/** One Markdown segment; its escaped text until the renderer has loaded. */
function MarkdownSegment(props: { text: string }) {
  const html = () => messageHtml(props.text, "assistant");
  return (
    <div
      class="markdown-body"
      classList={{ "markdown-pending": html() === null }}
      innerHTML={html() ?? escapeHtml(props.text ?? "")}
    />
  );
}
