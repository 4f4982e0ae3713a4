// SPDX-License-Identifier: MIT
// Korvath's page against the floor's, side by side in one Chromium: the
// floor is bench/startup_floor.cpp built for the browser with the same Qt,
// in a page made the same way. Prints one "name: value" line per figure:
// - the time from navigation to the first frame that shows the map, as the
//   median of RUNS cold loads each (a fresh browser profile every time, so
//   nothing is cached), and its ratio to the floor's;
// - the bytes sent for that load, brotli-compressed as a host sends files
//   compressed ahead of time, and their ratio;
// - the same files each with brotli at 11 and with gzip -9, added up, which
//   is what a first visit downloads from a host serving the page's files
//   compressed ahead of time, with or without brotli;
// - the first frame over a link throttled to 9 Mbit/s with a 170 ms round
//   trip, on a first visit and on a repeat one (the files from the service
//   worker's copy), as the median of three of each;
// - over a phone's slow link from a host that sends HTTP/2 strictly in the
//   order of the browser's priorities (testbed/slowlink.mjs), on
//   first visits: at Slow 4G (1.6 Mbit/s, 150 ms), the progress bar's
//   time, the map's in the window's place (which the page shows while the
//   program comes) and the first frame's, as the median of three, and the
//   first frame's bound, 1.10 times the bytes sent over the link's rate and
//   four round trips; and how many visits said a failure on the way, of
//   those three and one at 400 kbit/s with 400 ms;
// - the bodies of the program sent on a first visit, the worker's keeping
//   of the files included, from such a host with ETags and without;
// - the time from dispatching a pointer move over the map until the page
//   has handled it, where Korvath writes its boxes and the floor does
//   nothing, and their ratio. Chromium hands pointer moves to the page once
//   a frame, so this is a frame (16.7 ms at 60 Hz) while the page's work
//   for a move fits in one; a ratio above 1 means the readout did not.
//   Beside it, the page's main-thread time for each move, which a frame
//   hides while it fits, at one device pixel a pixel and at three, as
//   phones have, and its ratios.
//
// Usage: node bench/web.mjs KORVATH_PAGE FLOOR_PAGE [RUNS]
import { access, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { brotliCompressSync, constants as zlib, gzipSync } from 'node:zlib';
import { launchBrowser } from '../testbed/browser.mjs';
import { startServer } from '../testbed/pageserver.mjs';
import { hostCertificate } from '../testbed/nginx.mjs';
import { links, startSlowLink, watchStates } from '../testbed/slowlink.mjs';

const [korvathPage, floorPage, runsText = '15'] = process.argv.slice(2);
if (!korvathPage || !floorPage) {
    console.error('usage: node bench/web.mjs KORVATH_PAGE FLOOR_PAGE [RUNS]');
    process.exit(2);
}
const runs = Number(runsText);
// A folder without a page would only show as a first frame that never comes.
for (const folder of [korvathPage, floorPage]) {
    try {
        await access(join(folder, 'index.html'));
    } catch {
        console.error(`bench/web.mjs: no page in ${folder} (its index.html is missing): build it first`);
        process.exit(2);
    }
}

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

async function load(context, url, throttled, ratio = 1) {
    const page = await context.newPage();
    await page.setViewport({ width: 1280, height: 1024, deviceScaleFactor: ratio });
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
    return { page, ms, session };
}

// Waits until the page's service worker holds its files (one copy, beside
// its record of which version each open page started with).
async function keptOffline(page) {
    await page.waitForFunction(async () => {
        await navigator.serviceWorker.ready;
        return navigator.serviceWorker.controller
            && (await caches.keys()).filter((name) => !name.endsWith(' pages')).length === 1;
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
            const needed = [...server.served.entries()]
                .filter(([path]) => !path.startsWith('/icons/') && !path.startsWith('/licenses/')
                        && !['/manifest.webmanifest', '/service-worker.js', '/README.txt', '/LICENSE.txt'].includes(path));
            const bytes = needed.reduce((sum, [, count]) => sum + count, 0);
            figures[name].ms.push(ms);
            figures[name].bytes.push(bytes);
            figures[name].paths = needed.map(([path]) => path);
            await context.close();
        }
    }

    // Over the slow link, three visits of each, alternating: one varies by
    // a tenth of a second from the next.
    const throttled = { korvath: { first: [], repeat: [] }, floor: { first: [], repeat: [] } };
    for (let run = 0; run < 3; ++run) {
        for (const name of run % 2 ? ['floor', 'korvath'] : ['korvath', 'floor']) {
            const context = await browser.createBrowserContext();
            const first = await load(context, servers[name].url, true);
            await keptOffline(first.page);
            await first.page.close();
            const repeat = await load(context, servers[name].url, true);
            await repeat.page.close();
            await context.close();
            throttled[name].first.push(first.ms);
            throttled[name].repeat.push(repeat.ms);
        }
    }

    // Over the slow link, a fresh browser each visit.
    const trusting = await hostCertificate();
    const onLink = async (name, { etag = true, kept = false } = {}) => {
        const link = await startSlowLink(korvathPage, links[name], { etag });
        const linked = await link.launch(launchBrowser, 'chromium', { trusting });
        try {
            const page = await linked.newPage();
            await page.evaluateOnNewDocument(watchFirstFrame);
            await page.evaluateOnNewDocument(watchStates);
            await page.goto(link.url, { timeout: 120000 });
            const frame = await (await page.waitForFunction(() => window.korvathFirstFrame,
                { timeout: 120000, polling: 20 })).jsonValue();
            const bytes = link.sent().reduce((sum, answer) => sum + answer.bytes, 0);
            const seen = await page.evaluate(() => window.korvathSeen);
            if (kept)
                await keptOffline(page);
            return { frame, bytes, seen, sent: link.sent() };
        } finally {
            await linked.close();
            await link.close();
        }
    };
    const slow = { progress: [], map: [], frame: [], bound: [], failures: 0, visits: 0 };
    for (const [name, visits] of [['slow 4G', 3], ['400 kbit/s', 1]]) {
        for (let run = 0; run < visits; ++run) {
            const { frame, bytes, seen } = await onLink(name);
            slow.visits += 1;
            slow.failures += seen.failure ? 1 : 0;
            if (name === 'slow 4G') {
                const link = links[name];
                slow.progress.push(seen.progress);
                slow.map.push(seen.map);
                slow.frame.push(frame);
                slow.bound.push(1.1 * (bytes * 8 / link.down * 1000 + 4 * link.rtt));
            }
        }
    }
    const programBodies = async (etag) => (await onLink('9 Mbit/s', { etag, kept: true })).sent
        .filter((answer) => answer.path === '/korvath.wasm' && answer.status === 200).length;
    const bodies = { etag: await programBodies(true), none: await programBodies(false) };

    // Each file of the first frame compressed as the release compresses it.
    const compressed = async (name) => {
        const folder = name === 'korvath' ? korvathPage : floorPage;
        let brotli = 0;
        let gzip = 0;
        for (const path of figures[name].paths) {
            const body = await readFile(join(folder, path === '/' ? 'index.html' : path));
            brotli += brotliCompressSync(body, {
                params: { [zlib.BROTLI_PARAM_QUALITY]: 11, [zlib.BROTLI_PARAM_SIZE_HINT]: body.length },
            }).length;
            gzip += gzipSync(body, { level: 9 }).length;
        }
        return { brotli, gzip };
    };
    const sizes = { korvath: await compressed('korvath'), floor: await compressed('floor') };

    // Pointer moves over the first window (Korvath's map), each dispatched
    // once the page has handled the last; the best of two tries. Chromium
    // counts the main thread's time in its tasks.
    const moveCost = async (name, ratio) => {
        const context = await browser.createBrowserContext();
        const { page, session } = await load(context, servers[name].url, false, ratio);
        await session.send('Performance.enable');
        const taskMs = async () => (await session.send('Performance.getMetrics')).metrics
            .find((metric) => metric.name === 'TaskDuration').value * 1000;
        const client = await page.evaluate(() => {
            const area = document.querySelector('#screen').firstElementChild.shadowRoot
                .querySelector('.qt-window .qt-window-content').getBoundingClientRect();
            return { x: area.x, y: area.y, width: area.width, height: area.height };
        });
        const moves = 600;
        const tasksBefore = await taskMs();
        const started = performance.now();
        for (let i = 0; i < moves; ++i) {
            await page.mouse.move(client.x + 10 + (i * 13) % Math.min(400, client.width - 20),
                                  client.y + 10 + (i * 7) % Math.min(600, client.height - 20));
        }
        const perMove = (performance.now() - started) / moves;
        const busy = (await taskMs() - tasksBefore) / moves;
        await page.close();
        await context.close();
        return { perMove, busy };
    };
    const moved = {};
    for (const ratio of [1, 3]) {
        for (const name of ['korvath', 'floor', 'korvath', 'floor']) {
            const cost = await moveCost(name, ratio);
            const best = (moved[`${name}@${ratio}`] ??= cost);
            best.perMove = Math.min(best.perMove, cost.perMove);
            best.busy = Math.min(best.busy, cost.busy);
        }
    }
    const move = (name, ratio = 1) => moved[`${name}@${ratio}`];

    const ms = (name) => median(figures[name].ms);
    const bytes = (name) => median(figures[name].bytes);
    const lines = [
        ['web_first_frame_ratio', (ms('korvath') / ms('floor')).toFixed(3)],
        ['web_first_frame_ms', ms('korvath').toFixed(0)],
        ['web_first_frame_floor_ms', ms('floor').toFixed(0)],
        ['web_brotli_bytes_ratio', (bytes('korvath') / bytes('floor')).toFixed(3)],
        ['web_brotli_bytes', bytes('korvath')],
        ['web_brotli_floor_bytes', bytes('floor')],
        ['web_first_visit_brotli11_bytes', sizes.korvath.brotli],
        ['web_first_visit_gzip9_bytes', sizes.korvath.gzip],
        ['web_first_visit_floor_brotli11_bytes', sizes.floor.brotli],
        ['web_first_visit_floor_gzip9_bytes', sizes.floor.gzip],
        ['web_throttled_first_visit_ms', median(throttled.korvath.first).toFixed(0)],
        ['web_throttled_first_visit_floor_ms', median(throttled.floor.first).toFixed(0)],
        ['web_throttled_repeat_visit_ms', median(throttled.korvath.repeat).toFixed(0)],
        ['web_throttled_repeat_visit_floor_ms', median(throttled.floor.repeat).toFixed(0)],
        ['web_slow4g_progress_ms', median(slow.progress).toFixed(0)],
        ['web_slow4g_map_ms', median(slow.map).toFixed(0)],
        ['web_slow4g_first_frame_ms', median(slow.frame).toFixed(0)],
        ['web_slow4g_first_frame_bound_ms', median(slow.bound).toFixed(0)],
        ['web_slow_link_failures_said', `${slow.failures} of ${slow.visits}`],
        ['web_first_visit_program_bodies', bodies.etag],
        ['web_first_visit_program_bodies_without_etag', bodies.none],
        ['web_pointer_move_ratio', (move('korvath').perMove / move('floor').perMove).toFixed(3)],
        ['web_pointer_move_ms', move('korvath').perMove.toFixed(3)],
        ['web_pointer_move_floor_ms', move('floor').perMove.toFixed(3)],
        ['web_pointer_move_busy_ratio', (move('korvath').busy / move('floor').busy).toFixed(3)],
        ['web_pointer_move_busy_ms', move('korvath').busy.toFixed(3)],
        ['web_pointer_move_busy_floor_ms', move('floor').busy.toFixed(3)],
        ['web_pointer_move_busy_3x_ratio', (move('korvath', 3).busy / move('floor', 3).busy).toFixed(3)],
        ['web_pointer_move_busy_3x_ms', move('korvath', 3).busy.toFixed(3)],
        ['web_pointer_move_busy_3x_floor_ms', move('floor', 3).busy.toFixed(3)],
    ];
    for (const [name, value] of lines)
        console.log(`${name}: ${value}`);
} finally {
    await browser.close();
    for (const server of Object.values(servers))
        await server.close();
}
