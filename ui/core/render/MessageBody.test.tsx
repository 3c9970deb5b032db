import { fireEvent, render, waitFor } from "@solidjs/testing-library";
import { Show, createSignal } from "solid-js";
import { beforeAll, describe, expect, it, vi } from "vitest";

vi.mock("../gateway", () => ({ fileUrl: (p: string) => p, errorText: String }));

import { loadMarkdownRenderer } from "./markdownLoader";
import { MessageBody } from "./MessageBody";
import { LazyDialog } from "../kit/lazyDialog";

/** The document a frame hands to its artifact document when that has loaded. */
function postedDocument(frame: HTMLIFrameElement): unknown {
  const post = vi.spyOn(frame.contentWindow!, "postMessage").mockImplementation(() => {});
  frame.dispatchEvent(new Event("load"));
  const [message, target] = post.mock.calls.at(-1) ?? [];
  expect(target).toBe("*");
  return message;
}

// The renderer and the dialog load their code on first use; load both up front so that no test waits for them.
beforeAll(async () => {
  await Promise.all([loadMarkdownRenderer(), LazyDialog.preload()]);
});

describe("MessageBody", () => {
  it("renders answers segment by segment with sandboxed artifact frames", () => {
    const { container } = render(() => (
      <MessageBody text={"**before**\n```artifact\n<p id=a>art</p>\n```\nafter"} />
    ));
    const parts = Array.from(container.querySelector(".message-body")!.children);
    expect(parts.map((el) => el.className)).toEqual(["markdown-body", "chat-artifact", "markdown-body"]);
    expect(parts[0].querySelector("strong")?.textContent).toBe("before");
    const frame = container.querySelector<HTMLIFrameElement>("iframe.chat-artifact-frame")!;
    expect(frame.getAttribute("sandbox")).toBe("allow-scripts");
    expect(frame.getAttribute("referrerpolicy")).toBe("no-referrer");
    expect(frame.getAttribute("srcdoc")).toBeNull();
    expect(frame.getAttribute("src")).toBe("artifact.html");
    expect(postedDocument(frame)).toContain("<body><p id=a>art</p>\n</body>");
    expect(container.querySelector(".chat-artifact-bar")?.textContent).toContain("Artifact");
  });

  it("expands an artifact into a modal at the top of the document that closes on the backdrop, ✕ or Escape", async () => {
    const { container } = render(() => <MessageBody text={"```artifact\n<p>x</p>\n```"} />);
    const button = container.querySelector<HTMLButtonElement>(".chat-artifact-expand")!;
    const overlay = () => document.querySelector<HTMLElement>(".skill-view-modal");
    const expand = async () => {
      button.focus();
      fireEvent.click(button);
      await waitFor(() => expect(document.activeElement?.classList.contains("skill-view-close")).toBe(true));
      // Presses beside the dialog count from the moment after it opened.
      await new Promise((done) => setTimeout(done, 0));
    };
    expect(button.getAttribute("aria-label")).toBe("Expand");
    await expand();
    expect(container.contains(overlay())).toBe(false);
    // The box, its frame, the layer holding both, the document.
    expect(overlay()?.parentElement?.parentElement?.parentElement).toBe(document.body);
    const dialog = document.querySelector<HTMLElement>('[role="dialog"]')!;
    expect(document.getElementById(dialog.getAttribute("aria-labelledby")!)?.textContent).toBe("Artifact");
    expect(document.querySelector(".skill-view-close")?.getAttribute("aria-label")).toBe("Close");
    expect(document.querySelector("iframe.skill-view-frame")?.getAttribute("sandbox")).toBe("allow-scripts");
    fireEvent.pointerDown(overlay()!);
    fireEvent.click(overlay()!);
    expect(overlay()).not.toBeNull();

    const closers: [string, () => void][] = [
      ["backdrop", () => fireEvent.pointerDown(document.querySelector(".kit-dialog-backdrop")!)],
      ["close button", () => fireEvent.click(document.querySelector(".skill-view-close")!)],
      ["Escape", () => fireEvent.keyDown(document.activeElement!, { key: "Escape" })],
    ];
    for (const [name, close] of closers) {
      if (!overlay()) await expand();
      close();
      expect(overlay(), name).toBeNull();
      await waitFor(() => expect(document.activeElement, name).toBe(button));
    }
  });

  it("keeps the overlay open when its message is rebuilt and gives the focus to the new expand button", async () => {
    const [shown, setShown] = createSignal(true);
    const { container } = render(() => <Show when={shown()}>{<MessageBody text={"```artifact\n<p>kept</p>\n```"} />}</Show>);
    const first = container.querySelector<HTMLButtonElement>(".chat-artifact-expand")!;
    first.focus();
    fireEvent.click(first);
    setShown(false);
    setShown(true);
    expect(postedDocument(document.querySelector<HTMLIFrameElement>(".skill-view-frame")!)).toContain("<p>kept</p>");
    const second = container.querySelector<HTMLButtonElement>(".chat-artifact-expand")!;
    expect(second).not.toBe(first);
    fireEvent.click(document.querySelector(".skill-view-close")!);
    expect(document.querySelector(".skill-view-modal")).toBeNull();
    await waitFor(() => expect(document.activeElement).toBe(second));
  });

  it("keeps a finished artifact frame while more text streams in", () => {
    const [text, setText] = createSignal("a\n```artifact\n<p>x</p>\n```\n");
    const { container } = render(() => <MessageBody text={text()} />);
    const frame = container.querySelector("iframe")!;
    const src = vi.spyOn(frame, "src", "set");
    setText(text() + "more **text**");
    expect(container.querySelector("iframe")).toBe(frame);
    expect(src).not.toHaveBeenCalled();
    expect(container.querySelectorAll(".markdown-body")[1]?.querySelector("strong")?.textContent).toBe("text");
  });

  it("reloads a frame whose artifact changed and hands it the new document", () => {
    const [text, setText] = createSignal("```artifact\n<p>one</p>\n```");
    const { container } = render(() => <MessageBody text={text()} />);
    const frame = container.querySelector("iframe")!;
    const src = vi.spyOn(frame, "src", "set");
    setText("```artifact\n<p>two</p>\n```");
    expect(container.querySelector("iframe")).toBe(frame);
    expect(src).toHaveBeenCalledWith("artifact.html");
    expect(postedDocument(frame)).toContain("<p>two</p>");
  });

  it("shows other roles as one plain segment, artifacts included", () => {
    const { container } = render(() => <MessageBody role="user" text={"```artifact\n<b>x</b>\n```"} />);
    expect(container.querySelector("iframe")).toBeNull();
    expect(container.querySelector(".plain-body")?.textContent).toBe("```artifact<b>x</b>```");
  });
});
