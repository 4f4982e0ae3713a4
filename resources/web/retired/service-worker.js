// SPDX-License-Identifier: MIT
// The worker of a folder that no longer holds Korvath: it takes the place
// of the folder's old worker at the browser's next look for an update,
// removes every copy that this folder's Korvath kept for use offline,
// unregisters itself and reloads the folder's open pages, which the server
// now answers with the page that sends the player on (index.html beside
// this file).
'use strict';

const folder = self.registration.scope;
const prefix = `korvath ${folder} `;

// Copies kept before caches were named by folder are named by their
// version alone: this folder's own is known by its index.html.
const formerlyOwn = async (name) => /^korvath-[0-9a-f]{16}$/.test(name)
    && (await (await caches.open(name)).match(`${folder}index.html`)) !== undefined;

self.addEventListener('install', (event) => {
    event.waitUntil(self.skipWaiting());
});

self.addEventListener('activate', (event) => {
    event.waitUntil((async () => {
        await self.clients.claim();
        for (const name of await caches.keys()) {
            if (name.startsWith(prefix) || await formerlyOwn(name))
                await caches.delete(name);
        }
        await self.registration.unregister();
        for (const client of await self.clients.matchAll({ type: 'window' })) {
            if (client.url.startsWith(folder))
                await client.navigate(client.url).catch(() => {});
        }
    })());
});
