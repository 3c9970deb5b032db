// The views an address fragment names, and where a column view goes back to.

export type Route = "main" | "palette" | "columns" | "proposal-columns";

/** The view named by an address fragment ("#palette" or "palette"); anything unknown is the main window. */
export function routeFromHash(hash: string): Route {
  const route = hash.replace(/^#/, "");
  return route === "palette" || route === "columns" || route === "proposal-columns" ? route : "main";
}

/**
 * The main window's fragment to go back to from a column view: the one left
 * for it, kept while moving between the column views; "" when a column view
 * was opened directly.
 */
export function placeBeforeColumns(kept: string, leftHash: string, next: Route): string {
  if (next !== "columns" && next !== "proposal-columns") return "";
  return routeFromHash(leftHash) === "main" ? leftHash.replace(/^#?$/, "") : kept;
}

let columnsFrom = "";

/** Where "Back" in a column view goes: the main window's place it was opened from. */
export function columnsOpenedFrom(): string {
  return columnsFrom;
}

/** Follows a change of view: `leftHash` is the fragment left, `next` the view shown now. */
export function noteRouteChange(leftHash: string, next: Route): void {
  columnsFrom = placeBeforeColumns(columnsFrom, leftHash, next);
}
