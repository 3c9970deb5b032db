import { describe, expect, it } from "vitest";
import { hitRoleKey } from "./searchHit";

describe("search hit role", () => {
  it.each([
    ["user", "role.user"],
    ["assistant", "role.assistant"],
    ["error", "role.error"],
    ["system", "role.system"],
    ["tool", "role.system"],
    ["title", "search.role_title"],
  ])("%s → %s", (role, key) => {
    expect(hitRoleKey(role)).toBe(key);
  });
});
