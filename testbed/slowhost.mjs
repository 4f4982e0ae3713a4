// SPDX-License-Identifier: MIT
// The web host at the far end of the slow link (slowlink.mjs starts it in
// the host's network namespace): serves a page folder over HTTP/2 and TLS
// as a priority-aware server or CDN does, sending the answers strictly in
// the order of the priorities the browser gave its requests: nothing of an
// answer goes while one of higher priority has bytes left to send (those
// of one priority go in the order they were asked for). Files go as the
// folder's brotli copies where the browser accepts them, as nginx's
// brotli_static sends them, with `Cache-Control: no-cache` and, unless told
// otherwise, an ETag.
//
// The round trip's delay is added here, on the connection itself: what
// the browser sends reaches the server, and what the server sends reaches
// the link, half a round trip later (and a connection starts a round trip
// late, for TCP's handshake). What is on its way is bounded, as a
// sender's window and its kernel's socket buffer bound it, so that a
// request of higher priority is not queued behind the whole of a lower one. The link's rate is the kernel's
// (slowlink.mjs), on the device this listens on.
//
// Usage: node slowhost.mjs ADDRESS PORT FOLDER CERTIFICATE KEY RTT_MS RATE [no-etag]
// (RATE: the link's rate towards the browser, in bits per second)
// Prints "listening" once it is, then a line "sent PATH STATUS BYTES" per
// answer sent whole.
import { createSecureServer } from 'node:http2';
import { createServer } from 'node:net';
import { Duplex } from 'node:stream';
import { createHash } from 'node:crypto';
import { readFile, stat } from 'node:fs/promises';
import { fileFor, typeOf } from './pagefiles.mjs';

const [address, port, folder, certificate, key, rttText, rateText, ...flags] = process.argv.slice(2);
const oneWay = Number(rttText) / 2;
const etags = !flags.includes('no-etag');

// At most this much on its way at once: what the link carries while the
// bytes cross it, as a sender's window holds, and a kernel's first socket
// buffer beside it (16 KB).
const inFlightLimit = Number(rateText) / 8 * oneWay / 1000 + 16 * 1024;

// A connection whose bytes each way arrive `oneWay` ms after they were
// sent.
class DelayedConnection extends Duplex {
    constructor(socket) {
        super();
        this.socket = socket;
        // (a wait for each write that the socket could not take at once)
        socket.setMaxListeners(0);
        this.queued = 0;
        this.waiting = null;
        const start = Date.now() + 2 * oneWay;
        socket.on('data', (chunk) => {
            const at = Math.max(start, Date.now() + oneWay);
            setTimeout(() => this.push(chunk), at - Date.now());
        });
        socket.on('end', () => setTimeout(() => this.push(null), oneWay));
        socket.on('error', (error) => this.destroy(error));
        socket.on('close', () => this.destroy());
    }

    _read() {}

    _write(chunk, encoding, callback) {
        this.queued += chunk.length;
        setTimeout(() => {
            const flushed = this.socket.write(chunk);
            const done = () => {
                this.queued -= chunk.length;
                if (this.waiting && this.queued < inFlightLimit) {
                    const resume = this.waiting;
                    this.waiting = null;
                    resume();
                }
            };
            if (flushed)
                done();
            else
                this.socket.once('drain', done);
        }, oneWay);
        if (this.queued < inFlightLimit)
            callback();
        else
            this.waiting = callback;
    }

    _final(callback) {
        setTimeout(() => this.socket.end(callback), oneWay);
    }

    _destroy(error, callback) {
        this.socket.destroy();
        callback(error);
    }
}

// The answers with bytes left, and the one being written.
const answers = [];
let writing = false;
let asked = 0;
const chunkSize = 16 * 1024;

// The browser's priority for a request, as an RFC 9218 urgency (0 the most
// urgent, 3 where it names none): from its Priority header, which
// Chromium and Firefox send, else from the weight HTTP/2's own priorities
// give it (Chromium's five are 256, 220, 183, 147 and 110).
function urgency(stream, headers) {
    if (headers.priority !== undefined)
        return Number(/\bu=([0-7])\b/.exec(headers.priority)?.[1] ?? 3);
    return Math.min(7, Math.max(0, Math.round((256 - (stream.state.weight ?? 16)) / 36.5)));
}

function pump() {
    if (writing)
        return;
    for (let i = answers.length - 1; i >= 0; --i) {
        if (answers[i].stream.destroyed)
            answers.splice(i, 1);
    }
    if (answers.length === 0)
        return;
    const next = answers.reduce((best, answer) => (answer.urgency < best.urgency
        || (answer.urgency === best.urgency && answer.order < best.order) ? answer : best));
    const chunk = next.body.subarray(next.offset, next.offset + chunkSize);
    next.offset += chunk.length;
    writing = true;
    const last = next.offset >= next.body.length;
    const written = () => {
        writing = false;
        if (last) {
            answers.splice(answers.indexOf(next), 1);
            console.log(`sent ${next.path} 200 ${next.body.length}`);
        }
        setImmediate(pump);
    };
    if (last)
        next.stream.end(chunk, written);
    else
        next.stream.write(chunk, written);
}

const server = createSecureServer({ cert: await readFile(certificate), key: await readFile(key) });
server.on('stream', async (stream, headers) => {
    const order = asked++;
    const path = decodeURIComponent(new URL(headers[':path'], 'https://x').pathname);
    try {
        const { file } = await fileFor(folder, path.slice(1));
        const brotli = /\bbr\b/.test(headers['accept-encoding'] ?? '')
            && await stat(`${file}.br`).then((about) => about.isFile(), () => false);
        const body = await readFile(brotli ? `${file}.br` : file);
        const answer = {
            ':status': 200, 'content-type': typeOf(file),
            'cache-control': 'no-cache', vary: 'Accept-Encoding',
        };
        if (brotli)
            answer['content-encoding'] = 'br';
        if (etags) {
            const etag = `"${createHash('sha256').update(body).digest('hex').slice(0, 16)}"`;
            answer.etag = etag;
            if (headers['if-none-match'] === etag) {
                stream.respond({ ...answer, ':status': 304 }, { endStream: true });
                console.log(`sent ${path} 304 0`);
                return;
            }
        }
        if (headers[':method'] === 'HEAD') {
            stream.respond(answer, { endStream: true });
            return;
        }
        stream.respond(answer);
        answers.push({ stream, path, body, offset: 0, order, urgency: urgency(stream, headers) });
        pump();
    } catch (error) {
        if (!stream.destroyed)
            stream.respond({ ':status': error.code === 'ENOENT' ? 404 : 500 }, { endStream: true });
        console.log(`sent ${path} ${error.code === 'ENOENT' ? 404 : 500} 0`);
    }
});
server.on('sessionError', (error) => console.error(`session: ${error.message}`));
server.on('tlsClientError', (error) => console.error(`tls: ${error.message}`));
// Each connection's life on the errors' side, by this host's clock since it
// listened: which side ended it, and when, tells a connection the browser
// dropped from one the host lost.
let listening = 0;
let sockets = 0;
let sessions = 0;
const since = () => `${Math.round(performance.now() - listening)} ms`;
server.on('session', (session) => {
    const number = ++sessions;
    console.error(`session ${number}: its handshake done at ${since()}`);
    session.on('goaway', (code) => console.error(`session ${number}: the browser went away (${code}) at ${since()}`));
    session.on('error', (error) => console.error(`session ${number}: ${error.message} at ${since()}`));
    session.on('close', () => console.error(`session ${number}: closed at ${since()}`));
});
const listener = createServer((socket) => {
    socket.setNoDelay(true);
    const number = ++sockets;
    console.error(`socket ${number}: opened at ${since()}`);
    socket.on('end', () => console.error(`socket ${number}: the browser ended it at ${since()}`));
    socket.on('error', (error) => console.error(`socket ${number}: ${error.message} at ${since()}`));
    server.emit('connection', new DelayedConnection(socket));
});
listener.listen(Number(port), address, () => {
    listening = performance.now();
    console.log('listening');
});
process.on('SIGTERM', () => process.exit(0));
