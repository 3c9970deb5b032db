import { defineConfig } from "vite";
import solid from "vite-plugin-solid";

export default defineConfig({
  plugins: [solid()],
  base: "./",
  publicDir: "public",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    assetsDir: "assets",
    cssCodeSplit: false,
  },
  test: {
    environment: "jsdom",
    include: ["core/**/*.test.ts", "core/**/*.test.tsx", "main/**/*.test.ts", "main/**/*.test.tsx", "palette/**/*.test.ts", "setup/**/*.test.ts", "settings/**/*.test.ts", "test/**/*.test.ts"],
    server: { deps: { inline: [/solid-js/] } },
  },
});
