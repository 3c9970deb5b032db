// Two differences of jsdom from a browser that the overlay library notices.
//
// jsdom runs no CSS animations but reports an empty animation name, which the
// overlay library takes for an exit animation that never ends: closed menus
// and dialogs would stay in the document. Name "none", as a browser does.
const style = document.createElement("style");
style.textContent = "* { animation-name: none; }";
document.head.append(style);

// A browser gives no document of a sandboxed frame without "allow-same-origin"
// to the page; jsdom gives an empty one without a body, on which the overlay
// library's search for the dialog's controls fails.
const frameDocument = Object.getOwnPropertyDescriptor(HTMLIFrameElement.prototype, "contentDocument")!;
Object.defineProperty(HTMLIFrameElement.prototype, "contentDocument", {
  configurable: true,
  get(this: HTMLIFrameElement) {
    const sandbox = this.getAttribute("sandbox");
    if (sandbox !== null && !sandbox.split(/\s+/).includes("allow-same-origin")) return null;
    return frameDocument.get!.call(this);
  },
});
