// The desktop runner's side of the comparisons: build/zelvor, headless.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {execFileSync} from 'node:child_process';
import {desktopBuild} from './browser.mjs';

// Runs build/zelvor --headless with `args` in a fresh writable folder and
// returns {trace: [lines], summary: object, screenshot: Buffer|null}.
export function runDesktop(args, {trace = false, screenshot = false} = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zelvor-desktop-'));
  try {
    const extra = ['--writable', path.join(dir, 'writable'), '--summary'];
    if (trace) extra.push('--trace', path.join(dir, 'trace.jsonl'));
    if (screenshot) extra.push('--screenshot', path.join(dir, 'shot.png'));
    const out = execFileSync(path.join(desktopBuild, 'zelvor'), ['--headless', ...args, ...extra], {
      encoding: 'utf8',
      env: {...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy'},
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    const summary = JSON.parse(out.trim().split('\n').pop());
    return {
      summary,
      trace: trace ? fs.readFileSync(path.join(dir, 'trace.jsonl'), 'utf8').split('\n').filter(Boolean) : [],
      screenshot: screenshot ? fs.readFileSync(path.join(dir, 'shot.png')) : null,
    };
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}
