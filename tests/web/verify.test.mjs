// Verify in the web editor: the block validator runs in a worker and gives
// the answer the desktop's gives for the same block, while the editor goes on
// drawing frames.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {sharedBrowser, openPage, waitReady, repo} from './browser.mjs';
import {runDesktop} from './desktop.mjs';

const site = sharedBrowser(before, after);

// Open the first block from the picker, then V.
const SCRIPT = '2 touch down 860 620\n3 touch up 860 620\n6 touch down 860 540\n7 touch up 860 540\n' +
  '10 key down V\n11 key up V\n';

// The trace's lines of these events, without the frame they came at.
const events = (lines, names) => lines
  .filter((l) => names.some((n) => l.includes(`"event":"${n}"`)))
  .map((l) => l.slice(l.indexOf(',"event"')));

const cases = [
  {library: 'validate_climbable.plist', passes: true},
  {library: 'validate_unclimbable.plist', passes: false},
  {library: 'runner_thorn.plist'},
];

for (const c of cases) {
  test(`Verify on the web says what the desktop says of ${c.library}`, async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zelvor-verify-'));
    let desktop;
    try {
      fs.writeFileSync(path.join(dir, 'input.txt'), SCRIPT);
      desktop = runDesktop(['--scene', 'editor', '--seed', '3', '--frames', '30', '--library',
        path.join(repo, 'tests/fixtures', c.library), '--input', path.join(dir, 'input.txt')], {trace: true});
    } finally {
      fs.rmSync(dir, {recursive: true, force: true});
    }
    const want = events(desktop.trace, ['verify', 'notice']);
    assert.equal(want.filter((l) => l.includes('"event":"verify"')).length, 1, desktop.trace.join('\n'));
    if (c.passes !== undefined) assert.equal(want[0].includes('"passable":true'), c.passes, want[0]);

    // A profile of its own: no recovery copy of another case's block.
    const input = 'data:text/plain,' + encodeURIComponent(SCRIPT);
    const context = await site.browser.createBrowserContext();
    const {page, errors} = await openPage(context,
      `${site.origin}/?scene=editor&window=960x640&seed=3&trace=1&sw=0` +
      `&library=/fixtures/${c.library}&input=${encodeURIComponent(input)}`, {width: 960, height: 640});
    await waitReady(page);
    await page.waitForFunction(() => window.zelvorTrace.some((l) => l.includes('"event":"verify"')), {timeout: 60000});
    const web = await page.evaluate(() => window.zelvorTrace.slice());
    const verifiedAt = Number(/"frame":(\d+)/.exec(web.find((l) => l.includes('"event":"verify"')))[1]);
    assert.ok(verifiedAt > 10, `the answer came at frame ${verifiedAt}, the check began at 10`);
    assert.deepEqual(events(web, ['verify', 'notice']), want);
    assert.deepEqual(errors, []);
    await context.close();
  });
}
