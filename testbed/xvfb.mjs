// SPDX-License-Identifier: MIT
// The X server of the page's tests that need a real window (WebKit's
// MiniBrowser, Chromium's window zoomed as a user zooms it): Xvfb on a
// display of its own, which -displayfd picks free, so that two runs never
// meet. Every such test starts and stops it here.
import { spawn } from 'node:child_process';

// Starts `command`, and gives it with what it has printed so far.
export function started(command, args, env) {
    const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    child.printed = '';
    child.stdout.on('data', (data) => { child.printed += data; });
    child.stderr.on('data', (data) => { child.printed += data; });
    child.ended = new Promise((resolve) => child.on('close', resolve));
    child.failed = new Promise((resolve) => child.on('error', resolve));
    return child;
}

export async function stop(child) {
    if (!child || child.exitCode !== null || child.signalCode !== null)
        return;
    child.kill('SIGTERM');
    const ended = await Promise.race([child.ended.then(() => true),
        new Promise((resolve) => setTimeout(() => resolve(false), 5000))]);
    if (!ended)
        child.kill('SIGKILL');
}

// An Xvfb display of its own: -displayfd picks a free one and says which.
export async function startXvfb(width, height) {
    const xvfb = started('Xvfb', ['-displayfd', '1', '-screen', '0', `${width}x${height}x24`,
        '-nolisten', 'tcp', '-noreset'], process.env);
    const display = await Promise.race([
        new Promise((resolve) => xvfb.stdout.on('data', () => {
            const number = xvfb.printed.match(/^(\d+)\n/m);
            if (number)
                resolve(`:${number[1]}`);
        })),
        xvfb.failed.then((error) => { throw new Error(`Xvfb could not start (is xvfb installed?): ${error.message}`); }),
        xvfb.ended.then(() => { throw new Error(`Xvfb ended: ${xvfb.printed}`); }),
        new Promise((_, reject) => setTimeout(() => reject(new Error('Xvfb named no display')), 10000)),
    ]);
    return { xvfb, display };
}

