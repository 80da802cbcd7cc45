// The page's side of the web backend: Web Audio, the browser's storage, the
// host's methods as page events, and the trace lines. Linked into zelvor.js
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
    unlock: function() {
      var ctx = ZelvorAudio.ensure();
      if (!ctx || ZelvorAudio.unlocked) return;
      ZelvorAudio.unlocked = true;
      if (!ZelvorAudio.hidden) ctx.resume();
      ZelvorAudio.startMusic();
    },
    setHidden: function(hidden) {
      ZelvorAudio.hidden = hidden;
      var ctx = ZelvorAudio.context;
      if (!ctx || !ZelvorAudio.unlocked) return;
      if (hidden) ctx.suspend(); else ctx.resume();
    },
    buffer: function(path) {
      if (ZelvorAudio.buffers[path]) return ZelvorAudio.buffers[path];
      var ctx = ZelvorAudio.ensure();
      if (!ctx) return Promise.resolve(null);
      var promise;
      try {
        var bytes = FS.readFile(path);
        var copy = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
        promise = new Promise(function(resolve) {
          ctx.decodeAudioData(copy, resolve, function() {
            console.warn('W/audio: cannot decode ' + path);
            resolve(null);
          });
        });
      } catch (e) {
        console.warn('W/audio: cannot read ' + path);
        promise = Promise.resolve(null);
      }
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
  $ZelvorStorage__deps: ['$FS', '$IDBFS'],
  $ZelvorStorage: {
    busy: false,
    again: false,
    waiters: [],
    sync: function() {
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

  zelvor_host_call: function(name) {
    var method = UTF8ToString(name);
    window.dispatchEvent(new CustomEvent('zelvor-host', {detail: {method: method}}));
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
});
