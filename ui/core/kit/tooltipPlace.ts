// Where a tooltip goes: below its element, above when there is no room below,
// and always inside the window.

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Size {
  width: number;
  height: number;
}

/** Space kept between the tooltip and its element, and between it and the window's edge. */
export const GAP = 6;

/** The tooltip's top-left corner for an element at `anchor` in a window of `view`. */
export function placeTooltip(anchor: Box, tip: Size, view: Size): { left: number; top: number } {
  const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, Math.max(low, high)));
  const below = anchor.top + anchor.height + GAP;
  const above = anchor.top - GAP - tip.height;
  const top = below + tip.height + GAP <= view.height || above < GAP ? below : above;
  return {
    left: clamp(anchor.left + anchor.width / 2 - tip.width / 2, GAP, view.width - GAP - tip.width),
    top: clamp(top, GAP, view.height - GAP - tip.height),
  };
}
