// SPDX-License-Identifier: MIT
// Korvath's page as a player meets it, in Debian's Chromium and Firefox ESR:
// the first frame, the boxes under the pointer, the copy, the About window,
// the keyboard, the page around the program and its life offline.
//
// KORVATH_PAGE is the page folder (build-web/page); KORVATH_BROWSERS a
// comma-separated choice of chromium and firefox (both by default).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { cp, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
    clickAt, launchBrowser, mapTitle, openKorvath, pointAt, qtWindows, reloadKorvath, startServer,
} from '../session/browser.mjs';

const repo = new URL('../..', import.meta.url).pathname;
const folder = process.env.KORVATH_PAGE ?? join(repo, 'build-web/page');
const extra = { '/_test/map.gif': join(repo, 'resources/map.gif') };
const chosen = (process.env.KORVATH_BROWSERS ?? 'chromium,firefox').split(',');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits until `probe()` gives something other than undefined or false.
async function until(probe, what, timeout = 10000) {
    const end = Date.now() + timeout;
    for (;;) {
        const value = await probe();
        if (value !== undefined && value !== false)
            return value;
        if (Date.now() > end)
            throw new Error(`timed out waiting for ${what}`);
        await sleep(50);
    }
}

// The map's controls, in the map window's client area (CSS pixels), as the
// layout places them.
const about = { x: 620, y: 26 }; // the middle of the "About" button
const aboutX = { x: 288, y: 16 }; // the About window's " X"
// x1, y1, xy and Command1: the Tab order
const controls = [[472, 16, 41, 19], [536, 16, 41, 19], [496, 40, 81, 19], [592, 16, 57, 21]];
const mapArea = { x: 0, y: 90, width: 440, height: 650 }; // map only, no control

// The three boxes, read from what a screen reader in the page gets: the
// browser's accessibility tree where the browser offers it to a test
// (Chromium, through the DevTools protocol), else the elements that Qt's
// accessibility writes into the page for the browser to build it from.
const boxNames = ['World X', 'World Y', 'World X and Y, copied on click'];
async function readBoxes(page, browserName) {
    if (browserName === 'chromium') {
        const session = await page.createCDPSession();
        try {
            const { nodes } = await session.send('Accessibility.getFullAXTree');
            const values = boxNames.map((name) => nodes.find(
                (node) => node.role?.value === 'textbox' && node.name?.value === name));
            if (values.some((node) => !node))
                return undefined;
            return values.map((node) => node.value?.value ?? '');
        } finally {
            await session.detach();
        }
    }
    return page.evaluate((names) => {
        const root = document.querySelector('#screen').firstElementChild.shadowRoot;
        const inputs = names.map((name) => root.querySelector(`input[aria-label="${name}"]`));
        return inputs.some((input) => !input) ? undefined : inputs.map((input) => input.value);
    }, boxNames);
}

// Qt builds its accessibility elements once a screen reader asks: the page
// offers a button for that, as the first thing a screen reader finds.
async function enableScreenReader(page) {
    const button = await page.waitForSelector('pierce/button.hidden-visually-read-by-screen-reader');
    await button.evaluate((element) => element.click());
}

// The clipboard, as the page may read it (Chromium, with the permission).
async function clipboardText(page) {
    return page.evaluate(() => navigator.clipboard.readText());
}

// Grants or denies the page the clipboard, through the DevTools protocol,
// as a user's choice in Chromium's site settings does; reading stays allowed.
// Chromium forgets the choices when the session that made them ends, so
// each browser keeps one open.
const permissionSessions = new WeakMap();
async function allowClipboard(browser, url, allowed) {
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
// recorded on their way to the browser, with the browser's answer.
function recordClipboardWrites(page) {
    return page.evaluateOnNewDocument(() => {
        window.korvathWrites = [];
        const write = navigator.clipboard.writeText.bind(navigator.clipboard);
        navigator.clipboard.writeText = (text) => {
            const entry = { text, answer: 'pending' };
            window.korvathWrites.push(entry);
            if (window.korvathRefuseWrites) {
                entry.answer = 'refused';
                return Promise.reject(new DOMException('refused by the test', 'NotAllowedError'));
            }
            return write(text).then(() => { entry.answer = 'written'; },
                                    (error) => { entry.answer = 'refused'; throw error; });
        };
    });
}

// Compares two images' pixels in the page: `shot`, a PNG screenshot, and the
// stretch `area` of the picture at `pictureUrl`; gives the number of
// differing pixels and, for each, the sharp steps per row.
function comparePixels(shotBase64, pictureUrl, area) {
    const pixels = async (blob, crop) => {
        const bitmap = await createImageBitmap(blob, {
            colorSpaceConversion: 'none', premultiplyAlpha: 'none',
        });
        const canvas = new OffscreenCanvas(crop?.width ?? bitmap.width, crop?.height ?? bitmap.height);
        const context = canvas.getContext('2d');
        context.drawImage(bitmap, -(crop?.x ?? 0), -(crop?.y ?? 0));
        return context.getImageData(0, 0, canvas.width, canvas.height);
    };
    const sharpStepsPerRow = (image) => {
        let steps = 0;
        const d = image.data;
        for (let y = 0; y < image.height; ++y) {
            for (let x = 0; x + 1 < image.width; ++x) {
                const a = (y * image.width + x) * 4;
                const b = a + 4;
                if (Math.abs(d[a] - d[b]) > 48 || Math.abs(d[a + 1] - d[b + 1]) > 48
                    || Math.abs(d[a + 2] - d[b + 2]) > 48)
                    ++steps;
            }
        }
        return steps / image.height;
    };
    return (async () => {
        const bytes = Uint8Array.from(atob(shotBase64), (c) => c.charCodeAt(0));
        const shot = await pixels(new Blob([bytes], { type: 'image/png' }));
        const picture = await pixels(await (await fetch(pictureUrl)).blob(), area);
        let differing = 0;
        if (shot.width === picture.width && shot.height === picture.height) {
            for (let i = 0; i < shot.data.length; i += 4) {
                if (shot.data[i] !== picture.data[i] || shot.data[i + 1] !== picture.data[i + 1]
                    || shot.data[i + 2] !== picture.data[i + 2])
                    ++differing;
            }
        } else {
            differing = -1;
        }
        return {
            differing, width: shot.width, height: shot.height,
            shotSharpness: sharpStepsPerRow(shot), pictureSharpness: sharpStepsPerRow(picture),
        };
    })();
}

async function mapAreaShot(page) {
    const [map] = await qtWindows(page);
    return page.screenshot({
        encoding: 'base64',
        clip: { x: map.client.x + mapArea.x, y: map.client.y + mapArea.y,
                width: mapArea.width, height: mapArea.height },
    });
}

// What the page said that a user must not see: errors, refused resources,
// and any security-policy violation.
function problems(messages) {
    return messages.filter((message) => /^(error|pageerror):|Content.Security.Policy/i.test(message)
        && !message.includes('refused by the test'));
}

for (const browserName of chosen) {
    describe(browserName, () => {
        let server;
        before(async () => { server = await startServer(folder, extra); });
        after(async () => { await server?.close(); });

        describe('in English', () => {
            let browser;
            before(async () => { browser = await launchBrowser(browserName, { language: 'en-US' }); });
            after(async () => { await browser?.close(); });

            it('shows the map window at its natural size in a page of its own', async () => {
                const { page, messages } = await openKorvath(browser, server.url);
                const [map, ...others] = await qtWindows(page);
                assert.equal(others.length, 0);
                assert.deepEqual([map.client.width, map.client.height], [668, 853]);
                const layout = await page.evaluate(() => ({
                    title: document.querySelector('title').textContent,
                    scrolls: document.documentElement.scrollWidth > innerWidth
                        || document.documentElement.scrollHeight > innerHeight,
                    viewport: [innerWidth, innerHeight],
                }));
                assert.equal(layout.title, mapTitle);
                assert.equal(map.title, mapTitle);
                assert.equal(layout.scrolls, false);
                assert.ok(map.frame.x >= 0 && map.frame.y >= 0
                    && map.frame.x + map.frame.width <= 1280 && map.frame.y + map.frame.height <= 1024);
                // The tab is the program's window: the map window in the page
                // offers no close, which would leave the page blank.
                const buttons = await page.evaluate(() => [...document.querySelector('#screen')
                    .firstElementChild.shadowRoot.querySelectorAll('.qt-window .title-bar .action-button')]
                    .filter((button) => button.getBoundingClientRect().width > 0).length);
                assert.equal(buttons, 0);
                assert.deepEqual(problems(messages), []);
                await page.close();
            });

            it('offers to be installed, with its icons, and links its licences', async () => {
                const { page } = await openKorvath(browser, server.url);
                const found = await page.evaluate(async () => {
                    const status = async (href) => (await fetch(href)).status;
                    const manifest = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
                    const icons = [...document.querySelectorAll('link[rel=icon]')].map((link) => link.href);
                    const links = [...document.querySelectorAll('footer a')].map((link) => link.href);
                    return {
                        name: manifest.name, display: manifest.display,
                        manifestIcons: await Promise.all(manifest.icons.map((icon) => status(new URL(icon.src, location.href)))),
                        icons: await Promise.all(icons.map(status)),
                        links: await Promise.all(links.map(status)),
                        linked: links.map((link) => new URL(link).pathname),
                    };
                });
                assert.equal(found.name, 'Korvath');
                assert.equal(found.display, 'standalone');
                for (const list of [found.manifestIcons, found.icons, found.links])
                    assert.ok(list.length > 0 && list.every((status) => status === 200), JSON.stringify(found));
                for (const path of ['/LICENSE.txt', '/licenses/qt/LGPL-3.0-only.txt', '/licenses/qt/SOURCE.txt'])
                    assert.ok(found.linked.includes(path), path);
                await page.close();
            });

            it('shows the map pixel for pixel in its first frame', async () => {
                const { page } = await openKorvath(browser, server.url);
                const result = await page.evaluate(comparePixels, await mapAreaShot(page), '/_test/map.gif', mapArea);
                assert.equal(result.differing, 0, JSON.stringify(result));
                await page.close();
            });

            it('shows the map sharp at device pixel ratio 2', async () => {
                const { page } = await openKorvath(browser, server.url, { ratio: 2 });
                const result = await page.evaluate(comparePixels, await mapAreaShot(page), '/_test/map.gif', mapArea);
                assert.deepEqual([result.width, result.height], [mapArea.width * 2, mapArea.height * 2]);
                // As the desktop's measure: the 2x picture at ratio 2 as sharp
                // as the 1x one at 1, where a stretched picture falls far short.
                assert.ok(result.shotSharpness / result.pictureSharpness >= 0.95, JSON.stringify(result));
                await page.close();
            });

            it('opens About on the map window\'s corner, once, and closes it by " X" and Escape', async () => {
                const { page, messages } = await openKorvath(browser, server.url);
                await clickAt(page, about);
                const [map, aboutWindow] = await until(async () => {
                    const windows = await qtWindows(page);
                    return windows.length === 2 && windows;
                }, 'the About window');
                assert.deepEqual([aboutWindow.frame.x, aboutWindow.frame.y], [map.frame.x, map.frame.y]);
                assert.deepEqual([aboutWindow.client.width, aboutWindow.client.height], [305, 97]);
                await clickAt(page, about);
                await sleep(300);
                assert.equal((await qtWindows(page)).length, 2);

                await page.mouse.click(aboutWindow.client.x + aboutX.x, aboutWindow.client.y + aboutX.y);
                await until(async () => (await qtWindows(page)).length === 1, 'About to close by " X"');

                await clickAt(page, about);
                await until(async () => (await qtWindows(page)).length === 2, 'About again');
                await page.keyboard.press('Escape');
                await until(async () => (await qtWindows(page)).length === 1, 'About to close by Escape');
                assert.deepEqual(problems(messages), []);
                await page.close();
            });

            it('moves the keyboard focus X, Y, "X, Y", About with Tab', async () => {
                const { page } = await openKorvath(browser, server.url);
                // Which control has the focus shows in its frame; the ring of
                // pixels along each control's edge leaves out the text cursor.
                const rings = async () => {
                    const [map] = await qtWindows(page);
                    const shot = await page.screenshot({ encoding: 'base64', clip: {
                        x: map.client.x, y: map.client.y, width: map.client.width, height: 100 } });
                    return page.evaluate(async (base64, rects) => {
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
                    }, shot, controls);
                };
                const order = [];
                let before = await rings();
                for (let step = 0; step < 4; ++step) {
                    await page.keyboard.press('Tab');
                    await sleep(200);
                    const now = await rings();
                    order.push(controls.map((_, i) => now[i] !== before[i]));
                    before = now;
                }
                // X has the focus at the start. Each Tab changes the frames of
                // the control it leaves and of the one it reaches.
                assert.deepEqual(order, [
                    [true, true, false, false],
                    [false, true, true, false],
                    [false, false, true, true],
                    [true, false, false, true],
                ]);
                await page.close();
            });

            it('works offline after the first visit, and takes a new version', async () => {
                // A copy of the page, so that a new version can be made of it.
                const copy = await mkdtemp(join(tmpdir(), 'korvath-page-'));
                await cp(folder, copy, { recursive: true });
                const own = await startServer(copy, extra);
                try {
                    const { page, messages } = await openKorvath(browser, own.url);
                    const cached = async () => page.evaluate(async () => {
                        await navigator.serviceWorker.ready;
                        return navigator.serviceWorker.controller ? await caches.keys() : undefined;
                    });
                    const first = await until(cached, 'the service worker to take the page over', 60000);
                    assert.equal(first.length, 1);

                    // A new version: one file changed, and so the worker's digest.
                    const worker = join(copy, 'service-worker.js');
                    await writeFile(worker, (await readFile(worker, 'utf8')).replace(/korvath-[0-9a-f]+/, 'korvath-new'));
                    await writeFile(join(copy, 'page.css'), `${await readFile(join(copy, 'page.css'), 'utf8')}\n/* new */\n`);
                    await page.reload();
                    await until(async () => {
                        const keys = await cached();
                        return keys?.length === 1 && keys[0] === 'korvath-new';
                    }, 'the new version to replace the old', 60000);

                    // No network at all: the server is gone.
                    await own.close();
                    await reloadKorvath(page);
                    const css = await page.evaluate(async () => (await fetch('page.css')).text());
                    assert.ok(css.includes('/* new */'));
                    assert.deepEqual(problems(messages), []);
                    await page.close();
                } finally {
                    await own.close();
                    await rm(copy, { recursive: true, force: true });
                }
            });

            it('reports a copy the browser refuses, keeps the clipboard, and copies next time', async () => {
                const { page, messages } = await openKorvath(browser, server.url);
                if (browserName === 'chromium') {
                    await allowClipboard(browser, server.url, true);
                    await page.evaluate(() => navigator.clipboard.writeText('held before'));
                } else {
                    await recordClipboardWrites(page);
                    await reloadKorvath(page);
                }
                const refuse = async (refused) => {
                    if (browserName === 'chromium')
                        await allowClipboard(browser, server.url, !refused);
                    else
                        await page.evaluate((value) => { window.korvathRefuseWrites = value; }, refused);
                };
                await refuse(true);
                await clickAt(page, { x: 300, y: 160 });
                const [, box] = await until(async () => {
                    const windows = await qtWindows(page);
                    return windows.length === 2 && windows;
                }, 'the failure to be shown');
                assert.equal(box.title.trim(), 'Korvath');
                if (browserName === 'chromium')
                    assert.equal(await clipboardText(page), 'held before');
                // The program goes on: the box closes and the map copies again.
                await page.keyboard.press('Enter');
                await until(async () => (await qtWindows(page)).length === 1, 'the failure to close');
                await refuse(false);
                await clickAt(page, { x: 300, y: 160 });
                if (browserName === 'chromium') {
                    assert.equal(await until(async () => {
                        const text = await clipboardText(page);
                        return text !== 'held before' && text;
                    }, 'the next copy'), '1035.43689320388, -5.31914893617019');
                } else {
                    const writes = await until(() => page.evaluate(() => window.korvathWrites.length === 2
                        && window.korvathWrites.every((w) => w.answer !== 'pending') && window.korvathWrites), 'the copy');
                    assert.deepEqual(writes.map((w) => w.answer), ['refused', 'written']);
                }
                assert.equal((await qtWindows(page)).length, 1);
                assert.deepEqual(problems(messages), []);
                await page.close();
            });

            // Firefox's driver can neither slow the network down nor turn
            // JavaScript off.
            if (browserName === 'chromium') {
                it('counts the download in its progress bar', async () => {
                    // A profile of its own: the others' service worker has the
                    // program already.
                    const context = await browser.createBrowserContext();
                    const page = await context.newPage();
                    const session = await page.createCDPSession();
                    await session.send('Network.enable');
                    await session.send('Network.emulateNetworkConditions', {
                        offline: false, latency: 20, downloadThroughput: 8e6 / 8, uploadThroughput: 8e6 / 8,
                    });
                    await page.goto(server.url);
                    const seen = await until(() => page.evaluate(() => {
                        const progress = document.getElementById('progress');
                        return !document.getElementById('loading').hidden && progress.value > 0
                            && progress.value < progress.max && [progress.value, progress.max];
                    }), 'the bar part-way', 30000);
                    const size = (await readFile(join(folder, 'korvath.wasm'))).length;
                    assert.equal(seen[1], size);
                    await session.send('Network.emulateNetworkConditions', {
                        offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1,
                    });
                    await page.waitForFunction(() => document.getElementById('status').hidden,
                        { timeout: 60000, polling: 100 });
                    await context.close();
                });

                it('says so where the browser runs no JavaScript', async () => {
                    const page = await browser.newPage();
                    await page.setJavaScriptEnabled(false);
                    await page.goto(server.url);
                    const text = await page.evaluate(() => document.body.innerText);
                    assert.match(text, /Korvath runs in the page with JavaScript, which this browser has turned off/);
                    await page.close();
                });
            }

            it('says so where the browser has no WebAssembly', async () => {
                const page = await browser.newPage();
                await page.evaluateOnNewDocument(() => { delete globalThis.WebAssembly; });
                await page.goto(server.url);
                const sentence = await page.waitForFunction(() => {
                    const failed = document.getElementById('failed');
                    return !failed.hidden && failed.textContent;
                });
                assert.match(await sentence.jsonValue(), /^Korvath needs WebAssembly/);
                await page.close();
            });
        });

        for (const [language, rows] of Object.entries({
            'en-US': [
                ['top-left pixel', 1, { x: 0, y: 0 }, ['550', '250']],
                ['a point', 1, { x: 100, y: 200 }, ['711.812297734628', '-69.1489361702128']],
                ['the same point at ratio 2', 2, { x: 100, y: 200 }, ['711.812297734628', '-69.1489361702128']],
                ['between two CSS pixels at ratio 2', 2, { x: 100.5, y: 200.5 },
                    ['712.621359223301', '-69.9468085106383']],
            ],
            'de-DE': [
                ['top-left pixel', 1, { x: 0, y: 0 }, ['550', '250']],
                ['a point', 1, { x: 300, y: 160 }, ['1035', '-5']],
                ['the same point at ratio 2', 2, { x: 100, y: 200 }, ['711', '-69']],
                ['half a device pixel in, at ratio 2', 2, { x: 0.5, y: 0.5 }, ['550', '249']],
            ],
        })) {
            describe(`in ${language}`, () => {
                let browser;
                before(async () => { browser = await launchBrowser(browserName, { language }); });
                after(async () => { await browser?.close(); });

                for (const [tag, ratio, point, [x, y]] of rows) {
                    // Firefox's driver moves the pointer in whole CSS pixels
                    // only; there the row would test a point it cannot reach.
                    if (browserName === 'firefox' && !(Number.isInteger(point.x) && Number.isInteger(point.y)))
                        continue;
                    it(`shows and copies the coordinates: ${tag}`, async () => {
                        const { page, messages } = await openKorvath(browser, server.url, { ratio });
                        if (browserName === 'chromium')
                            await allowClipboard(browser, server.url, true);
                        else
                            await recordClipboardWrites(page).then(() => reloadKorvath(page));
                        await enableScreenReader(page);
                        await pointAt(page, point);
                        const pair = `${x}, ${y}`;
                        assert.deepEqual(await until(async () => {
                            const boxes = await readBoxes(page, browserName);
                            return boxes?.[2] === pair && boxes;
                        }, `the boxes to show ${pair}`).catch(async () => readBoxes(page, browserName)),
                        [x, y, pair]);
                        await clickAt(page, point);
                        if (browserName === 'chromium') {
                            assert.equal(await until(async () => {
                                const text = await clipboardText(page);
                                return text === pair && text;
                            }, 'the copy').catch(() => clipboardText(page)), pair);
                        } else {
                            const writes = await until(() => page.evaluate(() => window.korvathWrites
                                .every((w) => w.answer !== 'pending') && window.korvathWrites), 'the copy');
                            assert.deepEqual(writes, [{ text: pair, answer: 'written' }]);
                        }
                        assert.deepEqual(problems(messages), []);
                        await page.close();
                    });
                }
            });
        }
    });
}
