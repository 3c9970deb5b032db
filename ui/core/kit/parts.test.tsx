import { cleanup, render } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Button, IconButton, type ButtonVariant } from "./button";
import { Card } from "./card";
import { Chip, ChipButton } from "./chip";
import { Empty } from "./empty";
import { Field } from "./field";
import { Row } from "./row";
import { SectionHeader } from "./section";

afterEach(cleanup);

describe("buttons", () => {
  it.each<[ButtonVariant | undefined, string]>([
    [undefined, "kit-btn kit-btn-outline"],
    ["primary", "kit-btn kit-btn-primary"],
    ["danger", "kit-btn kit-btn-danger"],
  ])("variant %s gives %s, a plain button type, and keeps the caller's class and handlers", (variant, classes) => {
    const pressed = vi.fn();
    const { getByRole } = render(() => (
      <Button variant={variant} class="place" onClick={pressed} disabled={false}>
        Save
      </Button>
    ));
    const button = getByRole("button", { name: "Save" });
    expect(button.className).toBe(`${classes} place`);
    expect(button.getAttribute("type")).toBe("button");
    button.click();
    expect(pressed).toHaveBeenCalledOnce();
  });

  it("keeps the caller's classList entries in step with their conditions", () => {
    const [pinned, setPinned] = createSignal(false);
    const { getByRole } = render(() => (
      <>
        <IconButton label="Pin" class="pin" classList={{ pinned: pinned() }} />
        <Button classList={{ active: !pinned() }}>Theme</Button>
      </>
    ));
    const pin = getByRole("button", { name: "Pin" });
    const theme = getByRole("button", { name: "Theme" });
    expect([pin.classList.contains("pinned"), theme.classList.contains("active")]).toEqual([false, true]);
    setPinned(true);
    expect([pin.classList.contains("pinned"), theme.classList.contains("active")]).toEqual([true, false]);
    expect(pin.classList.contains("pin")).toBe(true);
  });

  it("submits only when asked, and a small button says so", () => {
    const { getByRole } = render(() => (
      <Button type="submit" size="sm">
        Go
      </Button>
    ));
    const button = getByRole("button", { name: "Go" });
    expect(button.getAttribute("type")).toBe("submit");
    expect(button.classList.contains("kit-btn-sm")).toBe(true);
  });

  it("an icon button is named by its label, borderless by default, and shows the label as a tip only when asked", () => {
    const { getByRole } = render(() => (
      <>
        <IconButton label="Close">×</IconButton>
        <IconButton label="Delete" variant="danger" size="sm" tip>
          ✕
        </IconButton>
      </>
    ));
    const close = getByRole("button", { name: "Close" });
    expect(close.className).toBe("kit-icon-btn kit-icon-btn-ghost");
    expect(close.hasAttribute("title")).toBe(false);
    const remove = getByRole("button", { name: "Delete" });
    expect(remove.className).toBe("kit-icon-btn kit-icon-btn-danger kit-icon-btn-sm");
    expect(remove.getAttribute("title")).toBe("Delete");
  });
});

describe("chips", () => {
  it("a chip carries its tone; a toggling chip says whether it is on, a plain one does not", () => {
    const [on, setOn] = createSignal(false);
    const { getByText, getByRole } = render(() => (
      <>
        <Chip tone="warn">3</Chip>
        <ChipButton selected={on()} onClick={() => setOn(!on())}>
          #work
        </ChipButton>
        <ChipButton>Pick a date</ChipButton>
      </>
    ));
    expect(getByText("3").className).toBe("kit-chip kit-chip-warn");
    const filter = getByRole("button", { name: "#work" });
    expect(filter.getAttribute("aria-pressed")).toBe("false");
    filter.click();
    expect(filter.getAttribute("aria-pressed")).toBe("true");
    expect(filter.classList.contains("selected")).toBe(true);
    expect(getByRole("button", { name: "Pick a date" }).hasAttribute("aria-pressed")).toBe(false);
  });
});

describe("field", () => {
  it("ties the control to its label, hint and error, and marks it invalid only while an error stands", () => {
    const [error, setError] = createSignal<string | null>(null);
    const { getByRole, queryByText } = render(() => (
      <Field label="Name" hint="Shown in the list" error={error()}>
        {(control) => <input {...control} />}
      </Field>
    ));
    const input = getByRole("textbox", { name: "Name" });
    const described = () => (input.getAttribute("aria-describedby") ?? "").split(" ").map((id) => document.getElementById(id)?.textContent);
    expect(described()).toEqual(["Shown in the list"]);
    expect(input.hasAttribute("aria-invalid")).toBe(false);

    setError("A name is needed");
    expect(input.getAttribute("aria-invalid")).toBe("true");
    expect(described()).toEqual(["Shown in the list", "A name is needed"]);

    setError("");
    expect(input.hasAttribute("aria-invalid")).toBe(false);
    expect(queryByText("A name is needed")).toBeNull();
    expect(described()).toEqual(["Shown in the list"]);
  });

  it("two fields never share ids", () => {
    const { getAllByRole } = render(() => (
      <>
        <Field label="A" error="bad">{(c) => <input {...c} />}</Field>
        <Field label="B" error="bad">{(c) => <input {...c} />}</Field>
      </>
    ));
    const [a, b] = getAllByRole("textbox");
    expect(a.id).not.toBe(b.id);
    expect(a.getAttribute("aria-describedby")).not.toBe(b.getAttribute("aria-describedby"));
  });
});

describe("card, row, empty state and section header", () => {
  it("render their parts in the element asked for, leaving out what is not given", () => {
    const { container, getByRole } = render(() => (
      <Card as="section" tone="accent" class="mine" aria-label="Projects">
        <SectionHeader title="Folders" level={2} count={2} actions={<Button>Add</Button>} />
        <ul>
          <Row as="li" title="Notes" detail="/home/me/notes" mono>
            <IconButton label="Remove">✕</IconButton>
          </Row>
          <Row as="li" title="Site" />
        </ul>
        <Empty hint="Add a folder to start">No folders</Empty>
      </Card>
    ));
    const card = getByRole("region", { name: "Projects" });
    expect(card.className).toBe("kit-card kit-card-accent mine");
    expect(getByRole("heading", { level: 2 }).textContent).toBe("Folders2");
    const rows = container.querySelectorAll("li.kit-row");
    expect([...rows].map((r) => r.querySelector(".kit-row-detail")?.className ?? null)).toEqual(["kit-row-detail kit-mono", null]);
    expect(rows[0].querySelector("button")?.getAttribute("aria-label")).toBe("Remove");
    expect(container.querySelector(".kit-empty-hint")?.textContent).toBe("Add a folder to start");
  });
});
