// SPDX-License-Identifier: MIT
// What the page's tests share: waiting, reading what the program shows and
// copies, granting or refusing the clipboard, making a new version of a
// page folder, and the page's life offline on a site it shares with others.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { cp, mkdtemp, readFile, rename, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openKorvath, qtWindows, reloadKorvath, startLimit } from '../../testbed/browser.mjs';
import { facts } from '../../testbed/facts.mjs';
import { startServer } from '../../testbed/pageserver.mjs';
import { worked } from './worked.mjs';

export const repo = new URL('../..', import.meta.url).pathname;
export const folder = process.env.KORVATH_PAGE ?? join(repo, 'build-web/page');
export const extra = { '/_test/map.gif': join(repo, 'resources/map.gif') };
// The browsers the tests run in: those puppeteer drives, and WebKit,
// driven through its own WebDriver (testbed/webkit.mjs).
const browsersChosen = (process.env.KORVATH_BROWSERS ?? 'chromium,firefox,webkit').split(',');
export const chosen = browsersChosen.filter((name) => name !== 'webkit');
export const webkitChosen = browsersChosen.includes('webkit');

// The map's controls, in the map window's client area (CSS pixels), as the
// layout places them.
export const about = { x: facts.aboutPoint[0], y: facts.aboutPoint[1] }; // the middle of "About"
export const aboutX = { x: facts.closePoint[0], y: facts.closePoint[1] }; // of the About window's " X"

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits until `probe()` gives something other than undefined or false. A
// probe may say what it saw on the way by `seen` (probe(seen)): a timeout
// reports the last of it, with how long it waited.
export async function until(probe, what, timeout = 10000) {
    const started = Date.now();
    const end = started + timeout;
    const seen = { last: undefined };
    for (;;) {
        const value = await probe(seen);
        if (value !== undefined && value !== false)
            return value;
        if (Date.now() > end) {
            const last = seen.last === undefined ? '' : `; last seen: ${JSON.stringify(seen.last).slice(0, 2000)}`;
            throw new Error(`timed out after ${Date.now() - started} ms waiting for ${what}${last}`);
        }
        await sleep(50);
    }
}

// Waits until `probe()` gives the same twice, 200 ms apart, and gives that:
// what the program has drawn once its first frames are done.
export function steady(probe, what) {
    let last;
    return until(async (seen) => {
        const now = JSON.stringify(await probe());
        const same = now === last;
        last = now;
        seen.last = JSON.parse(now ?? 'null');
        await sleep(200);
        return same && JSON.parse(now);
    }, what);
}

// Waits for the page to show `count` Qt windows, and gives them.
export function windowsShown(page, count, what, timeout = 10000) {
    return until(async (seen) => {
        const windows = await qtWindows(page);
        seen.last = windows ? { windows } : {
            screen: 'not yet',
            status: await page.evaluate(() => document.getElementById('status')?.textContent).catch(() => undefined),
        };
        return windows?.length === count && windows;
    }, what, timeout);
}

// The same for a start of the page, which a navigation or a reload begins.
export const startShown = (page, what) => windowsShown(page, 1, what, startLimit);

// The texts of the program's windows, as a screen reader in the page gets
// them (Qt's accessibility shows labels and boxes as text boxes): the
// browser's accessibility tree where the browser offers it to a test
// (Chromium, through the DevTools protocol), else the elements that Qt
// writes into the page for the browser to build it from. By name, the
// boxes' values; without, every text.
export async function readTexts(page, browserName) {
    if (browserName === 'chromium') {
        const session = await page.createCDPSession();
        try {
            const { nodes } = await session.send('Accessibility.getFullAXTree');
            return nodes.filter((node) => node.role?.value === 'textbox' && !node.ignored)
                .map((node) => ({ name: node.name?.value ?? '', value: node.value?.value ?? '' }));
        } finally {
            await session.detach();
        }
    }
    return page.evaluate(accessibleElementTexts);
}

// In the page: the texts of the elements Qt writes for the accessibility
// tree, by name.
export function accessibleElementTexts() {
    const root = document.querySelector('#screen').firstElementChild.shadowRoot;
    return [...root.querySelectorAll('input, textarea')].map((element) => ({
        name: element.getAttribute('aria-label') ?? '', value: element.value,
    }));
}

const boxNames = ['World X', 'World Y', 'World X and Y, copied on click'];
export async function readBoxes(page, browserName) {
    return boxesIn(await readTexts(page, browserName));
}

// The three boxes' values among `texts`, or undefined while one is missing.
export function boxesIn(texts) {
    const boxes = boxNames.map((name) => texts.find((text) => text.name === name));
    return boxes.some((box) => !box) ? undefined : boxes.map((box) => box.value);
}

// Qt builds its accessibility elements once a screen reader asks: the page
// offers a button for that, as the first thing a screen reader finds.
export async function enableScreenReader(page) {
    const button = await page.waitForSelector('pierce/button.hidden-visually-read-by-screen-reader');
    await button.evaluate((element) => element.click());
}

// The clipboard, as the page may read it (Chromium, with the permission).
export async function clipboardText(page) {
    return page.evaluate(() => navigator.clipboard.readText());
}

// Grants or denies the page the clipboard, through the DevTools protocol,
// as a user's choice in Chromium's site settings does; reading stays allowed.
// Chromium forgets the choices when the session that made them ends, so
// each browser keeps one open.
const permissionSessions = new WeakMap();
export async function allowClipboard(browser, url, allowed) {
    if (!permissionSessions.has(browser))
        permissionSessions.set(browser, await browser.target().createCDPSession());
    const session = permissionSessions.get(browser);
    const origin = new URL(url).origin;
    const write = allowed ? 'granted' : 'denied';
    for (const [permission, setting] of [
        [{ name: 'clipboard-write' }, write],
        [{ name: 'clipboard-write', allowWithoutSanitization: true }, write],
        [{ name: 'clipboard-read' }, 'granted'],
    ])
        await session.send('Browser.setPermission', { origin, permission, setting });
}

// Firefox lets no test read the clipboard: there the page's writes are
// recorded on their way to the browser, with the browser's answer, or
// refused as the browser refuses them while `korvathRefuseWrites` is set.
export function recordClipboardWrites(page) {
    return page.evaluateOnNewDocument(recordWritesInPage);
}

// A host of its own (a new origin: no worker's copy and nothing the
// browser kept) that holds the program back until `release()`, as a slow
// link does: the page meanwhile shows the window's place.
export async function startHoldingServer() {
    let release;
    const held = { '/korvath.wasm': new Promise((resolve) => { release = resolve; }) };
    const server = await startServer(folder, extra, { held });
    return { ...server, release, close: () => { release(); return server.close(); } };
}

// In the page: the window's place as the page shows it while the program
// downloads, once its picture has come (in CSS pixels, as windowsByTitle
// gives a window's), and what lies over it; undefined before.
export function placeShown() {
    const place = document.getElementById('placeholder');
    const picture = place?.firstElementChild;
    if (!place || place.hidden || !picture.complete || picture.naturalWidth === 0)
        return undefined;
    const rect = (r) => ({ x: r.x, y: r.y, width: r.width, height: r.height });
    const box = place.getBoundingClientRect();
    const loading = document.getElementById('loading');
    return {
        frame: rect(box),
        client: { x: box.x + place.clientLeft, y: box.y + place.clientTop,
                  width: place.clientWidth, height: place.clientHeight },
        status: loading.hidden ? '' : loading.textContent.replace(/\s+/g, ' ').trim(),
        statusBox: rect(loading.getBoundingClientRect()),
    };
}

// In the page: notes, in window.korvathHandoff, whether the window's
// canvas showed the map (a pixel of it, away from any control) when the
// page's picture of its place went, and whether the progress went with it.
export function watchHandoff() {
    const place = document.getElementById('placeholder');
    new MutationObserver((changes, observer) => {
        if (!place.hidden)
            return;
        observer.disconnect();
        const canvas = document.querySelector('#screen').firstElementChild?.shadowRoot
            ?.querySelector('.qt-window .qt-window-content');
        let drawn = false;
        if (canvas?.width > 0) {
            const scale = canvas.width / canvas.getBoundingClientRect().width;
            drawn = canvas.getContext('2d')
                .getImageData(Math.round(100 * scale), Math.round(200 * scale), 1, 1).data[3] === 255;
        }
        window.korvathHandoff = { drawn, progressGone: document.getElementById('status').hidden };
    }).observe(place, { attributes: true, attributeFilter: ['hidden'] });
}

// The window `map` (as windowsByTitle gives it) where `place` showed it,
// frame and client area, to the rounding of a scaled page.
export function assertTakesPlace(map, place) {
    const what = JSON.stringify({ map, place });
    for (const part of ['frame', 'client']) {
        for (const side of ['x', 'y', 'width', 'height'])
            assert.ok(Math.abs(map[part][side] - place[part][side]) < 0.5, `${part} ${side}: ${what}`);
    }
}

// The progress `place` shows: over its map, and saying what it is.
export function assertProgressOver(place) {
    const what = JSON.stringify(place);
    assert.match(place.status, /^Starting… \d+%$/, what);
    const { statusBox: box, client } = place;
    assert.ok(box.x >= client.x && box.y >= client.y && box.x + box.width <= client.x + client.width
              && box.y + box.height <= client.y + client.height, what);
}

// In the page: the recording; the program finds the clipboard's writeText
// at each copy, so this may also come after the page has loaded.
export function recordWritesInPage() {
    window.korvathWrites = [];
    const write = navigator.clipboard.writeText.bind(navigator.clipboard);
    navigator.clipboard.writeText = (text) => {
        const entry = { text, answer: 'pending' };
        window.korvathWrites.push(entry);
        if (window.korvathRefuseWrites) {
            // As late as the browser's own answer may come: after
            // `korvathRefuseDelay` ms.
            return new Promise((resolve, reject) => setTimeout(() => {
                entry.answer = 'refused';
                reject(new DOMException('refused by the test', 'NotAllowedError'));
            }, window.korvathRefuseDelay ?? 0));
        }
        return write(text).then(() => { entry.answer = 'written'; },
                                (error) => { entry.answer = 'refused'; throw error; });
    };
}

// The click table, by language: a row's name, the device pixel ratio, the
// point in the map window's client area (CSS pixels), and X and Y, from
// the answer of tests/worked.tsv it names.
const clickRow = (label, ratio, name, comma) => {
    const answer = worked(name);
    return [label, ratio, { x: answer.x, y: answer.y }, (comma ? answer.comma : answer.point).slice(0, 2)];
};
export const clickTable = {
    'en-US': [
        clickRow('top-left pixel', 1, 'top-left pixel', false),
        clickRow('a point', 1, 'an inner point', false),
        clickRow('the same point at ratio 2', 2, 'an inner point', false),
        clickRow('between two CSS pixels at ratio 2', 2, 'half a pixel past the inner point', false),
    ],
    'de-DE': [
        clickRow('top-left pixel', 1, 'top-left pixel', true),
        clickRow('a point', 1, 'a point just below zero', true),
        clickRow('the same point at ratio 2', 2, 'an inner point', true),
        clickRow('half a device pixel in, at ratio 2', 2, 'half a pixel in', true),
    ],
};

// x1, y1, xy and Command1: the Tab order, as the layout places them in the
// map window's client area.
export const controls = [facts.xBox, facts.yBox, facts.pairBox, facts.aboutButton];

// In the page: which control has the focus shows in its frame. For each of
// `rects` in the PNG screenshot `base64`, the ring of pixels along its edge
// (which leaves out the text cursor), to compare before and after a key.
export async function focusRingsInPage(base64, rects) {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const context = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
    context.drawImage(bitmap, 0, 0);
    return rects.map(([x, y, width, height]) => {
        const d = context.getImageData(x, y, width, height).data;
        const ring = [];
        for (let row = 0; row < height; ++row) {
            for (let column = 0; column < width; ++column) {
                if (row < 2 || column < 2 || row >= height - 2 || column >= width - 2)
                    ring.push(d[(row * width + column) * 4], d[(row * width + column) * 4 + 1]);
            }
        }
        return ring.join();
    });
}

// What Tab does to the focus rings, four times from the start: X has the
// focus at first, and each Tab changes the frames of the control it leaves
// and of the one it reaches.
export const tabOrder = [
    [true, true, false, false],
    [false, true, true, false],
    [false, false, true, true],
    [true, false, false, true],
];

// Presses Tab four times through `press()`, and gives which focus rings
// (`rings()`, as `focusRingsInPage` gives them) each press changed. Each
// press waits for its own repaint to settle, however long a loaded machine
// takes to draw it: a fixed pause let a late repaint count for the next key.
export async function tabSteps(press, rings) {
    const order = [];
    let before = await steady(rings, 'the first frames');
    for (let step = 0; step < tabOrder.length; ++step) {
        await press();
        const was = JSON.stringify(before);
        await until(async () => JSON.stringify(await rings()) !== was, `Tab ${step + 1} to be drawn`);
        const now = await steady(rings, `Tab ${step + 1} to be drawn whole`);
        order.push(now.map((ring, i) => ring !== before[i]));
        before = now;
    }
    return order;
}

// What the page said that a user must not see: errors, refused resources,
// and any security-policy violation.
export function problems(messages) {
    let step;
    const found = [];
    for (const message of messages) {
        if (message.startsWith(stepMark))
            step = message.slice(stepMark.length);
        else if (/^(error|pageerror):|Content.Security.Policy/i.test(message) && !message.includes('refused by the test'))
            found.push(step === undefined ? message : `${message} (during ${step})`);
    }
    return found;
}

// Fails where the page reported problems (those `except` lets pass aside),
// saying them and, for their context, the page's last messages.
export function noProblems(messages, except = () => false) {
    const found = problems(messages).filter((message) => !except(message));
    if (found.length)
        assert.fail(`the page reported ${JSON.stringify(found)}; its last messages:\n`
                    + messages.slice(-30).join('\n'));
}

// Marks where a scenario is among the page's messages, so that a problem
// the page reports is said with the step it came in.
const stepMark = 'step: ';
export const markStep = (messages, step) => messages.push(`${stepMark}${step}`);

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// Makes the page folder `copy` a new version named `tag`, with each of
// `changes` ({file: text}) written: its service worker names the files'
// new digests; with `digests` false, those of texts that neither the
// server nor the browser ever had, as when the server still sends a file
// of another version than the worker's.
export async function newVersion(copy, tag, changes, { digests = true } = {}) {
    const worker = join(copy, 'service-worker.js');
    let text = await readFile(worker, 'utf8');
    for (const [file, content] of Object.entries(changes)) {
        await writeFile(join(copy, file), content);
        const named = digests ? content : `${content}/* the worker's own */\n`;
        text = text.replace(new RegExp(`('${file}': ')[0-9a-f]{64}`), `$1${sha256(named)}`);
    }
    const named = text.replace(/(const version = `\$\{prefix\})[^`]+`/, `$1${tag}\``);
    assert.notEqual(named, text, 'the worker names its version');
    await writeFile(worker, named);
}

// The page's caches, by name, once a worker of `scope` controls it and has
// finished activating: its activation removes the caches it replaces one by
// one, so a look before then sees some of them still there. A wait that
// ends says where the page was and what each worker was doing, and the
// page's last messages.
async function controlledCaches(page, scope, messages = []) {
    return until(async (seen) => {
        const look = await page.evaluate(async (wanted) => {
            const worker = (w) => w && `${w.scriptURL} ${w.state}`;
            const controller = navigator.serviceWorker.controller;
            const registration = await navigator.serviceWorker.getRegistration(wanted);
            if (controller?.scriptURL === `${wanted}service-worker.js` && controller.state === 'activated'
                && registration?.active === controller && !registration.installing && !registration.waiting)
                return { caches: (await caches.keys()).sort() };
            const registrations = await navigator.serviceWorker.getRegistrations();
            return {
                at: location.href,
                controller: worker(controller),
                registrations: registrations.map((r) => ({
                    scope: r.scope, installing: worker(r.installing), waiting: worker(r.waiting),
                    active: worker(r.active),
                })),
            };
        }, scope).catch((error) => ({ error: String(error) }));
        seen.last = { ...look, messages: messages.slice(-8) };
        return look.caches;
    }, `a worker of ${scope} to take the page over`, 60000);
}

// The copies of the folder `scope`, by version (not the worker's record of
// which version each open page started with).
const korvathCaches = (names, scope) => names.filter((name) => name.startsWith(`korvath ${scope} `))
    .map((name) => name.slice(`korvath ${scope} `.length)).filter((name) => name !== 'pages');

// The page's life offline, on a site (from `serve({'/path/': folder})`,
// startServer's or startNginx's) that holds another program's cache and a
// second Korvath in a folder inside the first one's: each keeps its own
// copy through the other's visits and updates (and a copy of each that an
// older version kept is removed by its own folder's update alone); an update whose files are
// missing or of another version leaves the copy before it working; and
// with the server gone, the folder's address and index.html both start
// the page.
export async function checkOfflineLife(browser, serve) {
    const first = await mkdtemp(join(tmpdir(), 'korvath-page-'));
    const second = await mkdtemp(join(tmpdir(), 'korvath-page-'));
    let server;
    try {
        await cp(folder, first, { recursive: true });
        await cp(folder, second, { recursive: true });
        const css = await readFile(join(folder, 'page.css'), 'utf8');
        await newVersion(second, 'beside', { 'page.css': `${css}\n/* beside */\n` });
        server = await serve({ '/v2/': second, '/': first });
        const top = server.url;
        const inside = new URL('v2/', top).href;

        const { page, messages } = await openKorvath(browser, top);
        let names = await controlledCaches(page, top, messages);
        assert.equal(korvathCaches(names, top).length, 1, names.join());
        const built = korvathCaches(names, top)[0];
        await page.evaluate(async () => (await caches.open('another-app')).put('kept', new Response('kept')));

        // The second Korvath, in the first one's folder, keeps its own copy.
        markStep(messages, 'the second Korvath');
        await page.goto(inside);
        names = await controlledCaches(page, inside, messages);
        assert.deepEqual(korvathCaches(names, inside), ['beside']);
        assert.deepEqual(korvathCaches(names, top), [built]);
        // Copies as versions before caches were named by folder kept them,
        // one of each folder's.
        await page.evaluate(async (folders) => {
            for (const [name, at] of Object.entries(folders))
                await (await caches.open(name)).put(new URL('index.html', at).href, new Response('former'));
        }, { 'korvath-0123456789abcdef': top, 'korvath-fedcba9876543210': inside });

        markStep(messages, 'the first one\'s new version');
        // A new version of the first replaces its own copy alone, once no
        // page that started with the old one is open. (Each load is waited
        // for: a load left half way reports its unfinished download.)
        await page.goto(top);
        await until(async () => (await qtWindows(page))?.length === 1, 'the map window', 60000);
        await newVersion(first, 'new', { 'page.css': `${css}\n/* new */\n` });
        await reloadKorvath(page);
        await until(async () => korvathCaches(await controlledCaches(page, top, messages), top).includes('new'),
            'the new version', 60000);
        await reloadKorvath(page);
        names = await until(async () => {
            const now = await controlledCaches(page, top, messages);
            return korvathCaches(now, top).join() === 'new' && now;
        }, 'the new version to replace the old', 60000);
        assert.ok(names.includes('another-app'), names.join());
        assert.deepEqual(korvathCaches(names, inside), ['beside']);
        assert.deepEqual(names.filter((name) => name.startsWith('korvath-')), ['korvath-fedcba9876543210']);

        markStep(messages, 'the updates that cannot be kept whole');
        // Updates that cannot be kept whole: a file of the new version
        // missing (the browser holds the old one's), then a file of another
        // version. The copy before goes on, and the page says why.
        const said = (pattern) => until(() => messages.find((message) => pattern.test(message)),
            `the page to say ${pattern}`, 60000);
        const license = await readFile(join(first, 'LICENSE.txt'), 'utf8');
        await newVersion(first, 'missing',
            { 'page.css': `${css}\n/* missing */\n`, 'LICENSE.txt': `${license}\n(missing)\n` });
        await rename(join(first, 'LICENSE.txt'), join(first, 'LICENSE.txt.away'));
        await reloadKorvath(page);
        await said(/^warn(ing)?: Korvath could not keep this version .*answered 404 for LICENSE\.txt/);
        await rename(join(first, 'LICENSE.txt.away'), join(first, 'LICENSE.txt'));
        await newVersion(first, 'stale', { 'page.css': `${css}\n/* stale */\n` }, { digests: false });
        await reloadKorvath(page);
        await said(/^warn(ing)?: Korvath could not keep this version .*a page\.css of another version/);
        assert.deepEqual(korvathCaches(await controlledCaches(page, top, messages), top), ['new']);

        // No network at all: the server is gone.
        markStep(messages, 'no network');
        await server.close();
        for (const address of [top, new URL('index.html', top).href]) {
            await page.goto(address);
            await until(async () => (await qtWindows(page))?.length === 1, `the map window at ${address}`, 60000);
            const style = await page.evaluate(async () => (await fetch('page.css')).text());
            assert.ok(style.includes('/* new */'), address);
        }
        noProblems(messages);
        await page.close();
    } finally {
        await server?.close();
        await rm(first, { recursive: true, force: true });
        await rm(second, { recursive: true, force: true });
    }
}

// The files the worker of the page folder `copy` keeps from the start, by
// name (not those kept once the page needs them).
async function keptFiles(copy) {
    const worker = await readFile(join(copy, 'service-worker.js'), 'utf8');
    const [list] = worker.match(/^const files = \{\n[^}]*\n\};$/m);
    return [...list.matchAll(/^ {4}'([^']+)': '[0-9a-f]{64}',$/gm)].map(([, file]) => file);
}

// What this folder's copy for use offline holds, by file, once a worker
// controls `page` and no install is under way: undefined while one is.
function folderCopy(page, scope) {
    return page.evaluate(async (wanted) => {
        const registration = await navigator.serviceWorker.getRegistration(wanted);
        if (!navigator.serviceWorker.controller || !registration || registration.installing
            || registration.waiting || registration.active?.state !== 'activated')
            return undefined;
        const names = (await caches.keys()).filter((name) => name.startsWith(`korvath ${wanted} `)
            && name !== `korvath ${wanted} pages`);
        const files = {};
        for (const name of names) {
            for (const request of await (await caches.open(name)).keys())
                files[request.url.slice(wanted.length)] = name;
        }
        return { names, files: Object.keys(files).sort() };
    }, scope);
}

// Waits until the folder's copy holds every file of `wanted`, in one cache.
async function copyWhole(page, scope, wanted, what) {
    return until(async () => {
        const copy = await folderCopy(page, scope);
        return copy?.names.length === 1 && wanted.every((file) => copy.files.includes(file)) && copy;
    }, what, 60000);
}

// In the page: asks the browser to look for a new worker of the folder
// `scope` now, and gives how that worker ended: 'activated', 'redundant'
// (its install failed), or 'none' where the browser found no new worker;
// with the update's own error, where it had one.
export async function updateInPage(scope) {
    const registration = await navigator.serviceWorker.getRegistration(scope);
    const ended = new Promise((resolve) => {
        registration.addEventListener('updatefound', () => {
            const worker = registration.installing;
            const settled = () => {
                if (worker.state === 'activated' || worker.state === 'redundant')
                    resolve(worker.state);
            };
            worker.addEventListener('statechange', settled);
            settled();
        }, { once: true });
    });
    let failure = '';
    const found = await registration.update().then(() => true, (error) => {
        failure = ` (${error.message})`;
        return false;
    });
    // The browser fires updatefound before update()'s promise settles,
    // where it found a new worker at all.
    const state = await Promise.race([ended, new Promise((resolve) => {
        setTimeout(() => resolve(registration.installing || registration.waiting ? 'still installing' : 'none'),
                   found && (registration.installing || registration.waiting) ? 60000 : 1000);
    })]);
    return `${state}${failure}`;
}

// The same from a test, for the page `page` of puppeteer's.
const updateChecked = (page, scope) => page.evaluate(updateInPage, scope);

// Runs `check({ copy, top, wanted, server })` on a copy of the page folder
// of its own, served at the top of a host from `serve({'/': folder})`;
// `wanted` are the files its worker keeps from the start.
async function onOwnCopy(serve, check) {
    const copy = await mkdtemp(join(tmpdir(), 'korvath-page-'));
    let server;
    try {
        await cp(folder, copy, { recursive: true });
        const wanted = await keptFiles(copy);
        server = await serve({ '/': copy });
        await check({ copy, top: server.url, wanted, server });
    } finally {
        await server?.close();
        await rm(copy, { recursive: true, force: true });
    }
}

// In the page: `file` fetched to its last byte, and the status it came
// with. A body left to stream would still be loading when the test
// navigates on, and Firefox reports that cancelled load as the worker's
// failure ("A ServiceWorker intercepted the request and encountered an
// unexpected error").
async function fetchedWhole(file) {
    const response = await fetch(file);
    await response.arrayBuffer();
    return response.status;
}

// The copy for use offline as a host and a browser can damage it, on a
// host from `serve({'/': folder})` (startNginx's): a worker that differs
// only in its bytes while a file of the folder is damaged leaves the copy
// serving; a copy whose cache, or one file of it, is gone is whole again
// after one visit with the host there, and starts without it; with nothing
// kept and no host the page says so in words; offline, index.html keeps the
// host's headers; and the rest of the font, once fetched, goes over to a
// new version that left it as it was.
export function checkCopyRepair(browser, serve) {
    return onOwnCopy(serve, async ({ copy, top, wanted, server }) => {
        const { page, messages } = await openKorvath(browser, top);
        const { names: [built] } = await copyWhole(page, top, wanted, 'the first copy');
        markStep(messages, 'the rewritten worker');
        const headers = await page.evaluate(async () => {
            const response = await fetch('index.html');
            return ['content-security-policy', 'x-content-type-options'].map((name) => response.headers.get(name));
        });
        assert.deepEqual(headers, ["frame-ancestors 'none'", 'nosniff'], 'the host sends the headers');

        // The worker rewritten as a host or an upload may, the version the
        // same, while the server holds a damaged file.
        const license = await readFile(join(copy, 'LICENSE.txt'), 'utf8');
        await writeFile(join(copy, 'LICENSE.txt'), `${license}damaged\n`);
        const worker = await readFile(join(copy, 'service-worker.js'), 'utf8');
        await writeFile(join(copy, 'service-worker.js'), worker.replaceAll('\n', '\r\n'));
        assert.equal(await updateChecked(page, top), 'activated', 'the rewritten worker');
        assert.deepEqual((await copyWhole(page, top, wanted, 'the copy after the rewritten worker')).names, [built]);
        await writeFile(join(copy, 'LICENSE.txt'), license);

        // The whole cache gone, then one file of it: one visit with the
        // host there fills it in again.
        markStep(messages, 'the lost files');
        for (const [what, lose] of [
            ['the cache', (name) => caches.delete(name)],
            ['korvath.wasm', async (name) => (await caches.open(name)).delete('korvath.wasm')],
        ]) {
            await page.evaluate(lose, built);
            await reloadKorvath(page);
            await copyWhole(page, top, wanted, `the copy to be whole again after losing ${what}`);
        }

        // The rest of the font, kept once a text needs it.
        markStep(messages, 'the rest of the font');
        const font = 'fonts/DejaVuSans.ttf';
        assert.equal(await page.evaluate(fetchedWhole, font), 200);
        await until(async () => (await folderCopy(page, top))?.files.includes(font), 'the font to be kept', 60000);

        // A new version that left the font as it was takes it over.
        markStep(messages, 'the next version');
        const css = await readFile(join(copy, 'page.css'), 'utf8');
        await newVersion(copy, 'next', { 'page.css': `${css}\n/* next */\n` });
        await reloadKorvath(page);
        // Its copy is whole before its worker takes over: a reload before
        // then would start with the old version again, whose copy then
        // stays for as long as the page is open.
        await until(async () => (await folderCopy(page, top))?.names.includes(`korvath ${top} next`)
            && page.evaluate(async (scope) => {
                const registration = await navigator.serviceWorker.getRegistration(scope);
                return !registration.installing && !registration.waiting
                    && registration.active?.state === 'activated';
            }, top), 'the next version, its worker active', 60000);
        await reloadKorvath(page);
        // (A miss says which copies stayed, and which worker had the page.)
        const next = await until(async (seen) => {
            const now = await folderCopy(page, top);
            seen.last = {
                copies: now?.names ?? 'an install under way',
                controller: await page.evaluate(() => navigator.serviceWorker.controller?.scriptURL ?? null),
                messages: messages.slice(-8),
            };
            return now?.names.join() === `korvath ${top} next` && now;
        }, 'the next version alone', 60000);
        assert.ok(next.files.includes(font), next.files.join());

        // No host: the page starts from its copy, with the host's headers.
        markStep(messages, 'no host');
        await server.close();
        await reloadKorvath(page);
        assert.deepEqual(await page.evaluate(async (file) => {
            const response = await fetch('index.html');
            const fontResponse = await fetch(file);
            await fontResponse.arrayBuffer(); // to its last byte, as fetchedWhole
            return [response.headers.get('content-security-policy'), response.headers.get('x-content-type-options'),
                    fontResponse.status];
        }, font), ["frame-ancestors 'none'", 'nosniff', 200]);

        // Nothing kept and no host: said in words, not by the browser.
        markStep(messages, 'nothing kept and no host');
        await page.evaluate(async () => {
            for (const name of await caches.keys())
                await caches.delete(name);
        });
        await page.goto(top);
        assert.match(await page.evaluate(() => document.body.innerText),
            /^Korvath could not start: the web server did not answer, and this browser no longer holds the copy/);
        // (That page comes as a 503, which the browser's console notes.)
        noProblems(messages, (message) => /\b503\b/.test(message));
        await page.close();
    });
}

// A page left open while another tab takes a new version: it goes on with
// the files of the version it started with, the other tab gets the new
// one's, and the older copy goes once no page that started with it is open;
// on a host from `serve({'/': folder})`.
export function checkOpenThroughUpdate(browser, serve) {
    return onOwnCopy(serve, async ({ copy, top, wanted }) => {
        const { page: first, messages } = await openKorvath(browser, top);
        await copyWhole(first, top, wanted, 'the first copy');
        const css = await readFile(join(copy, 'page.css'), 'utf8');
        await newVersion(copy, 'next', { 'page.css': `${css}\n/* next */\n` });

        const { page: second } = await openKorvath(browser, top);
        assert.equal(await updateChecked(second, top), 'activated', 'the next version\'s worker');
        await until(async () => (await folderCopy(second, top))?.names.includes(`korvath ${top} next`),
            'the next version', 60000);
        const style = (page) => page.evaluate(async () => (await fetch('page.css')).text());
        assert.equal(await style(first), css, 'the first tab keeps its version');
        assert.equal((await qtWindows(first)).length, 1);
        await reloadKorvath(second);
        assert.ok((await style(second)).includes('/* next */'), 'the reloaded tab has the next version');

        await first.close();
        await reloadKorvath(second);
        await until(async () => (await folderCopy(second, top))?.names.join() === `korvath ${top} next`,
            'the older copy to go', 60000);
        noProblems(messages);
        await second.close();
    });
}

// A page left open while another tab takes a new version asks for the rest
// of the font, which its own copy does not hold yet: it gets its own
// version's font from the server where the new version left the font as it
// was, and no font at all where the new version changed it (never the new
// one's); on a host from `serve({'/': folder})`.
export function checkFontThroughUpdate(browser, serve, fontChanged) {
    return onOwnCopy(serve, async ({ copy, top, wanted }) => {
        const font = 'fonts/DejaVuSans.ttf';
        const built = await readFile(join(copy, font));
        const { page: first, messages } = await openKorvath(browser, top);
        await copyWhole(first, top, wanted, 'the first copy');
        const css = await readFile(join(copy, 'page.css'), 'utf8');
        const changes = { 'page.css': `${css}\n/* next */\n` };
        if (fontChanged) {
            changes[font] = Buffer.concat([built, Buffer.from('next')]);
            // (what a host would send in its place, compressed ahead of time)
            await rm(join(copy, `${font}.br`), { force: true });
            await rm(join(copy, `${font}.gz`), { force: true });
        }
        await newVersion(copy, 'next', changes);

        const { page: second } = await openKorvath(browser, top);
        assert.equal(await updateChecked(second, top), 'activated', 'the next version\'s worker');
        const fetched = await first.evaluate(async (file) => {
            try {
                const response = await fetch(file);
                return { status: response.status, bytes: [...new Uint8Array(await response.arrayBuffer())].length };
            } catch (error) {
                return { failed: error.name };
            }
        }, font);
        assert.deepEqual(fetched, fontChanged ? { failed: 'TypeError' } : { status: 200, bytes: built.length });
        assert.equal((await qtWindows(first)).length, 1);
        // (A font refused comes as a failed fetch, which the console notes,
        // with the worker's word of why.)
        assert.deepEqual(problems(messages).filter((message) => !fontChanged
            || !/DejaVuSans\.ttf|older version|Failed to load resource: net::ERR_FAILED/.test(message)), []);
        await first.close();
        await second.close();
    });
}

