// The page's service worker: it keeps this build's files, so that a second visit starts without
// a network. The page itself is asked of the network first (a new build shows as soon as it is
// there) and comes from the cache when there is none; the other files have their content's hash
// in their names, so a cached one is never stale. scripts/web.sh writes the build's list below.
var build = /*build*/{ "version": "unbuilt", "files": [] }/*build*/;
var cacheName = 'quarrow-' + build.version;
var pageUrl = new URL('quarrow.html', self.location).href;

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(cacheName).then(function (cache) {
    return cache.addAll(['quarrow.html'].concat(build.files));
  }).then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) {
      return name.indexOf('quarrow-') === 0 && name !== cacheName;
    }).map(function (name) { return caches.delete(name); }));
  }).then(function () { return self.clients.claim(); }));
});

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  if (request.mode === 'navigate') {
    // The page, whatever its query (?scene=1 is the same page).
    event.respondWith(fetch(request).then(function (response) {
      if (response.ok) {
        var copy = response.clone();
        caches.open(cacheName).then(function (cache) { cache.put(pageUrl, copy); });
      }
      return response;
    }).catch(function () {
      return caches.match(pageUrl).then(function (cached) { return cached || Response.error(); });
    }));
    return;
  }
  event.respondWith(caches.match(request).then(function (cached) { return cached || fetch(request); }));
});
