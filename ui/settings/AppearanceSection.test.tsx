import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { afterEach, describe, expect, it, vi } from "vitest";

const api = vi.hoisted(() => ({
  fetchAgentSettings: vi.fn(async (): Promise<unknown> => ({ theme_preference: "system" })),
  updateAgentSettings: vi.fn(async (patch: { theme_preference?: string }): Promise<unknown> => patch),
}));
vi.mock("../core/api", async (original) => ({ ...(await original<typeof import("../core/api")>()), ...api }));

import { AppearanceSection } from "./AppearanceSection";

afterEach(() => cleanup());

describe("appearance", () => {
  it("a saved choice shows Saved, which stays once the status returns to idle", async () => {
    render(() => <AppearanceSection />);
    fireEvent.click(screen.getByRole("radio", { name: /Dark/ }));
    const line = await screen.findByText("Saved");
    expect(line.className).toContain("settings-saved");
    await new Promise((done) => setTimeout(done, 1700));
    expect(line.className).toContain("settings-idle");
    expect(line.textContent).toBe("Saved");
  });

  it("an answer that does not match the choice is a failed save", async () => {
    api.updateAgentSettings.mockResolvedValueOnce({ theme_preference: "light" });
    render(() => <AppearanceSection />);
    fireEvent.click(screen.getByRole("radio", { name: /Dark/ }));
    const line = await screen.findByText("Save failed");
    expect(line.className).toContain("settings-error");
  });
});
