// How a history search hit is worded in the sidebar.

import { roleLabelKey } from "./chatLines";

/**
 * The label key of a hit's role, worded as the chat words its lines ("You",
 * "Agent", …); a match in a conversation's title says so.
 */
export function hitRoleKey(role: string): string {
  return role === "title" ? "search.role_title" : roleLabelKey(role);
}
