// Dropping files on the main area attaches them to the next message.

import { attachFiles } from "./chatActions";
import { dragging, setDragging } from "./viewState";

export { dragging };

// The chat view and the frame's main area may both listen; each drop is taken once.
const taken = new WeakSet<Event>();

function carriesFiles(event: DragEvent): boolean {
  return Array.from(event.dataTransfer?.types ?? []).includes("Files");
}

function onDragOver(event: DragEvent): void {
  if (!carriesFiles(event)) return;
  event.preventDefault();
  if (!dragging()) setDragging(true);
}

function onDragLeave(event: DragEvent): void {
  const area = event.currentTarget as Node | null;
  const to = event.relatedTarget as Node | null;
  if (!to || !area || !area.contains(to)) setDragging(false);
}

function onDrop(event: DragEvent): void {
  if (taken.has(event)) return;
  taken.add(event);
  setDragging(false);
  if (!carriesFiles(event)) return;
  event.preventDefault();
  void attachFiles(Array.from(event.dataTransfer?.files ?? []));
}

/** Handlers for the element that accepts dropped files. */
export const chatDropHandlers = {
  onDragEnter: onDragOver,
  onDragOver,
  onDragLeave,
  onDrop,
};
