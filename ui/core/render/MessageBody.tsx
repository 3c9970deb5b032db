import "./render.css";
import { For, Match, Switch, createMemo } from "solid-js";
import { ArtifactFrame } from "./ArtifactFrame";
import { splitArtifacts } from "./artifacts";
import { renderMessageHtml, type MessageRole } from "./renderMessageHtml";

/** The body of one chat line: Markdown and artifact frames for answers, plain text otherwise. */
export function MessageBody(props: { text: string; role?: MessageRole }) {
  const role = () => props.role ?? "assistant";
  const segments = createMemo(() =>
    role() === "assistant"
      ? splitArtifacts(props.text)
      : [{ kind: "plain" as const, text: props.text }],
  );
  return (
    <div class="message-body">
      <For each={segments()}>
        {(segment) => (
          <Switch>
            <Match when={segment.kind === "artifact" && segment}>
              {(artifact) => <ArtifactFrame html={artifact().html} />}
            </Match>
            <Match when={segment.kind === "markdown" && segment}>
              {(md) => <div class="markdown-body" innerHTML={renderMessageHtml(md().text, "assistant")} />}
            </Match>
            <Match when={segment.kind === "plain" && segment}>
              {(plain) => <div class="plain-body" innerHTML={renderMessageHtml(plain().text, role())} />}
            </Match>
          </Switch>
        )}
      </For>
    </div>
  );
}
