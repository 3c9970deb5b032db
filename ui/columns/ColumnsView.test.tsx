import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { afterEach, describe, expect, it } from "vitest";
import { ColumnsView } from "./ColumnsView";

afterEach(() => {
  cleanup();
  location.hash = "";
});

describe("the column views never strand the user", () => {
  it.each(["columns", "proposal-columns"] as const)("%s: the back control returns to the chat", (route) => {
    location.hash = `#${route}`;
    render(() => <ColumnsView route={route} />);
    const back = screen.getByRole("button", { name: /Back to chat|チャットに戻る/ });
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
