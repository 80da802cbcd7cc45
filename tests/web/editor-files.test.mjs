// Block files on the web page: the picker's Export is a download, its Import
// the page's file input, and a file dropped on the page is imported as
// Import does (the same checks, one line for a bad file).
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {sharedBrowser, openPage, waitReady, waitFrames, repo} from './browser.mjs';

const site = sharedBrowser(before, after);
const fixture = (name) => fs.readFileSync(path.join(repo, 'tests/fixtures', name), 'utf8');

// The notices the game has shown so far.
const notices = (page) => page.evaluate(() => (window.zelvorTrace || [])
  .filter((l) => l.includes('"event":"notice"')).map((l) => JSON.parse(l).text));

async function waitNotice(page, start) {
  await page.waitForFunction((s) => (window.zelvorTrace || []).some((l) =>
    l.includes('"event":"notice"') && JSON.parse(l).text.startsWith(s)), {timeout: 10000}, start);
  return (await notices(page)).filter((n) => n.startsWith(start)).pop();
}

// A file dropped on the page, as a browser hands it over.
function drop(page, name, text) {
  return page.evaluate((n, t) => {
    const data = new DataTransfer();
    data.items.add(new File([t], n));
    const over = new DragEvent('dragover', {dataTransfer: data, bubbles: true, cancelable: true});
    document.querySelector('canvas').dispatchEvent(over);
    document.querySelector('canvas').dispatchEvent(
      new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));
    return over.defaultPrevented;
  }, name, text);
}

test('a block file dropped on the page, picked for Import, and exported as a download', async () => {
  const {page, errors} = await openPage(site.browser, `${site.origin}/?scene=editor&window=960x640&trace=1`);
  await waitReady(page);
  await waitFrames(page, 10);

  // Dropped: a good block file joins the library; a file of eight blocks is
  // refused in one line and changes nothing.
  const block = fixture('validate_climbable.plist');
  assert.equal(await drop(page, 'two.zelvor-block', block), true, 'the page takes the drop');
  assert.match(await waitNotice(page, 'Imported "two-steps'), /^Imported "two-steps" — \d+ blocks$/);
  const library = () => page.evaluate(() => window.zelvor.readFile('/userdata/zelvor_levelDict.plist') || '');
  await page.waitForFunction(() => (window.zelvor.readFile('/userdata/zelvor_levelDict.plist') || '')
    .includes('two-steps'), {timeout: 10000});
  const before = await library();
  await drop(page, 'eight.zelvor-block', fixture('runner_blocks.plist'));
  assert.equal(await waitNotice(page, 'eight.zelvor-block: '), 'eight.zelvor-block: it holds 8 blocks, not one');
  assert.equal(await library(), before);

  // The picker: search for the dropped block, rest the pointer on its row,
  // Export: a download of the block alone.
  await page.mouse.click(860, 20);
  await waitFrames(page, (await page.evaluate(() => window.zelvor.frames())) + 30);
  await page.mouse.click(740, 65);
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'text-field', {timeout: 10000});
  await page.keyboard.type('two-steps');
  await waitFrames(page, (await page.evaluate(() => window.zelvor.frames())) + 10);
  // The line under the list names the row under the pointer.
  await page.mouse.move(700, 105);
  await page.waitForFunction(() => window.zelvor.labels().some((l) => l.startsWith('two-steps   down')),
    {timeout: 10000});
  await page.evaluate(() => window.addEventListener('zelvor-download', (e) => {
    window.downloaded = {name: e.detail.name, text: new TextDecoder().decode(e.detail.bytes)};
  }, {once: true}));
  await page.mouse.click(820, 552);  // Export
  await page.waitForFunction(() => window.downloaded, {timeout: 10000});
  const got = await page.evaluate(() => window.downloaded);
  assert.equal(got.name, 'two-steps.zelvor-block');
  assert.match(got.text, /<string>two-steps<\/string>/);
  assert.equal(got.text.match(/<key>elements<\/key>/g).length, 1, 'one block');
  assert.equal(await waitNotice(page, 'Exported '), 'Exported "two-steps" as two-steps.zelvor-block');

  // Import opens the browser's file picker; the file chosen is imported.
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'zelvor-files-')), 'again.zelvor-block');
  fs.writeFileSync(file, got.text);
  // The page is asked for a file; what its file input is given goes to the game.
  await page.evaluate(() => window.addEventListener('zelvor-pick-file', () => { window.pickAsked = true; },
    {once: true}));
  await page.mouse.click(902, 552);
  await page.waitForFunction(() => window.pickAsked, {timeout: 10000});
  await (await page.$('input[type=file]')).uploadFile(file);
  assert.match(await waitNotice(page, 'Imported "two-steps (2)"'), /^Imported "two-steps \(2\)" — \d+ blocks$/);
  fs.rmSync(path.dirname(file), {recursive: true, force: true});
  assert.deepEqual(errors, []);
  await page.close();
});
