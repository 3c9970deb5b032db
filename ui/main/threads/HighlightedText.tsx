import { For } from "solid-js";
import { highlightSegments } from "../logic/highlight";

/** Text with every occurrence of the query marked; rendered as text nodes only. */
export function HighlightedText(props: { text: string; query: string }) {
  return (
    <For each={highlightSegments(props.text, props.query)}>
      {(segment) => (segment.match ? <mark class="hit-mark">{segment.text}</mark> : segment.text)}
    </For>
  );
}
