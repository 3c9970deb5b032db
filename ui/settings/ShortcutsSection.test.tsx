import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ShellStatus } from "../core/bridge";

const none: ShellStatus = {
  shortcut: { way: "none", key: "Ctrl+Shift+Space", reason: "no portal", command: "'/opt/korvel/bin/korvel-desktop' --palette", gnome: true },
  tray: false,
};
const shell = vi.hoisted(() => ({
  shellStatus: vi.fn(async (): Promise<unknown> => null),
  addGnomeShortcut: vi.fn(async () => {}),
  copyText: vi.fn(async (_text: string) => {}),
  onShellStatus: vi.fn(() => () => {}),
}));
const agree = vi.hoisted(() => ({ answer: true }));
vi.mock("../core/bridge", async (original) => ({ ...(await original<typeof import("../core/bridge")>()), ...shell }));
vi.mock("../main/frame/facade", async (original) => ({
  ...(await original<typeof import("../main/frame/facade")>()),
  confirmDialog: vi.fn(async () => agree.answer),
}));

import { PaletteKeyBlock } from "./ShortcutsSection";

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("the palette key block", () => {
  it("with no way to bind the key shows the command to copy, and adds it to GNOME only after the user agrees", async () => {
    shell.shellStatus.mockResolvedValue(none);
    render(() => <PaletteKeyBlock />);
    expect(await screen.findByText(none.shortcut.command)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Copy" }));
    await waitFor(() => expect(shell.copyText).toHaveBeenCalledWith(none.shortcut.command));

    agree.answer = false;
    fireEvent.click(screen.getByRole("button", { name: "Add to GNOME's shortcuts" }));
    await Promise.resolve();
    expect(shell.addGnomeShortcut).not.toHaveBeenCalled();
    agree.answer = true;
    fireEvent.click(screen.getByRole("button", { name: "Add to GNOME's shortcuts" }));
    expect(await screen.findByText("Added to GNOME's shortcuts.")).toBeTruthy();
    expect(shell.addGnomeShortcut).toHaveBeenCalledTimes(1);
  });

  it("a refusal from GNOME's settings is said in the interface's words, with the shell's behind Details", async () => {
    shell.shellStatus.mockResolvedValue(none);
    shell.addGnomeShortcut.mockRejectedValueOnce(new Error('GNOME already runs "My terminal" with this key'));
    render(() => <PaletteKeyBlock />);
    fireEvent.click(await screen.findByRole("button", { name: "Add to GNOME's shortcuts" }));
    expect(await screen.findByText("Couldn't add the shortcut to GNOME's settings.")).toBeTruthy();
    expect(screen.getByText("Details").closest("details")?.textContent).toContain("My terminal");
  });

  it("with the portal or an X11 grab names the way and the key, with no command", async () => {
    shell.shellStatus.mockResolvedValue({ ...none, shortcut: { ...none.shortcut, way: "portal", gnome: false } });
    render(() => <PaletteKeyBlock />);
    expect(await screen.findByText(/through your desktop's shortcut settings/)).toBeTruthy();
    expect(screen.getByText("Ctrl+Shift+Space")).toBeTruthy();
    expect(screen.queryByText(none.shortcut.command)).toBeNull();
    expect(screen.queryByRole("button", { name: "Add to GNOME's shortcuts" })).toBeNull();
  });
});
