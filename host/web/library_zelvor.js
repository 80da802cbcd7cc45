// The page's side of the web backend: Web Audio, the browser's storage, the
// host's methods as page events, the trace lines and the editor's Verify. Linked into zelvor.js
// with --js-library; the C++ side declares these functions extern "C".

mergeInto(LibraryManager.library, {
  $ZelvorAudio__deps: ['$FS'],
  $ZelvorAudio: {
    context: null,
    unlocked: false,
    hidden: false,
    buffers: {},       // path -> Promise of an AudioBuffer (null when undecodable)
    effectsGain: null,
    musicGain: null,
    effectsVolume: 1,
    musicVolume: 1,
    music: null,       // {path, loop, source}
    nextId: 1,

    ensure: function() {
      if (ZelvorAudio.context) return ZelvorAudio.context;
      var Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return null;
      var ctx = new Context();
      ZelvorAudio.context = ctx;
      ZelvorAudio.effectsGain = ctx.createGain();
      ZelvorAudio.effectsGain.gain.value = ZelvorAudio.effectsVolume;
      ZelvorAudio.effectsGain.connect(ctx.destination);
      ZelvorAudio.musicGain = ctx.createGain();
      ZelvorAudio.musicGain.gain.value = ZelvorAudio.musicVolume;
      ZelvorAudio.musicGain.connect(ctx.destination);
      return ctx;
    },
    // Browsers let sound start only from a user's gesture: the first tap,
    // click or key resumes the context and starts the waiting music.
    // Some browsers take only a touch's end as the gesture, others its
    // start: every gesture resumes the context until it runs.
    unlock: function() {
      var ctx = ZelvorAudio.ensure();
      if (!ctx) return;
      if (!ZelvorAudio.hidden && ctx.state !== 'running') ctx.resume().catch(function() {});
      if (ZelvorAudio.unlocked) return;
      ZelvorAudio.unlocked = true;
      ZelvorAudio.startMusic();
    },
    setHidden: function(hidden) {
      ZelvorAudio.hidden = hidden;
      var ctx = ZelvorAudio.context;
      if (!ctx || !ZelvorAudio.unlocked) return;
      if (hidden) ctx.suspend(); else ctx.resume();
    },
    // The sounds are fetched from beside the page once the page says the
    // first frame is drawn (fetchLater); the files system holds empty
    // stand-ins for them until then.
    later: null,     // Promise of the folder's address
    startLater: null,
    fetchLater: function(folder) {
      ZelvorAudio.waitForLater();
      ZelvorAudio.startLater(folder);
    },
    waitForLater: function() {
      if (!ZelvorAudio.later) {
        ZelvorAudio.later = new Promise(function(resolve) { ZelvorAudio.startLater = resolve; });
      }
      return ZelvorAudio.later;
    },
    bytes: function(path) {
      var bytes;
      try {
        bytes = FS.readFile(path);
      } catch (e) {
        return Promise.reject(new Error('cannot read ' + path));
      }
      if (bytes.length > 0 || path.indexOf('/resources/sounds/') !== 0) {
        return Promise.resolve(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
      }
      return ZelvorAudio.waitForLater().then(function(folder) {
        var url = folder + path.slice('/resources/sounds/'.length);
        return fetch(url).then(function(r) {
          if (!r.ok) throw new Error('cannot fetch ' + url + ' (' + r.status + ')');
          return r.arrayBuffer();
        });
      });
    },
    buffer: function(path) {
      if (ZelvorAudio.buffers[path]) return ZelvorAudio.buffers[path];
      var ctx = ZelvorAudio.ensure();
      if (!ctx) return Promise.resolve(null);
      var promise = ZelvorAudio.bytes(path).then(function(data) {
        return new Promise(function(resolve) {
          ctx.decodeAudioData(data, resolve, function() {
            console.warn('W/audio: cannot decode ' + path);
            resolve(null);
          });
        });
      }, function(e) {
        console.warn('W/audio: ' + e.message);
        return null;
      });
      ZelvorAudio.buffers[path] = promise;
      return promise;
    },
    startMusic: function() {
      var m = ZelvorAudio.music;
      var ctx = ZelvorAudio.context;
      if (!m || m.source || !ctx || !ZelvorAudio.unlocked) return;
      var wanted = m;
      ZelvorAudio.buffer(m.path).then(function(buffer) {
        if (!buffer || ZelvorAudio.music !== wanted || wanted.source) return;
        var source = ctx.createBufferSource();
        source.buffer = buffer;
        source.loop = wanted.loop;
        source.connect(ZelvorAudio.musicGain);
        source.start();
        wanted.source = source;
      });
    },
  },

  zelvor_audio_preload__deps: ['$ZelvorAudio'],
  zelvor_audio_preload: function(path) {
    ZelvorAudio.buffer(UTF8ToString(path));
  },

  zelvor_audio_play__deps: ['$ZelvorAudio'],
  zelvor_audio_play: function(path, loop, pitch, pan, gain) {
    var ctx = ZelvorAudio.context;
    // Before the first gesture there is no sound to be had; a late effect
    // would only sound out of place.
    if (!ctx || !ZelvorAudio.unlocked || ZelvorAudio.hidden) return 0;
    var id = ZelvorAudio.nextId++;
    var asked = ctx.currentTime;
    ZelvorAudio.buffer(UTF8ToString(path)).then(function(buffer) {
      if (!buffer || ctx.currentTime - asked > 0.25) return;
      var source = ctx.createBufferSource();
      source.buffer = buffer;
      source.loop = !!loop;
      source.playbackRate.value = pitch > 0 ? pitch : 1;
      var node = source;
      var level = ctx.createGain();
      level.gain.value = gain;
      node.connect(level);
      node = level;
      if (pan && ctx.createStereoPanner) {
        var panner = ctx.createStereoPanner();
        panner.pan.value = pan;
        node.connect(panner);
        node = panner;
      }
      node.connect(ZelvorAudio.effectsGain);
      source.start();
    });
    return id;
  },

  zelvor_audio_music__deps: ['$ZelvorAudio'],
  zelvor_audio_music: function(path, loop) {
    var old = ZelvorAudio.music;
    if (old && old.source) old.source.stop();
    ZelvorAudio.music = {path: UTF8ToString(path), loop: !!loop, source: null};
    ZelvorAudio.ensure();
    ZelvorAudio.startMusic();
  },

  zelvor_audio_music_volume__deps: ['$ZelvorAudio'],
  zelvor_audio_music_volume: function(volume) {
    ZelvorAudio.musicVolume = volume;
    if (ZelvorAudio.musicGain) ZelvorAudio.musicGain.gain.value = volume;
  },

  zelvor_audio_effects_volume__deps: ['$ZelvorAudio'],
  zelvor_audio_effects_volume: function(volume) {
    ZelvorAudio.effectsVolume = volume;
    if (ZelvorAudio.effectsGain) ZelvorAudio.effectsGain.gain.value = volume;
  },

  // The writable folder lives in IndexedDB. After every atomic write the
  // whole folder is copied there in one transaction, so a reload at any
  // instant keeps the copy before or after it, never half of one. Writes
  // during a copy are taken by one more copy when it ends.
  //
  // The storage is the origin's, not only ours: an entry another build, an
  // extension or a hand edit put under the folder, that the bundled storage
  // layer cannot read back (a timestamp that is not a date, a file without
  // bytes, a name outside the folder), would make every later copy throw.
  // Such an entry is moved to a store of its own ("zelvor-kept-aside") and
  // left out, and the copies go on.
  $ZelvorStorage__deps: ['$FS', '$IDBFS'],
  $ZelvorStorage__postset: 'ZelvorStorage.guard();',
  $ZelvorStorage: {
    busy: false,
    again: false,
    waiters: [],
    checkedValues: {},  // mount point -> its stored values have been looked at
    keptAside: 0,
    goingAside: {},
    under: function(root, key) {
      return typeof key === 'string' && key.indexOf(root + '/') === 0 && key.indexOf('\0') < 0 &&
          key.split('/').indexOf('..') < 0;
    },
    goodTime: function(t) { return t instanceof Date && !isNaN(t.getTime()); },
    goodEntry: function(root, key, value) {
      if (!ZelvorStorage.under(root, key) || !value || typeof value !== 'object' ||
          !ZelvorStorage.goodTime(value.timestamp) || typeof value.mode !== 'number') return false;
      if (FS.isDir(value.mode)) return true;
      return FS.isFile(value.mode) &&
          (ArrayBuffer.isView(value.contents) || typeof value.contents === 'string');
    },
    guard: function() {
      var getRemoteSet = IDBFS.getRemoteSet;
      IDBFS.getRemoteSet = function(mount, callback) {
        var root = mount.mountpoint;
        getRemoteSet(mount, function(err, remote) {
          if (err) return callback(err);
          var bad = Object.keys(remote.entries).filter(function(key) {
            return !ZelvorStorage.under(root, key) || !ZelvorStorage.goodTime(remote.entries[key].timestamp);
          });
          var aside = bad.slice();
          var finish = function() {
            bad.forEach(function(key) { delete remote.entries[key]; });
            if (aside.length) ZelvorStorage.keepAside(remote.db, root, aside);
            callback(null, remote);
          };
          // The first time, each value too: a bad one would stop the load.
          if (ZelvorStorage.checkedValues[root]) return finish();
          ZelvorStorage.checkedValues[root] = true;
          try {
            var store = remote.db.transaction([IDBFS.DB_STORE_NAME], 'readonly').objectStore(IDBFS.DB_STORE_NAME);
            aside = [];
            store.openCursor().onsuccess = function(event) {
              var cursor = event.target.result;
              if (!cursor) return finish();
              var key = cursor.primaryKey;
              if (!ZelvorStorage.goodEntry(root, key, cursor.value)) {
                aside.push(key);
                if (bad.indexOf(String(key)) < 0) bad.push(String(key));
              }
              cursor.continue();
            };
          } catch (e) {
            finish();
          }
        });
      };
    },
    // Copies each entry to the kept-aside store, then takes it out of the
    // folder's, both only while it is still the unreadable one (the game may
    // have saved a good file under its name meanwhile). An entry that cannot
    // be copied stays where it is, left out.
    keepAside: function(db, root, keys) {
      var open;
      try {
        open = IDBFS.indexedDB().open('zelvor-kept-aside', 1);
      } catch (e) {
        return;
      }
      open.onupgradeneeded = function() {
        open.result.createObjectStore('entries', {autoIncrement: true});
      };
      open.onerror = function(e) { e.preventDefault(); };
      open.onsuccess = function() {
        var asideDb = open.result;
        var from = db.transaction([IDBFS.DB_STORE_NAME], 'readonly').objectStore(IDBFS.DB_STORE_NAME);
        keys.forEach(function(key) {
          // Two copies at once find the same entry: one takes it aside.
          var name = typeof key + ' ' + String(key);
          if (ZelvorStorage.goingAside[name]) return;
          ZelvorStorage.goingAside[name] = true;
          var done = function() { delete ZelvorStorage.goingAside[name]; };
          from.get(key).onsuccess = function(event) {
            var value = event.target.result;
            if (value === undefined || ZelvorStorage.goodEntry(root, key, value)) return done();
            var copy = asideDb.transaction(['entries'], 'readwrite');
            copy.objectStore('entries').add({key: key, value: value, keptAt: new Date()});
            copy.onerror = function(e) {
              e.preventDefault();
              done();
            };
            copy.oncomplete = function() {
              var store = db.transaction([IDBFS.DB_STORE_NAME], 'readwrite').objectStore(IDBFS.DB_STORE_NAME);
              store.get(key).onsuccess = function(again) {
                done();
                if (ZelvorStorage.goodEntry(root, key, again.target.result)) return;
                store.delete(key);
                ZelvorStorage.keptAside++;
                console.warn('W/storage: ' + String(key) + ': an entry of the browser\'s storage that ' +
                    'this game cannot read, kept aside in "zelvor-kept-aside"');
              };
            };
          };
        });
      };
    },
    sync: function() {
      if (Module.onStorageSave) Module.onStorageSave();
      if (ZelvorStorage.busy) {
        ZelvorStorage.again = true;
        return;
      }
      ZelvorStorage.busy = true;
      FS.syncfs(false, function(err) {
        if (err) console.error('E/storage: cannot save to the browser\'s storage: ' + err);
        ZelvorStorage.busy = false;
        if (ZelvorStorage.again) {
          ZelvorStorage.again = false;
          ZelvorStorage.sync();
          return;
        }
        var waiters = ZelvorStorage.waiters;
        ZelvorStorage.waiters = [];
        waiters.forEach(function(w) { w(); });
      });
    },
    // Resolves when everything written so far is in the browser's storage.
    idle: function() {
      if (!ZelvorStorage.busy) return Promise.resolve();
      return new Promise(function(resolve) { ZelvorStorage.waiters.push(resolve); });
    },
  },

  zelvor_storage_sync__deps: ['$ZelvorStorage'],
  zelvor_storage_sync: function() {
    ZelvorStorage.sync();
  },

  // The game's requests (engine/backend/web/FetchHttpClient): fetch, with
  // the desktop's limits. Each request's outcome waits here, by its id, until
  // the game collects it at the start of a frame.
  $ZelvorNet: {
    requests: {},  // id -> {done, status, body, error, retryAfter, controller}
    hostOf: function(url) {
      var m = /^[a-z]+:\/\/([^\/?#]*)/i.exec(url);
      return m ? m[1] : url;
    },
    size: function(bytes) {
      if (bytes >= 1048576 && bytes % 1048576 === 0) return (bytes / 1048576) + ' MiB';
      if (bytes >= 1024 && bytes % 1024 === 0) return (bytes / 1024) + ' KiB';
      return bytes + ' bytes';
    },
    // A Retry-After in whole seconds (at most a day); -1 without one.
    retryAfter: function(value) {
      var m = /^[ \t]*(\d+)/.exec(value || '');
      return m ? Math.min(Number(m[1]), 24 * 3600) : -1;
    },
    send: function(id, method, url, headers, body, timeoutMs, maxBytes) {
      var r = {done: false, status: 0, body: null, error: '', retryAfter: -1,
        controller: new AbortController(), why: null};
      ZelvorNet.requests[id] = r;
      var host = ZelvorNet.hostOf(url);
      var stop = function(why) {
        if (r.why === null) r.why = why;
        r.controller.abort();
      };
      var timer = setTimeout(function() { stop('timeout'); }, timeoutMs);
      var fail = function(error) {
        r.status = 0;
        r.body = null;
        r.error = error;
      };
      var finish = function() {
        clearTimeout(timer);
        r.done = true;
      };
      // The body as it comes, stopped at the cap: a server that answers
      // with megabytes costs no more than the cap.
      var readAll = function(response) {
        var length = Number(response.headers.get('Content-Length'));
        if (length > maxBytes) {
          stop('large');
          return Promise.reject(new Error('large'));
        }
        if (!response.body) return response.arrayBuffer().then(function(b) { return new Uint8Array(b); });
        var reader = response.body.getReader(), parts = [], total = 0;
        var next = function() {
          return reader.read().then(function(step) {
            if (step.done) {
              var all = new Uint8Array(total), at = 0;
              parts.forEach(function(p) { all.set(p, at); at += p.length; });
              return all;
            }
            total += step.value.length;
            if (total > maxBytes) {
              stop('large');
              reader.cancel().catch(function() {});
              throw new Error('large');
            }
            parts.push(step.value);
            return next();
          });
        };
        return next();
      };
      var init = {method: method, headers: headers, redirect: 'manual', credentials: 'omit',
        cache: 'no-store', signal: r.controller.signal};
      if (body !== null) init.body = body;
      fetch(url, init).then(function(response) {
        if (response.type === 'opaqueredirect') {
          fail(host + ': the answer sends elsewhere, and redirects are not followed');
          return finish();
        }
        r.status = response.status;
        r.retryAfter = ZelvorNet.retryAfter(response.headers.get('Retry-After'));
        return readAll(response).then(function(bytes) {
          if (ZelvorNet.requests[id] !== r) return;
          r.body = bytes;
          finish();
        });
      }).catch(function(e) {
        if (ZelvorNet.requests[id] !== r) return;
        if (r.why === 'large') fail('the answer of ' + host + ' is over ' + ZelvorNet.size(maxBytes));
        else if (r.why === 'timeout') fail('no answer from ' + host + ' within ' + (timeoutMs / 1000) + ' s');
        else if (e && e.name === 'TypeError') fail('cannot reach ' + host);
        else fail(host + ': ' + (e && e.message ? e.message : String(e)));
        finish();
      });
    },
  },

  zelvor_net_send__deps: ['$ZelvorNet'],
  zelvor_net_send: function(id, method, url, headers, body, bodyBytes, timeoutMs, maxBytes) {
    var lines = UTF8ToString(headers).split('\n'), list = [];
    for (var i = 0; i + 1 < lines.length; i += 2) list.push([lines[i], lines[i + 1]]);
    // A copy: the game's buffer is gone once this returns.
    var bytes = bodyBytes >= 0 ? HEAPU8.slice(body, body + bodyBytes) : null;
    ZelvorNet.send(id, UTF8ToString(method), UTF8ToString(url), list, bytes, timeoutMs, maxBytes);
  },
  zelvor_net_done__deps: ['$ZelvorNet'],
  zelvor_net_done: function(id) {
    var r = ZelvorNet.requests[id];
    return r && r.done ? 1 : 0;
  },
  zelvor_net_status__deps: ['$ZelvorNet'],
  zelvor_net_status: function(id) { return ZelvorNet.requests[id].status; },
  zelvor_net_retry_after__deps: ['$ZelvorNet'],
  zelvor_net_retry_after: function(id) { return ZelvorNet.requests[id].retryAfter; },
  zelvor_net_body_size__deps: ['$ZelvorNet'],
  zelvor_net_body_size: function(id) {
    var b = ZelvorNet.requests[id].body;
    return b ? b.length : 0;
  },
  zelvor_net_copy_body__deps: ['$ZelvorNet'],
  zelvor_net_copy_body: function(id, into) {
    var b = ZelvorNet.requests[id].body;
    if (b) HEAPU8.set(b, into);
  },
  zelvor_net_error_size__deps: ['$ZelvorNet'],
  zelvor_net_error_size: function(id) { return lengthBytesUTF8(ZelvorNet.requests[id].error); },
  zelvor_net_copy_error__deps: ['$ZelvorNet'],
  zelvor_net_copy_error: function(id, into, size) {
    stringToUTF8(ZelvorNet.requests[id].error, into, size);
  },
  zelvor_net_forget__deps: ['$ZelvorNet'],
  zelvor_net_forget: function(id) {
    var r = ZelvorNet.requests[id];
    if (!r) return;
    delete ZelvorNet.requests[id];
    if (!r.done) r.controller.abort();
  },

  zelvor_host_call: function(name) {
    var method = UTF8ToString(name);
    window.dispatchEvent(new CustomEvent('zelvor-host', {detail: {method: method}}));
  },

  // A page the game points to, in a new tab; the game stays where it is. Only
  // web addresses: anything else is refused.
  zelvor_open_url: function(url) {
    var address = UTF8ToString(url);
    if (!/^https?:\/\//i.test(address)) return 0;
    var opened = window.open(address, '_blank', 'noopener');
    return opened === null ? 0 : 1;
  },

  // The clipboard, where the browser lets the page write it (a secure page,
  // after a gesture); 0 when it has none.
  zelvor_copy_text: function(text) {
    var value = UTF8ToString(text);
    if (typeof navigator === 'undefined' || !navigator.clipboard || !navigator.clipboard.writeText) return 0;
    navigator.clipboard.writeText(value).catch(function() {});
    return 1;
  },

  // A file offered to the person: a download named `name`. The page hears a
  // 'zelvor-download' event with its name and bytes.
  zelvor_offer_file: function(name, data, size) {
    var fileName = UTF8ToString(name);
    var bytes = HEAPU8.slice(data, data + size);
    var link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], {type: 'application/x-plist'}));
    link.download = fileName;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function() { URL.revokeObjectURL(link.href); }, 60000);
    window.dispatchEvent(new CustomEvent('zelvor-download', {detail: {name: fileName, bytes: bytes}}));
    return 1;
  },

  // The editor's Import asks for a file: the page opens its file picker and
  // hands the file chosen to the game as a file dropped.
  zelvor_pick_file: function() {
    window.dispatchEvent(new CustomEvent('zelvor-pick-file'));
    return 1;
  },

  zelvor_can_vibrate: function() {
    return typeof navigator !== 'undefined' && typeof navigator.vibrate === 'function' ? 1 : 0;
  },

  // The page's finger size (44 CSS pixels) in design points, from its layout.
  zelvor_touch_target: function() {
    return typeof window !== 'undefined' && window.zelvorTouchTarget > 0 ? window.zelvorTouchTarget : 0;
  },

  zelvor_trace_line: function(line) {
    (window.zelvorTrace = window.zelvorTrace || []).push(UTF8ToString(line));
  },

  zelvor_page_ready__deps: ['$ZelvorAudio', '$ZelvorStorage'],
  zelvor_page_ready: function(game) {
    Module.zelvorGame = game;
    Module.zelvorAudio = ZelvorAudio;
    Module.zelvorStorage = ZelvorStorage;
    if (Module.onGameReady) Module.onGameReady(game);
  },

  zelvor_page_error: function(message) {
    var text = UTF8ToString(message);
    console.error('zelvor: ' + text);
    if (Module.onGameError) Module.onGameError(text);
  },

  zelvor_page_finished: function(frames) {
    if (Module.onGameFinished) Module.onGameFinished(frames);
  },

  // The editor's Verify: the block validator runs in a worker, in a copy of
  // this program of its own (zelvor-verify-worker.js), so that the search
  // shares nothing with the editor and never holds a frame up. One check at
  // a time; a new one drops the last. The answer is a property list's text,
  // "" when the worker failed.
  $ZelvorVerify: {
    job: null,  // {worker, answer}
    stop: function() {
      if (ZelvorVerify.job) ZelvorVerify.job.worker.terminate();
      ZelvorVerify.job = null;
    },
  },
  zelvor_verify_start__deps: ['$ZelvorVerify'],
  zelvor_verify_start: function(library, length, name) {
    ZelvorVerify.stop();
    var job = {worker: null, answer: null};
    try {
      job.worker = new Worker('zelvor-verify-worker.js');
    } catch (e) {
      console.warn('W/verify: no worker for the check: ' + e.message);
      return 0;
    }
    ZelvorVerify.job = job;
    var finish = function(answer) {
      if (job.answer !== null) return;
      job.answer = answer;
      job.worker.terminate();
    };
    job.worker.onmessage = function(e) { finish(String(e.data.answer || '')); };
    job.worker.onerror = function(e) {
      console.warn('W/verify: the check stopped: ' + (e.message || 'no reason given'));
      e.preventDefault();
      finish('');
    };
    job.worker.postMessage({library: HEAPU8.slice(library, library + length), name: UTF8ToString(name)});
    return 1;
  },
  // -1 while the check runs (or none was started), else the answer's length in bytes.
  zelvor_verify_poll__deps: ['$ZelvorVerify'],
  zelvor_verify_poll: function() {
    var job = ZelvorVerify.job;
    return job && job.answer !== null ? lengthBytesUTF8(job.answer) : -1;
  },
  // Copies the answer into `out` (`size` bytes, its end included) and forgets the check.
  zelvor_verify_take__deps: ['$ZelvorVerify'],
  zelvor_verify_take: function(out, size) {
    var job = ZelvorVerify.job;
    stringToUTF8(job && job.answer !== null ? job.answer : '', out, size);
    ZelvorVerify.job = null;
  },
  zelvor_verify_cancel__deps: ['$ZelvorVerify'],
  zelvor_verify_cancel: function() {
    ZelvorVerify.stop();
  },

  // The worker's side: the answer goes back to the page.
  zelvor_verify_answer: function(text) {
    if (Module.onVerifyAnswer) Module.onVerifyAnswer(UTF8ToString(text));
  },
});
