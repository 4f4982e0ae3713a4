// SPDX-License-Identifier: MIT
// Korvath's page as a player meets it, in Debian's Chromium and Firefox ESR:
// the first frame, the boxes under the pointer, the copy, the About window,
// the keyboard, the page around the program and its life offline.
//
// KORVATH_PAGE is the page folder (build-web/page); KORVATH_BROWSERS a
// comma-separated choice of chromium and firefox (both by default).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { cp, mkdtemp, readFile, rename, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
    clickAt, launchBrowser, mapTitle, openKorvath, pointAt, qtWindows, reloadKorvath,
} from '../../testbed/browser.mjs';
import { startServer } from '../../testbed/pageserver.mjs';
import {
    about, aboutX, allowClipboard, assertProgressOver, checkOfflineLife, chosen, clickTable, clipboardText,
    controls, enableScreenReader, extra, focusRingsInPage, folder, placeShown, noProblems, readBoxes, readTexts,
    recordClipboardWrites, sleep, startHoldingServer, startShown, steady, tabOrder, tabSteps, until, windowsShown,
} from './pagetesting.mjs';
import { worked } from './worked.mjs';

const mapArea = { x: 0, y: 90, width: 440, height: 650 }; // map only, no control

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
        // The pixels that differ with the shot moved by (dx, dy), and where
        // they lie: a miss tells a shifted shot from a half-drawn one.
        const compare = (dx, dy) => {
            let count = 0;
            let first;
            const box = { left: Infinity, top: Infinity, right: -1, bottom: -1 };
            for (let y = Math.max(0, -dy); y < Math.min(shot.height, picture.height - dy); ++y) {
                for (let x = Math.max(0, -dx); x < Math.min(shot.width, picture.width - dx); ++x) {
                    const a = (y * shot.width + x) * 4;
                    const b = ((y + dy) * picture.width + x + dx) * 4;
                    if (shot.data[a] !== picture.data[b] || shot.data[a + 1] !== picture.data[b + 1]
                        || shot.data[a + 2] !== picture.data[b + 2]) {
                        first ??= { at: [x, y], shot: Array.from(shot.data.slice(a, a + 3)),
                                    picture: Array.from(picture.data.slice(b, b + 3)) };
                        ++count;
                        box.left = Math.min(box.left, x);
                        box.top = Math.min(box.top, y);
                        box.right = Math.max(box.right, x);
                        box.bottom = Math.max(box.bottom, y);
                    }
                }
            }
            return { count, box, first };
        };
        const report = {
            width: shot.width, height: shot.height,
            shotSharpness: sharpStepsPerRow(shot), pictureSharpness: sharpStepsPerRow(picture),
        };
        if (shot.width !== picture.width || shot.height !== picture.height)
            return { differing: -1, ...report };
        const { count: differing, box, first } = compare(0, 0);
        if (differing === 0)
            return { differing, ...report };
        let best = { dx: 0, dy: 0, count: differing };
        for (let dy = -3; dy <= 3; ++dy) {
            for (let dx = -3; dx <= 3; ++dx) {
                const { count } = (dx || dy) ? compare(dx, dy) : { count: differing };
                if (count < best.count)
                    best = { dx, dy, count };
            }
        }
        return { differing, ...report, box, bestShift: best, firstDiffering: first };
    })();
}

// The WebAssembly module `bytes` with its first import's field renamed,
// which no script of its build provides: a program of another build.
function otherBuild(bytes) {
    const changed = Buffer.from(bytes);
    const leb = (at) => {
        let value = 0;
        for (let shift = 0; ; shift += 7) {
            const byte = changed[at++];
            value |= (byte & 0x7f) << shift;
            if (!(byte & 0x80))
                return [value, at];
        }
    };
    let at = 8; // past the magic number and the version
    while (changed[at] !== 2) { // the import section
        const [size, next] = leb(at + 1);
        at = next + size;
    }
    const [, section] = leb(at + 1);
    const [, first] = leb(section); // the imports' count
    const [moduleLength, module] = leb(first);
    const [, field] = leb(module + moduleLength);
    changed[field] = '~'.charCodeAt(0);
    return changed;
}

// A screenshot of the stretch `area` of the client area `client` (the map
// window's by default).
async function mapAreaShot(page, area = mapArea, client = undefined) {
    const { x, y } = client ?? (await qtWindows(page))[0].client;
    return page.screenshot({
        encoding: 'base64',
        clip: { x: x + area.x, y: y + area.y, width: area.width, height: area.height },
    });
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
                // Its title in the page's sans-serif, not in the browser's
                // default font: as wide as the same text in sans-serif at
                // its size and weight.
                const widths = await page.evaluate(() => {
                    const name = document.querySelector('#screen').firstElementChild.shadowRoot
                        .querySelector('.qt-window .window-name');
                    const range = document.createRange();
                    range.selectNodeContents(name);
                    const style = getComputedStyle(name);
                    const probe = document.createElement('span');
                    probe.textContent = name.textContent;
                    probe.style.cssText = `position: absolute; visibility: hidden; white-space: nowrap;
                        font: ${style.fontWeight} ${style.fontSize} sans-serif`;
                    document.body.append(probe);
                    const width = probe.getBoundingClientRect().width;
                    probe.remove();
                    return { title: range.getBoundingClientRect().width, sansSerif: width };
                });
                assert.ok(Math.abs(widths.title - widths.sansSerif) < 1, JSON.stringify(widths));
                noProblems(messages);
                await page.close();
            });

            it('offers to be installed, with its icons, and links its licences', async () => {
                const { page } = await openKorvath(browser, server.url);
                const found = await page.evaluate(async () => {
                    const status = async (href) => (await fetch(href)).status;
                    const manifest = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
                    const icons = [...document.querySelectorAll('link[rel=icon], link[rel=apple-touch-icon]')]
                        .map((link) => link.href);
                    const links = [...document.querySelectorAll('footer a')].map((link) => link.href);
                    const size = async (href) => {
                        const picture = await createImageBitmap(await (await fetch(href)).blob());
                        return `${picture.width}x${picture.height}`;
                    };
                    const touchIcon = document.querySelector('link[rel=apple-touch-icon]').href;
                    return {
                        name: manifest.name, display: manifest.display,
                        themeColour: document.querySelector('meta[name=theme-color]').content,
                        manifestColour: manifest.theme_color,
                        pageColour: getComputedStyle(document.body).backgroundColor,
                        homeIcon: await size(touchIcon),
                        maskable: manifest.icons.filter((icon) => icon.purpose === 'maskable').map((icon) => icon.sizes),
                        androidSizes: manifest.icons.map((icon) => icon.sizes),
                        manifestIcons: await Promise.all(manifest.icons.map((icon) => status(new URL(icon.src, location.href)))),
                        icons: await Promise.all(icons.map(status)),
                        links: await Promise.all(links.map(status)),
                        linked: links.map((link) => new URL(link).pathname),
                    };
                });
                assert.equal(found.name, 'Korvath');
                assert.equal(found.display, 'standalone');
                // The home screen: iOS's icon, Android's sizes and its own
                // shape, and the bars in the page's colour.
                assert.equal(found.homeIcon, '180x180');
                assert.deepEqual(found.maskable, ['512x512']);
                for (const sizes of ['192x192', '512x512'])
                    assert.ok(found.androidSizes.includes(sizes), sizes);
                assert.equal(found.themeColour, found.manifestColour);
                assert.equal(found.pageColour, 'rgb(212, 208, 200)');
                assert.equal(found.themeColour, '#d4d0c8');
                for (const list of [found.manifestIcons, found.icons, found.links])
                    assert.ok(list.length > 0 && list.every((status) => status === 200), JSON.stringify(found));
                for (const path of ['/LICENSE.txt', '/licenses/qt/LGPL-3.0-only.txt', '/licenses/qt/SOURCE.txt'])
                    assert.ok(found.linked.includes(path), path);
                await page.close();
            });

            it('shows the map pixel for pixel in its first frame', async () => {
                const { page } = await openKorvath(browser, server.url);
                const [shown] = await qtWindows(page);
                const result = await page.evaluate(comparePixels, await mapAreaShot(page), '/_test/map.gif', mapArea);
                // A miss says whether the window moved or the screen changed
                // size while the shot was taken.
                const [after] = await qtWindows(page);
                const screen = await page.evaluate(() => {
                    const { width, height } = document.getElementById('screen').getBoundingClientRect();
                    return { width, height, status: document.getElementById('status').hidden ? 'hidden' : 'shown' };
                });
                assert.equal(result.differing, 0,
                    JSON.stringify({ ...result, clientShown: shown.client, clientAfter: after.client, screen }));
                await page.close();
            });

            // Before the program has come: the map alone, where the window
            // will show it, beside the progress over it.
            it('shows the map pixel for pixel in the window\'s place while its program comes', async () => {
                const host = await startHoldingServer();
                try {
                    const page = await browser.newPage();
                    await page.setViewport({ width: 1280, height: 1024 });
                    await page.goto(host.url);
                    const place = await until(() => page.evaluate(placeShown), 'the window\'s place', 30000);
                    assertProgressOver(place);
                    const area = { x: 0, y: 90, width: 240, height: 650 }; // clear of the progress
                    const result = await page.evaluate(comparePixels, await mapAreaShot(page, area, place.client),
                                                       'map.gif', area);
                    assert.equal(result.differing, 0, JSON.stringify({ ...result, place }));
                    assert.equal(await page.evaluate(() => document.querySelector('#screen').childElementCount), 0);
                    await page.close();
                } finally {
                    await host.close();
                }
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
                noProblems(messages);
                await page.close();
            });

            it('fetches the rest of its font for the first typed letter beyond European Latin, and draws it', async (t) => {
                // A server of its own, to count what it sends, of a folder of
                // its own, whose font can go missing.
                const copy = await mkdtemp(join(tmpdir(), 'korvath-page-'));
                t.after(() => rm(copy, { recursive: true, force: true }));
                await cp(folder, copy, { recursive: true });
                const own = await startServer(copy, extra);
                t.after(() => own.close());
                const { page, messages } = await openKorvath(browser, own.url);
                const [map] = await qtWindows(page);
                // The map window's own pixels, from its canvas: what the
                // page shows around it (or how far it is scrolled) is not
                // the program's.
                const shot = (area) => page.evaluate(([x, y, width, height]) => {
                    const canvas = document.querySelector('#screen').firstElementChild.shadowRoot
                        .querySelector('.qt-window .qt-window-content');
                    const scale = canvas.width / canvas.getBoundingClientRect().width;
                    const at = (value) => Math.round(value * scale);
                    return canvas.getContext('2d').getImageData(at(x), at(y), at(width), at(height)).data.join();
                }, area);
                // The labels, the hint and About (inside their edges, which
                // a neighbour's focus frame may touch), and the X box, whose
                // cursor two Tabs move on to "X, Y", away from all of them.
                const texts = [[449, 17, 16, 18], [521, 17, 14, 15], [449, 41, 38, 18], [449, 65, 143, 23],
                               [593, 17, 55, 19]];
                const [xBox] = controls;
                const typeIntoX = async (text) => {
                    await page.mouse.click(map.client.x + xBox[0] + 20, map.client.y + xBox[1] + 9);
                    await page.keyboard.down('Control');
                    await page.keyboard.press('a');
                    await page.keyboard.up('Control');
                    await page.keyboard.type(text);
                    await page.keyboard.press('Tab');
                    await page.keyboard.press('Tab');
                    return steady(() => shot(xBox), `the X box with ${text}`);
                };
                const fontPath = '/fonts/DejaVuSans.ttf';

                await typeIntoX('Wörld Łódź Çay Țară €');
                await sleep(500);
                assert.equal(own.served.has(fontPath), false, 'no fetch for the embedded letters');
                // (Once the window is active: Fusion draws an inactive one's
                // button otherwise.)
                const before = await steady(() => Promise.all(texts.map(shot)), 'the texts');

                // A fetch of the font that fails is tried again at the next
                // character that needs it.
                const wholeFont = join(copy, 'fonts/DejaVuSans.ttf');
                await rename(wholeFont, `${wholeFont}.away`);
                await typeIntoX('Ω');
                await until(() => messages.some((message) => /could not load the rest of its font/.test(message)),
                    'the fetch of the font to fail');
                assert.equal(own.served.has(fontPath), false);
                await rename(`${wholeFont}.away`, wholeFont);

                // Greek: the box shows it once the font has come, without
                // another keystroke. Until then, and for a character no part
                // of the font has, it shows the font's empty box.
                await typeIntoX('Ωμ');
                await until(() => own.served.get(fontPath) > 0, 'the rest of the font to be fetched');
                await sleep(1000);
                const greek = await steady(() => shot(xBox), 'the X box once the font has come');
                const notInFont = await typeIntoX('中文');
                assert.notEqual(greek, notInFont, 'Greek drawn, not as missing');
                const sent = own.served.get(fontPath);
                await typeIntoX('Жук Հայ');
                assert.equal(own.served.get(fontPath), sent, 'fetched once');
                // The program's own texts look as before.
                assert.deepEqual(await Promise.all(texts.map(shot)), before);
                // (The font missing on purpose comes as a 404, which the
                // browser's console notes.)
                noProblems(messages, (message) => /\b404\b/.test(message));
                await page.close();
            });

            it('moves the keyboard focus X, Y, "X, Y", About with Tab', async () => {
                const { page } = await openKorvath(browser, server.url);
                const rings = async () => {
                    const [map] = await qtWindows(page);
                    const shot = await page.screenshot({ encoding: 'base64', clip: {
                        x: map.client.x, y: map.client.y, width: map.client.width, height: 100 } });
                    return page.evaluate(focusRingsInPage, shot, controls);
                };
                assert.deepEqual(await tabSteps(() => page.keyboard.press('Tab'), rings), tabOrder);
                await page.close();
            });

            it('works offline after the first visit, keeps to its own copy, and takes only whole versions', async () => {
                await checkOfflineLife(browser, (folders) => startServer(folders, extra));
            });

            const refusal = /^Could not copy to the clipboard: the browser did not allow it\. Please click the map again\.$/;
            const boxText = async (page) => until(async () => (await readTexts(page, browserName))
                .find((text) => text.value.startsWith('Could not copy'))?.value, 'the failure\'s text');

            it('reports a copy the browser refuses, keeps the clipboard, and copies next time', async () => {
                const { page, messages } = await openKorvath(browser, server.url);
                if (browserName === 'chromium') {
                    await allowClipboard(browser, server.url, true);
                    await page.evaluate(() => navigator.clipboard.writeText('held before'));
                } else {
                    await recordClipboardWrites(page);
                    await reloadKorvath(page);
                }
                await enableScreenReader(page);
                const refuse = async (refused) => {
                    if (browserName === 'chromium')
                        await allowClipboard(browser, server.url, !refused);
                    else
                        await page.evaluate((value) => { window.korvathRefuseWrites = value; }, refused);
                };
                await refuse(true);
                await clickAt(page, { x: 300, y: 160 });
                const [, box] = await windowsShown(page, 2, 'the failure to be shown');
                assert.equal(box.title.trim(), 'Korvath');
                assert.match(await boxText(page), refusal);
                if (browserName === 'chromium')
                    assert.equal(await clipboardText(page), 'held before');
                // The program goes on: the box closes and the map copies again.
                await page.keyboard.press('Enter');
                await windowsShown(page, 1, 'the failure to close');
                await refuse(false);
                const point = worked('a point just below zero');
                await clickAt(page, point);
                if (browserName === 'chromium') {
                    assert.equal(await until(async () => {
                        const text = await clipboardText(page);
                        return text !== 'held before' && text;
                    }, 'the next copy'), point.point[2]);
                } else {
                    const writes = await until(() => page.evaluate(() => window.korvathWrites.length === 2
                        && window.korvathWrites.every((w) => w.answer !== 'pending') && window.korvathWrites), 'the copy');
                    assert.deepEqual(writes.map((w) => w.answer), ['refused', 'written']);
                }
                assert.equal((await qtWindows(page)).length, 1);
                noProblems(messages);
                await page.close();
            });

            // A message box's one button, in its bottom-right corner.
            const clickOk = (page, box) => page.mouse.click(box.client.x + box.client.width - 50,
                                                            box.client.y + box.client.height - 22);

            it('shows one failure at a time, modal to the whole program, over About too', async () => {
                // The browser's refusals recorded and made late, as a real
                // one can be, in both browsers alike.
                const { page, messages } = await openKorvath(browser, server.url);
                await recordClipboardWrites(page);
                await reloadKorvath(page);
                await enableScreenReader(page);
                await page.evaluate(() => { window.korvathRefuseWrites = true; window.korvathRefuseDelay = 700; });
                const writes = () => page.evaluate(() => window.korvathWrites.map((w) => w.answer));

                // Two quick clicks: both refused, one box.
                await clickAt(page, { x: 300, y: 160 });
                await clickAt(page, { x: 100, y: 200 });
                await until(async () => (await writes()).join() === 'refused,refused', 'both refusals');
                await windowsShown(page, 2, 'the failure');
                await sleep(300);
                assert.equal((await qtWindows(page)).length, 2);
                assert.match(await boxText(page), refusal);
                // While it is up, the map takes no click. (Qt's web platform
                // leaves the keyboard with no window after such a click: the
                // box's OK is clicked instead of Enter.)
                await clickAt(page, { x: 200, y: 300 });
                await sleep(300);
                assert.equal((await writes()).length, 2);
                await clickOk(page, (await qtWindows(page))[1]);
                await windowsShown(page, 1, 'the failure to close');

                // Over About: the box comes, and About's " X" waits for it.
                await clickAt(page, about);
                const [, aboutWindow] = await windowsShown(page, 2, 'the About window');
                await clickAt(page, { x: 300, y: 160 });
                await windowsShown(page, 3, 'the failure over About');
                await page.mouse.click(aboutWindow.client.x + aboutX.x, aboutWindow.client.y + aboutX.y);
                await sleep(300);
                const windows = await qtWindows(page);
                assert.equal(windows.length, 3);
                await clickOk(page, windows[2]);
                await windowsShown(page, 2, 'the failure to close, About left');
                noProblems(messages);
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
                            && progress.value < progress.max
                            && [progress.value, progress.max, document.getElementById('percent').textContent];
                    }), 'the bar part-way', 30000);
                    await session.send('Network.emulateNetworkConditions', {
                        offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1,
                    });
                    await page.waitForFunction(() => document.getElementById('status').hidden,
                        { timeout: 60000, polling: 100 });
                    // The bar's end is what the browser received of the
                    // program, once the compression is undone, and it ends full.
                    const received = await page.evaluate(() => {
                        const progress = document.getElementById('progress');
                        const [entry] = performance.getEntriesByName(new URL('korvath.wasm', location.href).href);
                        return { max: progress.max, value: progress.value, decoded: entry.decodedBodySize,
                                 encoded: entry.encodedBodySize };
                    });
                    assert.equal(seen[1], received.decoded, JSON.stringify(received));
                    assert.equal(seen[2], `${Math.floor((seen[0] / seen[1]) * 100)}%`, JSON.stringify(seen));
                    assert.equal(received.value, received.decoded, JSON.stringify(received));
                    assert.ok(received.encoded > 0 && received.encoded < received.decoded, JSON.stringify(received));
                    await context.close();
                });

                // A server that sends in the order the browser asks for
                // sends the scripts' few kilobytes before the program's
                // megabyte, which start.js counts once it runs.
                it('asks for its scripts before its program', async () => {
                    const context = await browser.createBrowserContext();
                    const page = await context.newPage();
                    const session = await page.createCDPSession();
                    const asked = {};
                    session.on('Network.requestWillBeSent', ({ request }) => {
                        asked[new URL(request.url).pathname] ??= request.initialPriority;
                    });
                    await session.send('Network.enable');
                    await page.goto(server.url);
                    await startShown(page, 'the map window');
                    const order = ['VeryLow', 'Low', 'Medium', 'High', 'VeryHigh'];
                    for (const script of ['/start.js', '/korvath.js', '/qtloader.js']) {
                        assert.ok(order.indexOf(asked[script]) > order.indexOf(asked['/korvath.wasm']),
                            JSON.stringify(asked));
                    }
                    await context.close();
                });

                it('says so where the browser runs no JavaScript', async () => {
                    const page = await browser.newPage();
                    await page.setJavaScriptEnabled(false);
                    await page.goto(server.url);
                    await sleep(3500);
                    const text = await page.evaluate(() => document.body.innerText);
                    assert.match(text, /Korvath runs in the page with JavaScript, which this browser has turned off/);
                    // and only that: not the sentence for scripts that did not
                    // run, nor the window's place, which start.js shows
                    assert.doesNotMatch(text, /scripts did not run/);
                    // (which its own delay would hide for 20 s anyway: it is
                    // not displayed at all)
                    assert.deepEqual(await page.evaluate(() => ['stalled', 'placeholder']
                        .map((id) => getComputedStyle(document.getElementById(id)).display)), ['none', 'none']);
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

            it('starts where the browser cannot compile the program while it downloads', async () => {
                const page = await browser.newPage();
                await page.evaluateOnNewDocument(() => { delete WebAssembly.compileStreaming; });
                const messages = [];
                page.on('console', (message) => messages.push(`${message.type()}: ${message.text()}`));
                await page.goto(server.url);
                await startShown(page, 'the map window');
                noProblems(messages);
                await page.close();
            });

            // What the page says when the server lacks one of its files.
            const failedSentence = async (page, timeout = 30000) => (await page.waitForFunction(() => {
                const failed = document.getElementById('failed');
                return !failed.hidden && failed.textContent;
            }, { timeout, polling: 100 })).jsonValue();
            for (const [missing, said] of [
                ['korvath.js', /^Korvath could not start: the server answered 404 for korvath\.js\. Reload the page to try again; if this stays, the page's files on the server are incomplete\.$/],
                ['qtloader.js', /^Korvath could not start: the server answered 404 for qtloader\.js\./],
                ['korvath.wasm', /^Korvath could not start: the server answered 404 for korvath\.wasm\. Reload/],
                ['map.gif', /^Korvath could not start: the server answered 404 for map\.gif\. Reload/],
                ['start.js', /^Korvath could not start: the page's scripts did not run\./],
            ]) {
                it(`says which of its files the server lacks: ${missing}`, async () => {
                    const copy = await mkdtemp(join(tmpdir(), 'korvath-page-'));
                    await cp(folder, copy, { recursive: true });
                    await rm(join(copy, missing));
                    const own = await startServer(copy);
                    try {
                        const page = await browser.newPage();
                        await page.goto(own.url);
                        if (missing === 'start.js') {
                            // Without any script: the page's own sentence, once start.js
                            // has had time enough on any link.
                            const sentence = await page.waitForFunction(() => {
                                const stalled = document.getElementById('stalled');
                                return getComputedStyle(stalled).visibility === 'visible' && stalled.textContent;
                            }, { timeout: 45000, polling: 100 });
                            assert.match(await sentence.jsonValue(), said);
                        } else {
                            assert.match(await failedSentence(page), said);
                            assert.equal(await page.evaluate(() => document.getElementById('stalled')), null);
                        }
                        await page.close();
                    } finally {
                        await own.close();
                        await rm(copy, { recursive: true, force: true });
                    }
                });
            }

            // A link that dies midway: the connection dropped, or nothing more
            // coming. Said once it has failed, and not before.
            for (const [cut, what, said] of [
                ['reset', 'breaks off', /^Korvath could not start: the connection broke off while its program downloaded \(.+\)\. Reload the page to try again\.$/],
                ['stall', 'stops', /^Korvath could not start: its program stopped downloading: nothing came for 20 seconds \(is the network connection lost\?\)\. Reload the page to try again\.$/],
            ]) {
                it(`says so where the program's download ${what} midway`, async () => {
                    const own = await startServer(folder, extra, { cut: { '/korvath.wasm': cut } });
                    try {
                        const page = await browser.newPage();
                        const asked = Date.now();
                        await page.goto(own.url);
                        assert.match(await failedSentence(page, 45000), said);
                        const waited = Date.now() - asked;
                        if (cut === 'stall')
                            assert.ok(waited >= 20000, `said after ${waited} ms`);
                        assert.ok(await page.evaluate(() => document.getElementById('progress').value > 0));
                        await page.close();
                    } finally {
                        await own.close();
                    }
                });
            }

            // A link that dies early, the connection left open (a phone out
            // of coverage): every wait of the start ends in words, within
            // seconds of the 20 that nothing came.
            for (const [cut, said] of [
                [['/korvath.js', '/korvath.wasm'], /^Korvath could not start: its program stopped downloading: nothing came for 20 seconds \(is the network connection lost\?\)\. Reload the page to try again\.$/],
                [['/korvath.js'], /^Korvath could not start: its script korvath\.js stopped downloading: nothing came for 20 seconds \(is the network connection lost\?\)\. Reload the page to try again\.$/],
                [['/map.gif'], /^Korvath could not start: its map stopped downloading: nothing came for 20 seconds \(is the network connection lost\?\)\. Reload the page to try again\.$/],
            ]) {
                it(`says so where the host stops sending ${cut.join(' and ')} halfway, the connection open`, async () => {
                    const own = await startServer(folder, extra,
                                                  { cut: Object.fromEntries(cut.map((path) => [path, 'stall'])) });
                    try {
                        const page = await browser.newPage();
                        const asked = Date.now();
                        // (The page's load never ends: its navigation is
                        // not waited for.)
                        page.goto(own.url).catch(() => {});
                        assert.match(await failedSentence(page, 45000), said);
                        const waited = Date.now() - asked;
                        assert.ok(waited >= 20000 && waited <= 25000, `said after ${waited} ms`);
                        await page.close();
                    } finally {
                        await own.close();
                    }
                });
            }

            // What a host sends in place of a file: its error page (or a
            // single-page site's fallback, the page itself), or the .gz
            // file's bytes without their Content-Encoding.
            for (const [path, instead, said] of [
                ['/korvath.wasm', 'index.html', /^Korvath could not start: the server sent something other than Korvath's program for korvath\.wasm \(it said text\/html; charset=utf-8\)\. Reload the page to try again\.$/],
                ['/korvath.wasm', 'korvath.wasm.gz', /^Korvath could not start: the server sent something other than Korvath's program for korvath\.wasm \(it said application\/octet-stream, and sent gzip-compressed bytes without saying so in Content-Encoding\)\. Reload the page to try again\.$/],
                ['/korvath.js', 'index.html', /^Korvath could not start: the server sent something other than a script for korvath\.js \(it said text\/html; charset=utf-8\)\. Reload the page to try again; if this stays, the page's files on the server are incomplete\.$/],
                ['/map.gif', 'index.html', /^Korvath could not start: the server sent something other than Korvath's map for map\.gif \(it said text\/html; charset=utf-8\)\. Reload the page to try again\.$/],
            ]) {
                it(`says what the host sent where it sends ${instead} for ${path}`, async () => {
                    const own = await startServer(folder, { ...extra, [path]: join(folder, instead) });
                    try {
                        const page = await browser.newPage();
                        await page.goto(own.url);
                        assert.match(await failedSentence(page), said);
                        await page.close();
                    } finally {
                        await own.close();
                    }
                });
            }

            it('says so where its program and script are of two builds, and starts once they match', async () => {
                const copy = await mkdtemp(join(tmpdir(), 'korvath-page-'));
                await cp(folder, copy, { recursive: true });
                // Another build's program, as far as the script can tell: one
                // of the functions it imports asked for by another name.
                const program = join(copy, 'korvath.wasm');
                const built = await readFile(program);
                await writeFile(program, otherBuild(built));
                const own = await startServer(copy);
                try {
                    const page = await browser.newPage();
                    await page.goto(own.url);
                    assert.match(await failedSentence(page), /^Korvath could not start: the server sent a korvath\.wasm of another version than korvath\.js \(is a new release still being uploaded\?\)\. Reload the page to try again; if this stays, the page's files on the server are incomplete\.$/);
                    await writeFile(program, built);
                    await reloadKorvath(page);
                    await page.close();
                } finally {
                    await own.close();
                    await rm(copy, { recursive: true, force: true });
                }
            });

            it('says it must be served where it is opened from a file', async () => {
                const page = await browser.newPage();
                await page.goto(`file://${join(folder, 'index.html')}`);
                assert.match(await failedSentence(page),
                    /^Korvath must be served by a web server: .*"bash tools\/web run"/);
                await page.close();
            });

            it('says so where the program stops', async () => {
                // The program has no way to end in the page; a crash is made
                // here through the runtime's own abort, which the program's
                // imports hold: the one that calls a function with "" and
                // nothing else (its name is the minifier's).
                const page = await browser.newPage();
                await page.evaluateOnNewDocument(() => {
                    const instantiate = WebAssembly.instantiate;
                    WebAssembly.instantiate = function (module, imports, ...rest) {
                        window.korvathImports = imports;
                        return instantiate.call(this, module, imports, ...rest);
                    };
                });
                await page.goto(server.url);
                await startShown(page, 'the map window');
                await page.evaluate(() => {
                    const abort = Object.values(window.korvathImports).flatMap((module) => Object.values(module))
                        .find((value) => typeof value === 'function' && /^\(\)=>\{[\w$]+\(""\)\}$/.test(value.toString()));
                    try {
                        abort();
                    } catch {
                        // the abort throws on, as a crash does
                    }
                });
                assert.match(await failedSentence(page), /^Korvath stopped\. Reload the page to start it again\.$/);
                await page.close();
            });
        });

        for (const [language, rows] of Object.entries(clickTable)) {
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
                        noProblems(messages);
                        await page.close();
                    });
                }
            });
        }
    });
}
