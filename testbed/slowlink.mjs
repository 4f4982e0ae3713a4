// SPDX-License-Identifier: MIT
// A slow link, as a phone's mobile data is, between a browser and a web
// host, for the page's slow-link tests and bench: the browser in a network
// namespace of its own, the host (slowhost.mjs: HTTP/2 in strict priority
// order, with the round trip's delay) in another, joined by a pair of
// virtual Ethernet devices whose sending the kernel limits to the link's
// rate in each direction (tc's token bucket filter; this kernel has no
// netem). Nothing goes over this machine's loopback, which other runs
// share, and each link's namespaces are its own, so that runs at once do
// not meet. Needs iproute2 and util-linux. Every test and the bench that
// needs one starts and stops it here.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtemp, rm, writeFile, chmod } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { hostCertificate } from './nginx.mjs';

// The links the figures name: Chromium's "Slow 4G", a worse one, and a
// good one.
export const links = {
    'slow 4G': { down: 1.6e6, up: 0.75e6, rtt: 150 },
    '400 kbit/s': { down: 0.4e6, up: 0.4e6, rtt: 400 },
    '9 Mbit/s': { down: 9e6, up: 9e6, rtt: 170 },
};

// For evaluateOnNewDocument: when the page first showed each of its
// states, by the page's clock, in window.korvathSeen: its progress, the
// map in the window's place (its picture come and decoded), a failure (the
// page's own sentence for scripts that did not run, or start.js's), and
// the program's window.
export function watchStates() {
    window.korvathSeen = {};
    const look = () => {
        const now = performance.now();
        const seen = window.korvathSeen;
        if (document.getElementById('loading')?.hidden === false)
            seen.progress ??= now;
        const place = document.getElementById('placeholder');
        if (place && !place.hidden && place.firstElementChild.complete && place.firstElementChild.naturalWidth > 0)
            seen.map ??= now;
        const stalled = document.getElementById('stalled');
        if (stalled && getComputedStyle(stalled).visibility === 'visible')
            seen.failure ??= { at: now, text: stalled.textContent };
        const failed = document.getElementById('failed');
        if (failed && !failed.hidden)
            seen.failure ??= { at: now, text: failed.textContent };
        if (document.querySelector('#screen')?.firstElementChild?.shadowRoot?.querySelector('.qt-window'))
            seen.window ??= now;
        if (!seen.window)
            requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
}

const hostAddress = '10.213.0.2';
const browserAddress = '10.213.0.1';

// Each side's namespace is held by a process that does nothing, and goes
// with it. As root they are network namespaces alone; a user who is not
// root makes them in a user namespace of their own, where they may. The
// holders and the host end with this process, however it ends.
const asRoot = process.getuid() === 0;
const orphanless = ['setpriv', '--pdeathsig', 'KILL'];
const enter = (holder) => ['nsenter', '-t', String(holder.pid), ...(asRoot ? [] : ['-U', '--preserve-credentials']), '-n'];
function hold(...inside) {
    const holder = spawn(inside[0], [...inside.slice(1), ...orphanless, 'sleep', 'infinity'], { stdio: 'ignore' });
    return holder;
}
const run = (holder, ...command) => execFileSync(enter(holder)[0], [...enter(holder).slice(1), ...command],
    { stdio: ['ignore', 'ignore', 'pipe'] });

// Waits until `holder` has entered its own namespace (unshare has run).
async function entered(holder, than) {
    for (let i = 0; i < 200; ++i) {
        try {
            const own = execFileSync('readlink', [`/proc/${holder.pid}/ns/net`]).toString();
            if (own !== than && execFileSync('readlink', [`/proc/${holder.pid}/exe`]).toString().includes('sleep'))
                return;
        } catch {
            // (not there yet)
        }
        await new Promise((resolve) => setTimeout(resolve, 25));
    }
    throw new Error('a namespace of the slow link did not come up');
}

// The kernel's limit on what one direction sends, in bits per second.
function limit(holder, device, rate) {
    // A bucket of a few full frames, and a queue of at most 50 ms: a
    // phone's link drops what it cannot carry soon.
    run(holder, 'tc', 'qdisc', 'add', 'dev', device, 'root', 'tbf',
        'rate', `${Math.round(rate)}bit`, 'burst', '16kb', 'latency', '50ms');
}

// Starts a link of `link` (one of `links`) with slowhost.mjs serving
// `folder` at its far end (`etag` false: without validators). Gives the
// page's address (url), launch(launchBrowser, name, options) for a browser
// whose traffic goes over the link, sent() (the host's answers so far:
// {path, status, bytes}), said() (the host's log of its connections and errors), and
// close().
export async function startSlowLink(folder, link, { etag = true } = {}) {
    const { certificate, key } = await hostCertificate();
    const work = await mkdtemp(join(tmpdir(), 'korvath-link-'));
    const mine = execFileSync('readlink', ['/proc/self/ns/net']).toString();
    const holders = [];
    let host;
    const close = async () => {
        for (const process of [host, ...holders]) {
            if (process && process.exitCode === null && process.signalCode === null) {
                process.kill('SIGTERM');
                await new Promise((resolve) => process.once('exit', resolve));
            }
        }
        await rm(work, { recursive: true, force: true });
    };
    try {
        const browserSide = hold('unshare', ...(asRoot ? [] : ['--user', '--map-root-user']), '--net');
        holders.push(browserSide);
        await entered(browserSide, mine);
        const hostSide = hold(...enter(browserSide), 'unshare', '--net');
        holders.push(hostSide);
        await entered(hostSide, mine);
        // IPv4 alone: an IPv6 address that the kernel adds to a device a
        // moment after it is up makes Chromium drop its connections as
        // over a network that changed.
        for (const side of [browserSide, hostSide]) {
            run(side, 'sysctl', '-q', '-w', 'net.ipv6.conf.all.disable_ipv6=1',
                'net.ipv6.conf.default.disable_ipv6=1');
        }
        run(browserSide, 'ip', 'link', 'add', 'link0', 'type', 'veth', 'peer', 'name', 'link1',
            'netns', String(hostSide.pid));
        run(browserSide, 'ip', 'addr', 'add', `${browserAddress}/30`, 'dev', 'link0');
        run(hostSide, 'ip', 'addr', 'add', `${hostAddress}/30`, 'dev', 'link1');
        for (const [side, device] of [[browserSide, 'link0'], [hostSide, 'link1']]) {
            run(side, 'ip', 'link', 'set', device, 'up');
            run(side, 'ip', 'link', 'set', 'lo', 'up');
        }
        limit(hostSide, 'link1', link.down);
        limit(browserSide, 'link0', link.up);
        // What the host's kernel holds for a connection is kept to about
        // what the link carries in a round trip, as a phone's network holds
        // it, rather than the megabytes a fast link grows it to.
        run(hostSide, 'sysctl', '-q', '-w', 'net.ipv4.tcp_wmem=4096 16384 65536');

        const [command, ...args] = enter(hostSide);
        host = spawn(command, [...args, ...orphanless, process.execPath,
            new URL('./slowhost.mjs', import.meta.url).pathname, hostAddress, '443', folder, certificate, key,
            String(link.rtt), String(link.down), ...(etag ? [] : ['no-etag'])], { stdio: ['ignore', 'pipe', 'pipe'] });
        const answers = [];
        let said = '';
        host.stderr.on('data', (data) => { said += data; });
        await new Promise((resolve, reject) => {
            let pending = '';
            host.stdout.on('data', (data) => {
                pending += data;
                const lines = pending.split('\n');
                pending = lines.pop();
                for (const line of lines) {
                    if (line === 'listening')
                        resolve();
                    const [, path, status, bytes] = /^sent (\S+) (\d+) (\d+)$/.exec(line) ?? [];
                    if (path)
                        answers.push({ path, status: Number(status), bytes: Number(bytes) });
                }
            });
            host.once('exit', () => reject(new Error(`the slow link's host ended: ${said}`)));
        });

        // The browser, started on the link's near side through a script.
        const launch = async (launchBrowser, browserName, options = {}) => {
            const wrapper = join(work, `${browserName}-on-the-link`);
            const { browsers } = await import('./browser.mjs');
            await writeFile(wrapper, `#!/bin/sh\nexec ${enter(browserSide).join(' ')} `
                + `${browsers[browserName].executablePath} "$@"\n`);
            await chmod(wrapper, 0o755);
            return launchBrowser(browserName, { ...options, executablePath: wrapper, pipe: true });
        };
        return { url: `https://${hostAddress}/`, launch, sent: () => [...answers], said: () => said, close };
    } catch (error) {
        await close();
        throw error;
    }
}
