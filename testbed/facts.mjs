// SPDX-License-Identifier: MIT
// What the page's tests and bench know of the program, as its build wrote
// it from the windows' layouts (windows/facts.cmake): the web build's
// facts.json, or KORVATH_FACTS's.
import { readFileSync } from 'node:fs';

export const facts = JSON.parse(readFileSync(process.env.KORVATH_FACTS
    ?? new URL('../build-web/facts.json', import.meta.url), 'utf8'));
