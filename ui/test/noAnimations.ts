// jsdom runs no CSS animations but reports an empty animation name, which the
// overlay library takes for an exit animation that never ends: closed menus
// and dialogs would stay in the document. Name "none", as a browser does.
const style = document.createElement("style");
style.textContent = "* { animation-name: none; }";
document.head.append(style);
