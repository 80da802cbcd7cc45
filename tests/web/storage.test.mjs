// The browser's storage is the origin's: entries the game did not write must
// not stop it from loading or saving.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {sharedBrowser, openPage, waitReady} from './browser.mjs';

const site = sharedBrowser(before, after);

// Puts entries straight into the folder's store, as another build or an
// extension on the same origin could.
function plant(page, entries) {
  return page.evaluate((list) => new Promise((resolve, reject) => {
    const open = indexedDB.open('/userdata');
    open.onerror = () => reject(new Error('cannot open the storage'));
    open.onsuccess = () => {
      const tx = open.result.transaction(['FILE_DATA'], 'readwrite');
      const store = tx.objectStore('FILE_DATA');
      for (const [key, value] of list) {
        if (value.timestamp === 'DATE') value.timestamp = new Date();
        if (value.contents === 'BYTES') value.contents = new Uint8Array([104, 105]);
        store.put(value, key);
      }
      tx.oncomplete = () => {
        open.result.close();
        resolve();
      };
      tx.onerror = () => reject(new Error('cannot write the storage'));
    };
  }), entries);
}

function keptAside(page) {
  return page.evaluate(() => new Promise((resolve) => {
    const open = indexedDB.open('zelvor-kept-aside');
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains('entries')) return resolve([]);
      const all = db.transaction(['entries']).objectStore('entries').getAll();
      all.onsuccess = () => resolve([...new Set(all.result.map((e) => e.key))].sort());
    };
    open.onerror = () => resolve([]);
  }));
}

const diamonds = (xml) => {
  const m = /<key>countDiamonds<\/key>\s*<string>([^<]*)<\/string>/.exec(xml || '');
  return m ? Number(m[1]) : null;
};

test('foreign entries in the browser\'s storage are kept aside and saving goes on', async () => {
  const run = `${site.origin}/?scene=play&seed=1&window=960x640&frames=150&library=/web-fixtures/diamond_thorn.plist&input=/golden/thorn.txt`;
  const {page, errors} = await openPage(site.browser, `${site.origin}/?window=960x640`, {width: 960, height: 640});
  await waitReady(page);
  await page.evaluate(() => window.zelvor.storageIdle());
  // Planted from another page of the origin, with no game running to save over them.
  await page.goto(`${site.origin}/web-fixtures/blank.html`, {waitUntil: 'load'});
  const file = 32768 | 0o666;
  await plant(page, [
    ['/userdata/a-number.txt', {timestamp: 1700000000000, mode: file, contents: 'BYTES'}],
    ['/userdata/a-string.txt', {timestamp: '2024-01-01', mode: file, contents: 'BYTES'}],
    ['/userdata/an-array.txt', {timestamp: [1, 2], mode: file, contents: 'BYTES'}],
    ['/userdata/no-bytes.txt', {timestamp: 'DATE', mode: file, contents: 42}],
    ['/elsewhere.txt', {timestamp: 'DATE', mode: file, contents: 'BYTES'}],
  ]);

  // A run that picks up a diamond, on a page that loads with them there.
  await page.goto(`${run}&fast=1`, {waitUntil: 'load'});
  await waitReady(page);
  await page.waitForFunction(() => window.zelvorFinished, {timeout: 30000});
  await page.evaluate(() => window.zelvor.storageIdle());
  assert.equal(diamonds(await page.evaluate(() => window.zelvor.readFile('/userdata/UserDefault.xml'))), 1);
  // No foreign entry lands outside the folder.
  assert.equal(await page.evaluate(() => window.zelvor.readFile('/elsewhere.txt')), null);

  // One more appears while the game runs: the next saves go on.
  await page.goto(run, {waitUntil: 'load'});
  await waitReady(page);
  await plant(page, [['/userdata/late.txt', {timestamp: 5, mode: file, contents: 'BYTES'}]]);
  await page.waitForFunction(() => window.zelvorFinished, {timeout: 30000});
  await page.evaluate(() => window.zelvor.storageIdle());

  await page.goto(`${site.origin}/?window=960x640`, {waitUntil: 'load'});
  await waitReady(page);
  assert.equal(diamonds(await page.evaluate(() => window.zelvor.readFile('/userdata/UserDefault.xml'))), 2);
  await page.waitForFunction(async () => {
    const keys = await new Promise((resolve) => {
      const open = indexedDB.open('/userdata');
      open.onsuccess = () => {
        const req = open.result.transaction(['FILE_DATA']).objectStore('FILE_DATA').getAllKeys();
        req.onsuccess = () => { open.result.close(); resolve(req.result); };
      };
    });
    return !keys.some((k) => /number|string|array|no-bytes|late|elsewhere/.test(k));
  }, {timeout: 10000});
  assert.deepEqual(await keptAside(page), ['/elsewhere.txt', '/userdata/a-number.txt', '/userdata/a-string.txt',
    '/userdata/an-array.txt', '/userdata/late.txt', '/userdata/no-bytes.txt']);
  assert.deepEqual(errors, []);
  await page.close();
});
