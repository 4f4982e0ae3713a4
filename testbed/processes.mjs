// SPDX-License-Identifier: MIT
// The helper programs and ports the page's test bed uses: a program started
// with what it printed kept for its failure's report, stopped politely and
// then for good, and a free port on the loopback for a server of its own.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';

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

// The ports this run's hosts have had. A browser keeps what it fetched,
// its service workers and its storage by origin, port included: a host
// started on a port an earlier test's host had would meet what that test
// left in the browser. No port is handed out twice in a run.
const given = new Set();

// Notes a port that a host took by itself (listening on port 0).
export function taken(port) {
    given.add(port);
    return port;
}

// A port on 127.0.0.1 that nothing listens on now and that no host of
// this run has had: two runs on one machine never take the same one at once.
export async function freePort() {
    for (;;) {
        const port = await new Promise((resolve, reject) => {
            const server = createServer();
            server.on('error', reject);
            server.listen(0, '127.0.0.1', () => {
                const { port: free } = server.address();
                server.close(() => resolve(free));
            });
        });
        if (!given.has(port))
            return taken(port);
    }
}
