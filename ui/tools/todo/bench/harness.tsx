// In-page harness for the to-do bench: the real To-do tab (sidebar and pane)
// over a stand-in list of to-dos; the gateway is never reached.
import "../../../core/theme.css";
import { render } from "solid-js/web";
import type { Todo } from "../../../core/api/types";
import { todoState } from "../state";
import type { TodoFilter } from "../rules";
import { TodoPane, TodoSidebar } from "../views";

// No gateway: every request answers with an empty, successful body.
window.fetch = async () => new Response("{}", { status: 200 });

/** `count` to-dos: a fifth overdue, most over the next 60 days (some timed, some repeating), some undated, some done. */
function makeTodos(count: number): Todo[] {
  const now = new Date();
  const day = (offset: number, h = 12, m = 0) => new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset, h, m).toISOString();
  return Array.from({ length: count }, (_, i) => {
    const kind = i % 10;
    const todo: Todo = { id: `t${i}`, text: `To-do number ${i}: check the report and reply to the thread`, status: "open" };
    if (kind < 2) todo.due = day(-1 - (i % 9));
    else if (kind < 7) todo.due = day(i % 60, i % 3 === 0 ? 9 + (i % 8) : 12, i % 3 === 0 ? 30 : 0);
    else if (kind === 8) todo.status = "done";
    if (kind === 3) todo.recur = "weekly:MON,THU";
    if (kind === 4) todo.note = "A short note that goes with this to-do.";
    return todo;
  });
}

render(
  () => (
    <div class="layout" style={{ height: "100vh" }}>
      <aside class="sidebar">
        <div class="sidebar-list">
          <TodoSidebar />
        </div>
      </aside>
      <main class="chat-area">
        <div class="main-panel">
          <TodoPane />
        </div>
      </main>
    </div>
  ),
  document.getElementById("out")!,
);

const frame = () => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => done())));

Object.assign(window, {
  korvelTodo: {
    async load(count: number) {
      todoState.setItems(makeTodos(count));
      await frame();
      return document.querySelectorAll(".todo-list:not(.todo-list-off) .todo-row").length;
    },
    /** Resolves once `count` rows are drawn (the rest come in steps after the first frame). */
    async drawn(count: number) {
      while (document.querySelectorAll(".todo-list:not(.todo-list-off) .todo-row").length < count) await frame();
      return document.querySelectorAll(".todo-list:not(.todo-list-off) .todo-row").length;
    },
    async clear() {
      todoState.setItems([]);
      await frame();
    },
    async filter(which: TodoFilter) {
      todoState.setFilter(which);
      await frame();
      return document.querySelectorAll(".todo-list:not(.todo-list-off) .todo-row").length;
    },
    /** Types `text` into the composer one character at a time; per keystroke, the time until the next frame. */
    async type(text: string) {
      const input = document.querySelector<HTMLInputElement>(".todo-composer-input")!;
      input.focus();
      const times: number[] = [];
      for (let k = 1; k <= text.length; k++) {
        const start = performance.now();
        input.value = text.slice(0, k);
        input.dispatchEvent(new InputEvent("input", { bubbles: true }));
        // Forces style and layout of the change, as the frame would.
        void input.getBoundingClientRect();
        void document.querySelector(".todo-composer-backdrop")?.getBoundingClientRect();
        times.push(performance.now() - start);
        await new Promise((done) => setTimeout(done, 0));
      }
      input.value = "";
      input.dispatchEvent(new InputEvent("input", { bubbles: true }));
      return times;
    },
  },
});
