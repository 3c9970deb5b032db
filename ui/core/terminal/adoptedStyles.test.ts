import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { withAdoptedStyles } from "./adoptedStyles";

// jsdom has no constructed sheets: a recorder stands in for them.
class FakeSheet {
  text = "";
  replaceSync(text: string) {
    this.text = text;
  }
}

describe("terminal styles through adopted sheets", () => {
  const doc = document as unknown as { adoptedStyleSheets: FakeSheet[] };
  beforeEach(() => {
    vi.stubGlobal("CSSStyleSheet", FakeSheet);
    doc.adoptedStyleSheets = [];
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    delete (doc as Partial<typeof doc>).adoptedStyleSheets;
    document.body.replaceChildren();
  });

  it("turns the style elements asked for while building into adopted sheets, and only those", () => {
    const { value: box, release } = withAdoptedStyles(document, () => {
      const box = document.createElement("div");
      const style = document.createElement("style");
      box.append(style);
      style.textContent = ".cell { width: 7px }";
      style.textContent = ".cell { width: 8px }";
      document.body.append(box);
      return box;
    });
    expect(box.querySelector("style")).toBeNull();
    expect(box.querySelector("template")?.textContent).toBe(".cell { width: 8px }");
    expect(doc.adoptedStyleSheets.map((s) => s.text)).toEqual([".cell { width: 8px }"]);
    // Outside the build, elements are what they say.
    expect(document.createElement("style")).toBeInstanceOf(HTMLStyleElement);
    expect(Object.prototype.hasOwnProperty.call(document, "createElement")).toBe(false);
    release();
    expect(doc.adoptedStyleSheets).toEqual([]);
  });

  it("drops a sheet when its element is removed, and every sheet when building fails", () => {
    const outside = new FakeSheet();
    doc.adoptedStyleSheets = [outside];
    withAdoptedStyles(document, () => {
      const style = document.createElement("style");
      style.textContent = "a {}";
      style.remove();
    });
    expect(doc.adoptedStyleSheets).toEqual([outside]);
    expect(() =>
      withAdoptedStyles(document, () => {
        document.createElement("style").textContent = "b {}";
        throw new Error("no renderer");
      }),
    ).toThrow("no renderer");
    expect(doc.adoptedStyleSheets).toEqual([outside]);
    expect(document.createElement("style")).toBeInstanceOf(HTMLStyleElement);
  });

  it("leaves building alone where sheets cannot be adopted", () => {
    delete (doc as Partial<typeof doc>).adoptedStyleSheets;
    const { value } = withAdoptedStyles(document, () => document.createElement("style"));
    expect(value).toBeInstanceOf(HTMLStyleElement);
  });
});
