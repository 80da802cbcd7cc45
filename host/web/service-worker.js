// The game offline: every file of one build, cached under that build's
// version on the first visit and served from there. A new build installs
// beside it on a later visit and takes over only once no page of the old one
// is open, so a page never mixes two builds' files. host/web/finish.mjs
// writes the version and the lists into the copy it puts beside the page.
// The 2x art (LATER) is fetched only by a screen that draws it: it goes into
// the same build's cache when first fetched through here.
'use strict';

const VERSION = '@VERSION@';
const FILES = ['@FILES@'];
const LATER = ['@LATER@'];
const CACHE = 'zelvor-' + VERSION;

self.addEventListener('install', (event) => {
  // Asked again of the server (an unchanged file costs a 304), never taken
  // from an older visit's HTTP cache without asking.
  event.waitUntil(caches.open(CACHE).then((cache) =>
    cache.addAll(FILES.map((f) => new Request(f, {cache: 'no-cache'})))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names
      .filter((n) => n.startsWith('zelvor-') && n !== CACHE)
      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The build's own files come from its cache, whatever the query (the page
// takes one); anything else (a test's input, a library) goes to the network.
const scope = new URL(self.registration.scope);
const ours = new Set(FILES.map((f) => new URL(f, scope).pathname));
const later = new Set(LATER.map((f) => new URL(f, scope).pathname));

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== scope.origin) return;
  let pathname = url.pathname;
  if (pathname === scope.pathname + 'index.html') pathname = scope.pathname;
  if (later.has(pathname)) {
    event.respondWith(caches.open(CACHE).then((cache) => cache.match(pathname).then((hit) =>
      hit || fetch(request).then((response) => {
        if (response.ok) return cache.put(pathname, response.clone()).then(() => response);
        return response;
      }))));
    return;
  }
  if (!ours.has(pathname)) return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(pathname))
    .then((hit) => hit || fetch(request)));
});
