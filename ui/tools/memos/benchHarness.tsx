// In-page harness for the memo bench: the real memo list, fed by the page's
// stand-in for GET /api/memos and the meaning search.
import "../../core/theme.css";
import "./memos.css";
import { render } from "solid-js/web";
import { MemoList } from "./MemoList";
import { reloadMemos } from "./state";

const nextPaint = () => new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 0)));

declare global {
  interface Window {
    korvelMemos: unknown;
  }
}

let dispose: (() => void) | null = null;

window.korvelMemos = {
  load: () => reloadMemos(),
  async mount() {
    dispose?.();
    const out = document.getElementById("out")!;
    out.style.cssText = "display:flex;flex-direction:column;width:300px;height:800px;padding:8px";
    const start = performance.now();
    dispose = render(() => <MemoList />, out);
    const sync = performance.now() - start;
    await nextPaint();
    return { sync, painted: performance.now() - start, entries: document.querySelectorAll(".memo-item").length };
  },
  async type(value: string) {
    const input = document.querySelector<HTMLInputElement>(".memo-search-input")!;
    const start = performance.now();
    input.value = value;
    input.dispatchEvent(new Event("input", { bubbles: true }));
    const sync = performance.now() - start;
    await nextPaint();
    return { sync, painted: performance.now() - start, entries: document.querySelectorAll(".memo-item").length };
  },
  settle: () => new Promise((done) => setTimeout(done, 400)).then(nextPaint),
};
