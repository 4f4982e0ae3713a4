// SPDX-License-Identifier: MIT
// Korvath's page on the screens players have: phones held either way,
// tablets, a Steam Deck and a desktop with a touch screen, through
// Chromium's device emulation (its viewport, density, mobile viewport and
// touch); and Firefox at the same sizes, whose driver can size the window
// but emulates no phone and no touch. In each, the whole framed map window
// is in view above the line of links; fingers read and copy the window's
// own pixels, also after the browser cancelled a touch and after a zoom.
//
// KORVATH_SCREENSHOTS is where each profile's screenshot goes, to be
// looked at (build-web/screens by default).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { launchBrowser, qtWindows } from '../../testbed/browser.mjs';
import { startServer } from '../../testbed/pageserver.mjs';
import { stop } from '../../testbed/processes.mjs';
import { startXvfb } from '../../testbed/xvfb.mjs';
import { worked } from './worked.mjs';
import {
    about, aboutX, assertProgressOver, assertTakesPlace, chosen, extra, folder, placeShown, noProblems,
    recordClipboardWrites, repo, sleep, startHoldingServer, steady, until, watchHandoff,
} from './pagetesting.mjs';

const screenshots = process.env.KORVATH_SCREENSHOTS ?? join(repo, 'build-web/screens');

// name, viewport (CSS pixels), device pixel ratio, a phone's or tablet's
// browser (which sizes the page by its viewport tag), touch
const profiles = [
    ['phone 360x640', 360, 640, 3, true, true],
    ['phone 390x844', 390, 844, 3, true, true],
    ['phone turned 844x390', 844, 390, 3, true, true],
    ['tablet 768x1024', 768, 1024, 2, true, true],
    ['tablet turned 1024x768', 1024, 768, 2, true, true],
    ['Steam Deck 1280x800', 1280, 800, 1, false, true],
    ['touch desktop 1280x1024', 1280, 1024, 1, false, true],
];
// Where the whole window fits at its natural size, it keeps it.
const natural = new Set(['tablet 768x1024', 'touch desktop 1280x1024']);

// The map window's client area in a desktop browser's page of each size,
// its frame and the line of links beside it: the largest scale in
// hundredths at which it fits (0.6 and 0.62 where the page is too narrow
// or too short), else its natural size.
const fitted = {
    '1280x1024': [668, 853], '1920x1080': [668, 853], '420x900': [401, 512], '1280x600': [414, 529],
    // (853 pixels are 588.57 at 0.69: drawn as 589, they are 853.6 again)
    '1280x658': [461, 589],
};

// In the page: when the browser last said its window was resized, and when
// the program last moved or sized its window.
function watchResizes() {
    const times = { resized: performance.now(), placed: performance.now() };
    window.korvathResizes = times;
    addEventListener('resize', () => { times.resized = performance.now(); });
    const root = document.querySelector('#screen').firstElementChild.shadowRoot;
    new MutationObserver(() => { times.placed = performance.now(); })
        .observe(root.querySelector('.qt-window'), { attributes: true, subtree: true, attributeFilter: ['style'] });
}

// Points of the map window's own pixels and what they copy in en-US.
const taps = ['top-left pixel', 'a point just below zero', 'a point far south'].map((name) => {
    const { x, y, point } = worked(name);
    return [{ x, y }, point[2]];
});

// A tab of `browser` as the screen of `profile` shows a page.
async function tabOn(browser, browserName, [, width, height, ratio, isMobile, hasTouch]) {
    const page = await browser.newPage();
    const messages = [];
    page.on('console', (message) => messages.push(`${message.type()}: ${message.text()}`));
    page.on('pageerror', (error) => messages.push(`pageerror: ${error.message}`));
    if (browserName === 'chromium') {
        await page.emulate({
            viewport: { width, height, deviceScaleFactor: ratio, isMobile, hasTouch },
            userAgent: await browser.userAgent(),
        });
    } else {
        await page.setViewport({ width, height, deviceScaleFactor: ratio });
    }
    return { page, messages };
}

async function openOn(browser, browserName, server, profile) {
    const { page, messages } = await tabOn(browser, browserName, profile);
    await recordClipboardWrites(page);
    await page.goto(server.url);
    await until(() => qtWindows(page), 'the map window', 60000);
    // The page settles: the viewport is sized, and the window placed.
    await steady(() => qtWindows(page), 'the map window to stay where it is');
    return { page, messages };
}

// What the page shows: the windows, the visible part of the page (the
// visual viewport, in the page's CSS pixels), the line of links, whether
// anything scrolls.
function layoutOf(page) {
    return page.evaluate(() => {
        const shown = window.visualViewport;
        const links = document.querySelector('footer').getBoundingClientRect();
        const canvas = document.querySelector('#screen').firstElementChild.shadowRoot
            .querySelector('.qt-window .qt-window-content');
        return {
            // The map window's canvas pixels to a CSS pixel of the page's,
            // and the screen's own pixels to one.
            canvasDensity: canvas.width / canvas.getBoundingClientRect().width,
            screenDensity: window.devicePixelRatio * shown.scale,
            visible: { x: shown.pageLeft, y: shown.pageTop, width: shown.width, height: shown.height },
            scale: shown.scale,
            links: { top: links.top, height: links.height },
            // (by more than the rounding of a scaled page)
            scrolls: document.documentElement.scrollWidth > document.documentElement.clientWidth + 1
                || document.documentElement.scrollHeight > document.documentElement.clientHeight + 1,
        };
    });
}

// The page's CSS pixel of the window's own pixel `point`, in the window
// `shown`: the program may draw its windows smaller, where the browser
// sizes the page by its window, at a scale in hundredths.
function cssPixel(map, point, shown = map) {
    const ratio = Math.round((map.client.width / 668) * 100) / 100;
    return { x: shown.client.x + point.x * ratio, y: shown.client.y + point.y * ratio };
}

// The world's X and Y a copy gives, as numbers.
const pairOf = (text) => text.split(', ').map(Number);

// The copies `texts` are those of `pairs` to a hundredth of a pixel: the
// browser carries a finger's position through its own scaling in floating
// point, which may move it by a ten-thousandth of a pixel.
function assertPairs(texts, pairs) {
    assert.equal(texts.length, pairs.length, JSON.stringify(texts));
    for (const [index, text] of texts.entries()) {
        const [x, y] = pairOf(text);
        const [expectedX, expectedY] = pairOf(pairs[index]);
        assert.ok(Math.abs(x - expectedX) < 0.02 && Math.abs(y - expectedY) < 0.02,
                  `${text}, not ${pairs[index]}`);
    }
}

// A finger through the DevTools protocol, as the browser gets one from the
// screen: its points are in CSS pixels from the visible part's corner.
class Finger {
    constructor(page, session) {
        this.page = page;
        this.session = session;
    }

    async send(type, points) {
        const { x, y } = await this.page.evaluate(() => ({
            x: window.visualViewport.pageLeft, y: window.visualViewport.pageTop,
        }));
        await this.session.send('Input.dispatchTouchEvent', {
            type, touchPoints: points.map((point, id) => ({ x: point.x - x, y: point.y - y, id })),
        });
    }

    down(point) { return this.send('touchStart', [point]); }
    move(point) { return this.send('touchMove', [point]); }
    up() { return this.send('touchEnd', []); }
    cancel() { return this.send('touchCancel', []); }
    async tap(point) {
        await this.down(point);
        await this.up();
    }
}

// The whole framed window `map` in view in `layout`, above the links, which
// are in view too; nothing scrolls; drawn at the screen's own density.
function assertWhole(map, layout) {
    const { visible } = layout;
    const what = JSON.stringify({ frame: map.frame, ...layout });
    assert.ok(map.frame.x >= visible.x - 0.5 && map.frame.y >= visible.y - 0.5, what);
    assert.ok(map.frame.x + map.frame.width <= visible.x + visible.width + 0.5, what);
    assert.ok(map.frame.y + map.frame.height <= layout.links.top + 0.5, what);
    assert.ok(layout.links.top + layout.links.height <= visible.y + visible.height + 0.5, what);
    // On one line where the page is scaled; a narrow browser
    // window on the desktop may wrap them, below the window.
    if (layout.scale < 1)
        assert.ok(layout.links.height < 24, what);
    assert.equal(layout.scrolls, false, what);
    // Drawn at the screen's own density, however the page is
    // scaled: sharp, never stretched.
    assert.ok(Math.abs(layout.canvasDensity - layout.screenDensity) < 0.02, what);
}

const writes = (page) => page.evaluate(() => window.korvathWrites.map((write) => write.text));
function copied(page, count, what) {
    return until(async () => {
        const texts = await writes(page);
        return texts.length >= count && texts;
    }, what);
}

for (const browserName of chosen) {
    describe(`${browserName} on phones, tablets and small screens`, () => {
        let server;
        let browser;
        before(async () => {
            server = await startServer(folder, extra);
            browser = await launchBrowser(browserName, { language: 'en-US' });
            await mkdir(screenshots, { recursive: true });
        });
        after(async () => {
            await browser?.close();
            await server?.close();
        });

        for (const profile of profiles) {
            const [name] = profile;
            it(`shows the whole map window above the links: ${name}`, async () => {
                const { page, messages } = await openOn(browser, browserName, server, profile);
                const [map, ...others] = await qtWindows(page);
                const layout = await layoutOf(page);
                await page.screenshot({ path: join(screenshots, `${browserName} ${name}.png`) });
                assert.equal(others.length, 0);
                assertWhole(map, layout);
                if (natural.has(name)) {
                    const what = JSON.stringify({ client: map.client, ...layout });
                    assert.deepEqual([map.client.width, map.client.height], [668, 853], what);
                    assert.equal(layout.scale, 1, what);
                }
                noProblems(messages);
                await page.close();
            });
        }

        // While the program downloads, the page shows the window's place,
        // with the progress over the map; the window's first frame is
        // drawn exactly there, and the page's picture goes only once it is.
        for (const profile of profiles) {
            const [name] = profile;
            it(`shows the window's place while its program comes, and the window takes it: ${name}`, async () => {
                const host = await startHoldingServer();
                try {
                    const { page, messages } = await tabOn(browser, browserName, profile);
                    await page.goto(host.url);
                    await until(() => page.evaluate(placeShown), 'the window\'s place', 30000);
                    // (once the page has sized its viewport)
                    const place = await steady(() => page.evaluate(placeShown), 'the window\'s place to settle');
                    await page.screenshot({ path: join(screenshots, `${browserName} ${name} starting.png`) });
                    assertProgressOver(place);
                    await page.evaluate(watchHandoff);
                    host.release();
                    const handoff = await until(() => page.evaluate(() => window.korvathHandoff ?? false),
                                                'the window to take its place', 60000);
                    assert.deepEqual(handoff, { drawn: true, progressGone: true });
                    const [map] = await steady(() => qtWindows(page), 'the map window to stay where it is');
                    assertTakesPlace(map, place);
                    noProblems(messages);
                    await page.close();
                } finally {
                    await host.close();
                }
            });
        }

        // A desktop browser's window made narrower (snapped to a column),
        // shorter (its developer tools opened below), larger, and back: the
        // window takes the largest scale at which it fits, as at its start,
        // soon after the last resize, and the copy is still the window's
        // own pixel's. Opened small, it grows back to its natural size.
        for (const [opened, ...sizes] of [
            [[1280, 1024], [420, 900], [1280, 600], [1280, 658], [1920, 1080], [1280, 1024]],
            [[500, 600], [1280, 1024]],
        ]) {
            it(`fits its window again when the browser's window is resized from ${opened.join('x')}`, async () => {
                const { page, messages } = await openOn(browser, browserName, server,
                                                        ['desktop', ...opened, 1, false, false]);
                await page.evaluate(watchResizes);
                for (const [width, height] of sizes) {
                    await page.setViewport({ width, height, deviceScaleFactor: 1 });
                    const [map, ...others] = await steady(() => qtWindows(page), 'the map window to settle');
                    const layout = await layoutOf(page);
                    const what = `${width}x${height}: ${JSON.stringify({ client: map.client, ...layout })}`;
                    assert.equal(others.length, 0);
                    assertWhole(map, layout);
                    assert.deepEqual([map.client.width, map.client.height], fitted[`${width}x${height}`], what);
                    const { resized, placed } = await page.evaluate(() => window.korvathResizes);
                    assert.ok(placed - resized <= 250, `${what}: placed ${placed - resized} ms after the last resize`);
                }
                // (300, 160) lands on a whole CSS pixel at scale 0.6 too.
                await page.setViewport({ width: 420, height: 900, deviceScaleFactor: 1 });
                const [map] = await steady(() => qtWindows(page), 'the map window to settle');
                const point = cssPixel(map, taps[1][0]);
                await page.mouse.click(point.x, point.y);
                await copied(page, 1, 'the click at the new scale');
                assert.deepEqual(await writes(page), [taps[1][1]]);
                noProblems(messages);
                await page.close();
            });
        }

        // Firefox's driver has no touch to give a page.
        if (browserName !== 'chromium')
            return;

        for (const profile of profiles) {
            const [name] = profile;
            it(`reads and copies taps at the window's own pixels, and opens and closes About: ${name}`, async () => {
                const { page, messages } = await openOn(browser, browserName, server, profile);
                const finger = new Finger(page, await page.createCDPSession());
                const [map] = await qtWindows(page);
                for (const [index, [point]] of taps.entries()) {
                    await finger.tap(cssPixel(map, point));
                    await copied(page, index + 1, `the copy of tap ${index + 1}`);
                }
                assertPairs(await writes(page), taps.map(([, pair]) => pair));

                await finger.tap(cssPixel(map, about));
                const [, aboutWindow] = await until(async () => {
                    const windows = await qtWindows(page);
                    return windows.length === 2 && windows;
                }, 'About to open by a tap');
                await finger.tap(cssPixel(map, aboutX, aboutWindow));
                await until(async () => (await qtWindows(page)).length === 1, 'About to close by a tap on " X"');
                assert.equal((await writes(page)).length, taps.length);
                noProblems(messages);
                await page.close();
            });
        }

        const phone = profiles[1];
        it('fits the page again when the phone turns, either way', async () => {
            const { page, messages } = await openOn(browser, browserName, server, phone);
            const [, width, height, ratio] = phone;
            for (const [turnedWidth, turnedHeight, isLandscape] of [[height, width, true], [width, height, false]]) {
                await page.setViewport({ width: turnedWidth, height: turnedHeight, deviceScaleFactor: ratio,
                    isMobile: true, hasTouch: true, isLandscape });
                const [map] = await steady(() => qtWindows(page), 'the map window to settle');
                assertWhole(map, await layoutOf(page));
                assert.deepEqual([Math.round(map.client.width), Math.round(map.client.height)], [668, 853]);
            }
            const finger = new Finger(page, await page.createCDPSession());
            const [map] = await qtWindows(page);
            await finger.tap(cssPixel(map, taps[2][0]));
            await copied(page, 1, 'the tap after turning');
            assertPairs(await writes(page), [taps[2][1]]);
            noProblems(messages);
            await page.close();
        });

        it('copies nothing for cancelled touches, and each tap after them copies its own point', async () => {
            const { page, messages } = await openOn(browser, browserName, server, phone);
            const finger = new Finger(page, await page.createCDPSession());
            const [map] = await qtWindows(page);
            const at = (index) => cssPixel(map, taps[index][0]);

            await finger.down(at(0));
            await finger.cancel();
            await finger.tap(at(1));
            await finger.tap(at(2));
            await copied(page, 2, 'the two taps after a cancelled touch');

            // A cancelled drag, after it was read along the way.
            await finger.down(at(0));
            await finger.move({ x: at(0).x + 40, y: at(0).y + 60 });
            await finger.move(at(1));
            await finger.cancel();
            await finger.tap(at(2));
            await finger.tap(at(1));
            await copied(page, 4, 'the two taps after a cancelled drag');
            await sleep(300);
            assertPairs(await writes(page), [taps[1][1], taps[2][1], taps[2][1], taps[1][1]]);
            noProblems(messages);
            await page.close();
        });

        it('copies where a dragged finger lifts', async () => {
            const { page, messages } = await openOn(browser, browserName, server, phone);
            const finger = new Finger(page, await page.createCDPSession());
            const [map] = await qtWindows(page);
            await finger.down(cssPixel(map, { x: 50, y: 700 }));
            for (let step = 1; step <= 5; ++step)
                await finger.move(cssPixel(map, { x: 50 + step * 14.6, y: 700 - step * 48.8 }));
            await finger.up();
            await copied(page, 1, 'the copy where the finger lifted');
            await sleep(300);
            assertPairs(await writes(page), [taps[2][1]]); // (123, 456)
            noProblems(messages);
            await page.close();
        });

        // Two fingers apart by `d` around `centre`.
        const apart = (centre, d) => [{ x: centre.x - d, y: centre.y }, { x: centre.x + d, y: centre.y }];
        for (const [how, pinch] of [
            ['with two fingers over the map', async (finger, centre) => {
                await finger.send('touchStart', apart(centre, 20));
                for (let d = 25; d <= 150; d += 5) {
                    await finger.send('touchMove', apart(centre, d));
                    await sleep(16);
                }
            }],
            // One finger down and moving, as the program reads it, then the
            // second, and the two apart: the browser takes the touch over.
            ['when a second finger joins the first', async (finger, centre) => {
                await finger.send('touchStart', [apart(centre, 20)[0]]);
                for (let d = 20; d <= 30; d += 2) {
                    await finger.send('touchMove', [apart(centre, d)[0]]);
                    await sleep(16);
                }
                await sleep(200);
                await finger.send('touchStart', apart(centre, 30));
                for (let d = 35; d <= 150; d += 5) {
                    await finger.send('touchMove', apart(centre, d));
                    await sleep(16);
                }
            }],
        ]) {
            it(`zooms ${how}, copying nothing, and taps land after the zoom`, async () => {
                const { page, messages } = await openOn(browser, browserName, server, phone);
                const finger = new Finger(page, await page.createCDPSession());
                const [map] = await qtWindows(page);
                const before = (await layoutOf(page)).scale;
                // Around the point tapped next, which stays in view.
                await pinch(finger, cssPixel(map, taps[2][0]));
                await finger.up();
                const zoomed = await until(async () => {
                    const { scale } = await layoutOf(page);
                    return scale > before * 1.5 && scale;
                }, 'the page to zoom in');
                await sleep(300);
                assert.deepEqual(await writes(page), []);

                const [shown] = await qtWindows(page);
                const target = cssPixel(shown, taps[2][0]);
                const { visible } = await layoutOf(page);
                assert.ok(target.x > visible.x && target.x < visible.x + visible.width
                    && target.y > visible.y && target.y < visible.y + visible.height,
                JSON.stringify({ zoomed, target, visible }));
                await finger.tap(target);
                await copied(page, 1, 'the tap after the zoom');
                assertPairs(await writes(page), [taps[2][1]]);
                noProblems(messages);
                await page.close();
            });
        }
    });
}

// The browser's zoom, as a player zooms with Ctrl and + or -, in a real
// Chromium window on an X display of its own (headless, a zoom is the
// emulation's, which leaves the canvas at the ratio it had): the page is
// smaller or larger in CSS pixels, and the window fits it again, drawn at
// the new ratio, and copies its own pixels at it.
describe('chromium in a real window, zoomed', { skip: !chosen.includes('chromium') }, () => {
    let x;
    let server;
    let browser;
    before(async () => {
        x = await startXvfb(1400, 1200);
        server = await startServer(folder, extra);
        browser = await launchBrowser('chromium', { display: x.display });
    });
    after(async () => {
        await browser?.close();
        await server?.close();
        await stop(x?.xvfb);
    });

    it('fits its window into the page again at each zoom, sharp at its ratio', async () => {
        const page = (await browser.pages())[0];
        const messages = [];
        page.on('console', (message) => messages.push(`${message.type()}: ${message.text()}`));
        await recordClipboardWrites(page);
        await page.goto(server.url);
        await until(() => qtWindows(page), 'the map window', 60000);
        const xdotool = (...args) => promisify(execFile)('xdotool', args, { env: { ...process.env, DISPLAY: x.display } });
        // (The keys go to the window under the pointer.)
        await xdotool('mousemove', '640', '500');
        // The window's page is 1280x881 CSS pixels at 100 %.
        for (const [keys, ratio, client] of [
            ['ctrl+plus', 1.1, [568, 725]], ['ctrl+plus', 1.25, [494, 631]], ['ctrl+0', 1, [635, 810]],
            ['ctrl+minus', 0.9, [668, 853]],
        ]) {
            await xdotool('key', '--clearmodifiers', keys);
            await until(async () => Math.abs(await page.evaluate(() => devicePixelRatio) - ratio) < 0.01,
                        `the zoom of ${keys}`);
            const [map] = await steady(() => qtWindows(page), 'the map window to settle');
            const layout = await page.evaluate(() => {
                const canvas = document.querySelector('#screen').firstElementChild.shadowRoot
                    .querySelector('.qt-window .qt-window-content');
                return {
                    width: innerWidth, links: document.querySelector('footer').getBoundingClientRect().top,
                    canvasDensity: canvas.width / canvas.getBoundingClientRect().width, ratio: devicePixelRatio,
                };
            });
            const what = `${keys} to ${ratio}: ${JSON.stringify({ frame: map.frame, client: map.client, ...layout })}`;
            assert.ok(map.frame.x >= -0.5 && map.frame.y >= -0.5 && map.frame.x + map.frame.width <= layout.width + 0.5
                      && map.frame.y + map.frame.height <= layout.links + 0.5, what);
            assert.ok(Math.abs(layout.canvasDensity - layout.ratio) < 0.02, what);
            assert.deepEqual([Math.round(map.client.width), Math.round(map.client.height)], client, what);
            if (ratio === 1.25) {
                const point = cssPixel(map, taps[1][0]);
                await page.mouse.click(point.x, point.y);
                await copied(page, 1, 'the click at 125 %');
                // (to a hundredth of a pixel: the zoom carries the pointer
                // through the browser's scaling as a finger is)
                assertPairs(await writes(page), [taps[1][1]]);
            }
        }
        noProblems(messages);
    });
});

