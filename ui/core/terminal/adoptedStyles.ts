// xterm writes its rules that change at run time (cell size, colours, font)
// into <style> elements of its own, and the page's policy admits style
// elements only from the interface's files. While the terminal builds its
// screen, every style element it asks for is a stand-in: an inert <template>
// whose text goes into a constructed style sheet adopted by the document.
// Rules set through the style-sheet interface come from the page's own
// scripts, so the policy stays as strict as it is for markup.

interface StyleHost {
  adoptedStyleSheets: CSSStyleSheet[];
  createElement: Document["createElement"];
}

/** Whether the document can adopt constructed sheets (every supported engine can; jsdom cannot). */
export function canAdoptStyles(doc: Document): boolean {
  return (
    typeof CSSStyleSheet === "function" &&
    typeof CSSStyleSheet.prototype.replaceSync === "function" &&
    Array.isArray((doc as Partial<StyleHost>).adoptedStyleSheets)
  );
}

/**
 * Runs `build` with the document's style elements replaced by sheet-backed
 * stand-ins; returns what `build` returned and a release that drops the
 * sheets. Where the document cannot adopt sheets, `build` runs unchanged.
 */
export function withAdoptedStyles<T>(doc: Document, build: () => T): { value: T; release: () => void } {
  if (!canAdoptStyles(doc)) return { value: build(), release: () => {} };
  const host = doc as unknown as StyleHost;
  const sheets: CSSStyleSheet[] = [];
  const drop = (sheet: CSSStyleSheet) => {
    host.adoptedStyleSheets = host.adoptedStyleSheets.filter((s) => s !== sheet);
  };
  const create = Document.prototype.createElement;
  const standIn = (): HTMLElement => {
    const holder = create.call(doc, "template");
    const sheet = new CSSStyleSheet();
    sheets.push(sheet);
    host.adoptedStyleSheets = [...host.adoptedStyleSheets, sheet];
    let text = "";
    Object.defineProperty(holder, "textContent", {
      get: () => text,
      set: (value: unknown) => {
        text = value == null ? "" : String(value);
        sheet.replaceSync(text);
      },
    });
    Object.defineProperty(holder, "remove", {
      value: () => {
        drop(sheet);
        Element.prototype.remove.call(holder);
      },
    });
    return holder;
  };
  const own = Object.getOwnPropertyDescriptor(doc, "createElement");
  Object.defineProperty(doc, "createElement", {
    configurable: true,
    writable: true,
    value: (tag: string, options?: ElementCreationOptions) =>
      String(tag).toLowerCase() === "style" ? standIn() : create.call(doc, tag, options),
  });
  const release = () => sheets.splice(0).forEach(drop);
  try {
    return { value: build(), release };
  } catch (error) {
    release();
    throw error;
  } finally {
    if (own) Object.defineProperty(doc, "createElement", own);
    else delete (doc as Partial<StyleHost>).createElement;
  }
}
