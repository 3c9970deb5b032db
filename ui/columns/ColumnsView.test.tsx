import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { afterEach, describe, expect, it, vi } from "vitest";
import { openMenu } from "../core/kit/menuTesting";
import { ColumnsView } from "./ColumnsView";

afterEach(() => {
  cleanup();
  location.hash = "";
});

describe("the column views never strand the user", () => {
  it.each(["columns", "proposal-columns"] as const)("%s: the back control returns to the chat", (route) => {
    location.hash = `#${route}`;
    render(() => <ColumnsView route={route} />);
    const back = screen.getByRole("button", { name: /^(Back|戻る)$/ });
    expect(document.activeElement).toBe(back);
    fireEvent.click(back);
    expect(location.hash).toBe("");
  });

  it("Escape returns to the chat, except while an input method composes", () => {
    location.hash = "#columns";
    render(() => <ColumnsView route="columns" />);
    fireEvent.keyDown(window, { key: "Escape", isComposing: true });
    expect(location.hash).toBe("#columns");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(location.hash).toBe("");
  });
});

describe("the conversation columns on screen", () => {
  it("status pill, column limits, Enter to send, and Escape closing the menu before leaving", async () => {
    const { FakeSocket } = await import("../core/live/fakeSocket.test-helper");
    const api = await import("../core/api");
    FakeSocket.reset();
    vi.stubGlobal("WebSocket", FakeSocket);
    vi.spyOn(api, "listThreads").mockResolvedValue([]);
    try {
      location.hash = "#columns";
      render(() => <ColumnsView route="columns" />);
      const pill = await screen.findByRole("status");
      expect(pill.textContent).toContain("Connecting…");
      FakeSocket.last().open();
      await waitFor(() => expect(document.querySelector(".columns-status")).toBeNull());

      const add = screen.getByRole("button", { name: /Add column/ });
      expect(document.querySelectorAll(".conv-column")).toHaveLength(3);
      expect(document.querySelectorAll(".conv-column-close")).toHaveLength(3);
      fireEvent.click(add);
      expect(document.querySelectorAll(".conv-column")).toHaveLength(4);
      expect((add as HTMLButtonElement).disabled).toBe(true);
      for (let i = 0; i < 2; i++) fireEvent.click(document.querySelector(".conv-column-close")!);
      expect(document.querySelectorAll(".conv-column")).toHaveLength(2);
      expect(document.querySelectorAll(".conv-column-close")).toHaveLength(0);

      const box = document.querySelectorAll<HTMLTextAreaElement>(".conv-column-compose textarea")[1];
      fireEvent.input(box, { target: { value: "first line" } });
      fireEvent.keyDown(box, { key: "Enter", shiftKey: true });
      fireEvent.keyDown(box, { key: "Enter", isComposing: true });
      fireEvent.keyDown(box, { key: "Enter", keyCode: 229 });
      expect(FakeSocket.last().sent).toEqual([]);
      fireEvent.keyDown(box, { key: "Enter" });
      expect(FakeSocket.last().sent.map((s) => JSON.parse(s).text)).toEqual(["first line"]);
      expect(await screen.findByText("Sending…")).toBeTruthy();

      await openMenu(() => screen.getAllByRole("button", { name: "Conversation actions" })[1]);
      expect(screen.getByRole("menu")).toBeTruthy();
      fireEvent.keyDown(window, { key: "Escape" });
      expect(screen.queryByRole("menu")).toBeNull();
      expect(location.hash).toBe("#columns");
      fireEvent.keyDown(box, { key: "Escape" });
      expect(location.hash).toBe("");

      FakeSocket.last().closed();
    } finally {
      vi.unstubAllGlobals();
      vi.restoreAllMocks();
    }
  });
});
