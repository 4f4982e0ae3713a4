// SPDX-License-Identifier: MIT
// WebKit, the engine of Safari and of every browser on iPhones and iPads,
// for the page's tests: Debian's WebKitGTK MiniBrowser, driven through its
// WebDriver (WebKitWebDriver, Debian's webkit2gtk-driver) over HTTP, on an
// Xvfb display of its own. Every test that needs WebKit starts and stops it
// here.
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { freePort, started, stop } from './processes.mjs';
import { startXvfb } from './xvfb.mjs';

// Debian's MiniBrowser, the newest WebKitGTK first.
const miniBrowsers = [
    '/usr/lib/x86_64-linux-gnu/webkitgtk-6.0/MiniBrowser',
    '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
];

// WebKitWebDriver on a free port, once it answers.
async function startDriver(env) {
    const port = await freePort();
    const driver = started('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], env);
    const url = `http://127.0.0.1:${port}`;
    const end = Date.now() + 10000;
    for (;;) {
        const failed = await Promise.race([driver.failed, Promise.resolve(undefined)]);
        if (failed)
            throw new Error(`WebKitWebDriver could not start (is webkit2gtk-driver installed?): ${failed.message}`);
        try {
            const answer = await fetch(`${url}/status`);
            if (answer.ok)
                return { driver, url };
        } catch {
            // not listening yet
        }
        if (Date.now() > end || driver.exitCode !== null)
            throw new Error(`WebKitWebDriver did not answer: ${driver.printed}`);
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
}

// A WebDriver session of WebKit's: commands by their W3C names.
class WebKitSession {
    constructor(url, id, parts) {
        this.url = `${url}/session/${id}`;
        this.parts = parts;
    }

    async command(method, path, body) {
        const answer = await fetch(`${this.url}${path}`, {
            method, headers: { 'Content-Type': 'application/json' },
            body: body === undefined ? undefined : JSON.stringify(body),
        });
        const { value } = await answer.json();
        if (!answer.ok)
            throw new Error(`WebDriver ${method} ${path}: ${value?.error}: ${value?.message}`);
        return value;
    }

    goto(address) { return this.command('POST', '/url', { url: address }); }
    // Runs `script`, a function's source, with `args`; gives its result.
    run(script, ...args) {
        return this.command('POST', '/execute/async', {
            script: `const done = arguments[arguments.length - 1];
                Promise.resolve((${script})(...Array.from(arguments).slice(0, -1))).then(done,
                    (error) => done({ webdriverError: String(error) }));`,
            args,
        }).then((value) => {
            if (value?.webdriverError)
                throw new Error(value.webdriverError);
            return value;
        });
    }

    setWindowRect(rect) { return this.command('POST', '/window/rect', rect); }
    screenshot() { return this.command('GET', '/screenshot'); }

    // The mouse, as a user moves it: to `point` in the page's CSS pixels,
    // then pressed and released where `click` is set.
    pointer(point, { click = false } = {}) {
        const actions = [{ type: 'pointerMove', duration: 0, origin: 'viewport',
            x: Math.round(point.x), y: Math.round(point.y) }];
        if (click)
            actions.push({ type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 });
        return this.command('POST', '/actions', {
            actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }],
        });
    }

    // Keys pressed one after another, each a character or a WebDriver key.
    keys(...keys) {
        const actions = keys.flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]);
        return this.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
    }

    async close() {
        try {
            await this.command('DELETE', '');
        } finally {
            await stop(this.parts.driver);
            await stop(this.parts.xvfb);
            await rm(this.parts.folder, { recursive: true, force: true });
        }
    }
}

export const webkitKeys = { tab: '\uE004', escape: '\uE00C' };

// WebKit takes its language from the C library's locale, which a fresh
// system may not have: it is compiled for the browser alone (Debian's
// locales package), into a folder of its own.
async function compiledLocale(language) {
    const folder = await mkdtemp(join(tmpdir(), 'korvath-webkit-locale-'));
    const name = language.replace('-', '_');
    try {
        await promisify(execFile)('localedef', ['-i', name, '-f', 'UTF-8', join(folder, `${name}.UTF-8`)]);
    } catch (error) {
        await rm(folder, { recursive: true, force: true });
        throw new Error(`localedef could not compile ${name}.UTF-8 (is Debian's locales package installed?): ${error.message}`);
    }
    return { folder, locale: `${name}.UTF-8` };
}

// WebKit speaking `language` first, in a window of `width` by `height`
// on a display of its own; close() ends all of it.
export async function launchWebKit({ language = 'en-US', width = 1280, height = 1024 } = {}) {
    const binary = miniBrowsers.find((path) => existsSync(path));
    if (!binary)
        throw new Error(`no WebKitGTK MiniBrowser in ${miniBrowsers.join(' or ')} (is webkit2gtk-driver installed?)`);
    const { folder, locale } = await compiledLocale(language);
    let xvfb;
    let driver;
    try {
        let display;
        ({ xvfb, display } = await startXvfb(width + 200, height + 300));
        const env = {
            ...process.env, DISPLAY: display, WAYLAND_DISPLAY: '',
            LOCPATH: folder, LC_ALL: locale, LANG: locale, LANGUAGE: locale.replace(/\..*/, ''),
            // Without a GPU under Xvfb, WebKit draws in software.
            WEBKIT_DISABLE_COMPOSITING_MODE: '1', LIBGL_ALWAYS_SOFTWARE: '1',
        };
        const running = await startDriver(env);
        driver = running.driver;
        const { url } = running;
        const answer = await fetch(`${url}/session`, {
            method: 'POST', headers: { 'Content-Type': 'application/json' },
            body: JSON.stringify({ capabilities: { alwaysMatch: {
                'webkitgtk:browserOptions': { binary, args: ['--automation'] },
            } } }),
        });
        const { value } = await answer.json();
        if (!answer.ok)
            throw new Error(`WebKit gave no session: ${value?.message}\n${driver.printed}`);
        const session = new WebKitSession(url, value.sessionId, { xvfb, driver, folder });
        session.binary = binary;
        session.version = value.capabilities?.browserVersion;
        await session.setWindowRect({ x: 0, y: 0, width, height });
        return session;
    } catch (error) {
        await stop(driver);
        await stop(xvfb);
        await rm(folder, { recursive: true, force: true });
        throw error;
    }
}
