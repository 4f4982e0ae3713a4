// SPDX-License-Identifier: MIT
// Korvath's page against the floor's, side by side in one Chromium: the
// floor is bench/startup_floor.cpp built for the browser with the same Qt,
// in a page made the same way. Prints one "name: value" line per figure:
// - the time from navigation to the first frame that shows the map, as the
//   median of RUNS cold loads each (a fresh browser profile every time, so
//   nothing is cached), and its ratio to the floor's;
// - the bytes sent for that load, brotli-compressed as a host sends files
//   compressed ahead of time, and their ratio;
// - the first frame over a link throttled to 9 Mbit/s with a 170 ms round
//   trip, on a first visit and on a repeat one (the files from the service
//   worker's copy).
//
// Usage: node bench/web.mjs KORVATH_PAGE FLOOR_PAGE [RUNS]
import { launchBrowser, startServer } from '../tests/session/browser.mjs';

const [korvathPage, floorPage, runsText = '15'] = process.argv.slice(2);
if (!korvathPage || !floorPage) {
    console.error('usage: node bench/web.mjs KORVATH_PAGE FLOOR_PAGE [RUNS]');
    process.exit(2);
}
const runs = Number(runsText);

// Marks the first animation frame at which the first window's canvas holds
// the map: a pixel of the map, well away from any control, is painted.
function watchFirstFrame() {
    const look = () => {
        const canvas = document.querySelector('#screen')?.firstElementChild?.shadowRoot
            ?.querySelector('.qt-window .qt-window-content');
        if (canvas && canvas.width > 0) {
            const scale = canvas.width / canvas.getBoundingClientRect().width;
            const [, , , alpha] = canvas.getContext('2d')
                .getImageData(Math.round(100 * scale), Math.round(200 * scale), 1, 1).data;
            if (alpha === 255) {
                window.korvathFirstFrame = performance.now();
                return;
            }
        }
        requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
}

const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
};

async function load(context, url, throttled) {
    const page = await context.newPage();
    await page.setViewport({ width: 1280, height: 1024 });
    const session = await page.createCDPSession();
    await session.send('Network.enable');
    await session.send('Network.setCacheDisabled', { cacheDisabled: false });
    if (throttled) {
        await session.send('Network.emulateNetworkConditions', {
            offline: false, latency: 170, downloadThroughput: 9e6 / 8, uploadThroughput: 9e6 / 8,
        });
    }
    await page.evaluateOnNewDocument(watchFirstFrame);
    // The first load of each page waits while the server compresses the
    // program at brotli's level 11, about 40 s on one core.
    await page.goto(url, { timeout: 120000 });
    const handle = await page.waitForFunction(() => window.korvathFirstFrame,
        { timeout: 120000, polling: 20 });
    const ms = await handle.jsonValue();
    return { page, ms };
}

// Waits until the page's service worker holds its files.
async function keptOffline(page) {
    await page.waitForFunction(async () => {
        await navigator.serviceWorker.ready;
        return navigator.serviceWorker.controller && (await caches.keys()).length === 1;
    }, { timeout: 120000, polling: 200 });
}

const servers = {
    korvath: await startServer(korvathPage, {}, { quality: 11 }),
    floor: await startServer(floorPage, {}, { quality: 11 }),
};
const browser = await launchBrowser('chromium');
try {
    // Compress every file once before anything is timed.
    for (const server of Object.values(servers)) {
        const context = await browser.createBrowserContext();
        await (await load(context, server.url, false)).page.close();
        await context.close();
        server.served.clear();
    }

    const figures = { korvath: { ms: [], bytes: [] }, floor: { ms: [], bytes: [] } };
    for (let run = 0; run < runs; ++run) {
        for (const name of run % 2 ? ['floor', 'korvath'] : ['korvath', 'floor']) {
            const server = servers[name];
            const context = await browser.createBrowserContext();
            server.served.clear();
            const { ms } = await load(context, server.url, false);
            // What the first frame needed; the service worker's own copy
            // of the files, the licences among them, comes after it.
            const bytes = [...server.served.entries()]
                .filter(([path]) => !path.startsWith('/icons/') && !path.startsWith('/licenses/')
                        && !['/manifest.webmanifest', '/service-worker.js', '/README.txt', '/LICENSE.txt'].includes(path))
                .reduce((sum, [, count]) => sum + count, 0);
            figures[name].ms.push(ms);
            figures[name].bytes.push(bytes);
            await context.close();
        }
    }

    const throttled = {};
    for (const name of ['korvath', 'floor']) {
        const context = await browser.createBrowserContext();
        const first = await load(context, servers[name].url, true);
        await keptOffline(first.page);
        await first.page.close();
        const repeat = await load(context, servers[name].url, true);
        await repeat.page.close();
        await context.close();
        throttled[name] = { first: first.ms, repeat: repeat.ms };
    }

    const ms = (name) => median(figures[name].ms);
    const bytes = (name) => median(figures[name].bytes);
    const lines = [
        ['web_first_frame_ratio', (ms('korvath') / ms('floor')).toFixed(3)],
        ['web_first_frame_ms', ms('korvath').toFixed(0)],
        ['web_first_frame_floor_ms', ms('floor').toFixed(0)],
        ['web_brotli_bytes_ratio', (bytes('korvath') / bytes('floor')).toFixed(3)],
        ['web_brotli_bytes', bytes('korvath')],
        ['web_brotli_floor_bytes', bytes('floor')],
        ['web_throttled_first_visit_ms', throttled.korvath.first.toFixed(0)],
        ['web_throttled_first_visit_floor_ms', throttled.floor.first.toFixed(0)],
        ['web_throttled_repeat_visit_ms', throttled.korvath.repeat.toFixed(0)],
        ['web_throttled_repeat_visit_floor_ms', throttled.floor.repeat.toFixed(0)],
    ];
    for (const [name, value] of lines)
        console.log(`${name}: ${value}`);
} finally {
    await browser.close();
    for (const server of Object.values(servers))
        await server.close();
}
