// The page's service worker. The build writes in the list of its own files
// and names the cache after that list: every view's code (also the views not
// opened yet) is kept at install, so the page works while the gateway's
// computer cannot be reached, and a new build's worker drops the last build's
// files (and any older cache).
const BUILT = [];
const CACHE = "korvel-shell-" + "dev";
const SHELL = ["/", "/index.html", "/manifest.webmanifest", "/icon-192.png", "/icon-512.png", "/icon-maskable-512.png", ...BUILT];

self.addEventListener("install", (event) => {
  event.waitUntil(
    caches
      .open(CACHE)
      // One by one: a file that cannot be fetched now leaves the others kept
      // (it is fetched again when asked for); an error answer is never kept.
      .then((cache) => Promise.all(SHELL.map((path) => cache.add(path).catch(() => {}))))
      .catch(() => {})
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) => Promise.all(names.filter((name) => name !== CACHE).map((name) => caches.delete(name))))
      .then(() => self.clients.claim()),
  );
});

function isLive(path) {
  return path.startsWith("/api/") || path === "/ws" || path === "/health";
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin || isLive(url.pathname)) return;

  if (request.mode === "navigate") {
    event.respondWith(
      fetch(request).catch(() =>
        caches.match("/index.html", { ignoreVary: true }).then((cached) => cached || Response.error()),
      ),
    );
    return;
  }

  event.respondWith(
    // The gateway's answers vary by Origin (for its cross-origin rules); the
    // kept copies of the page's own files serve every request of this origin.
    caches.match(request, { ignoreVary: true }).then((cached) => {
      if (cached) return cached;
      return fetch(request).then((response) => {
        // Only whole, successful answers are kept: a 404 or a 500 stored here
        // would be served for good, even once the file is there again.
        if (!response.ok || response.status !== 200 || response.type !== "basic") return response;
        const copy = response.clone();
        caches
          .open(CACHE)
          .then((cache) => cache.put(request, copy))
          .catch(() => {});
        return response;
      });
    }),
  );
});
