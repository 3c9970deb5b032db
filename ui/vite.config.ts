/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import solid from "vite-plugin-solid";

const unitTestDirs = ["core", "main", "palette", "columns", "agent", "tools", "setup", "settings", "test"];
const dateTests = ["core/dates/**/*.test.ts", "core/dates/**/*.test.tsx"];

export default defineConfig({
  plugins: [solid()],
  // Relative asset paths: the desktop shell serves from korvel-app://localhost/,
  // the gateway from its own root.
  base: "./",
  publicDir: "public",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    assetsDir: "assets",
    cssCodeSplit: false,
    // Every supported web view knows <link rel="modulepreload">.
    modulePreload: { polyfill: false },
  },
  test: {
    environment: "jsdom",
    server: { deps: { inline: [/solid-js/] } },
    // Date rules run once per time zone: one without daylight saving time and
    // one with it. Everything else runs once.
    projects: [
      {
        extends: true,
        test: {
          name: "unit",
          include: unitTestDirs.flatMap((dir) => [`${dir}/**/*.test.ts`, `${dir}/**/*.test.tsx`]),
          exclude: [...dateTests, "**/node_modules/**"],
        },
      },
      ...["Asia/Tokyo", "America/New_York"].map((zone) => ({
        extends: true as const,
        test: { name: `dates ${zone}`, include: dateTests, env: { TZ: zone } },
      })),
    ],
  },
});
