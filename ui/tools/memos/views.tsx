// The memo side of the Memos tab: the list in the sidebar, the empty main pane
// and the memo editor as the open item.
import { Show } from "solid-js";
import type { Detail } from "../../main/frame/facade";
import { MemoEditorView } from "./MemoEditorView";
import { MemoList } from "./MemoList";
import "./memos.css";

/** The main pane while no memo is open: the faint product mark. */
export function MemoPane() {
  return (
    <div class="empty-pane">
      <span class="empty-pane-mark" aria-hidden="true">
        Korvel
      </span>
    </div>
  );
}

/** The open memo. Each opening (a new object from the frame) gets its own editor, which saves when it goes. */
export function MemoDetail(props: { detail: Detail }) {
  const memo = () => (props.detail.kind === "memo" ? props.detail : null);
  return (
    <Show when={memo()} keyed>
      {(d) => <MemoEditorView filename={d.filename} isNew={d.isNew} />}
    </Show>
  );
}

/** The tab's list under the tab bar (the Memos/Log switch above it belongs to the frame). */
export function MemoSidebar() {
  return <MemoList />;
}
